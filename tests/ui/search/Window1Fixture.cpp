/*
 * Sets up every search-window fixture. initRun fills the run's hooks with the admin and portal
 * addresses and the test CA. initTest makes fresh seams and test hooks with the service address
 * cleared, and cleanupTest drops both.
 */
#include "Window1Fixture.h"

#include "core/net/ServiceConfig.h"
#include "support/TestTls.h"
#include "ui/search/Window1.h"

Window1 *Window1Fixture::window()
{
    return Window1::instance();
}

void Window1Fixture::initRun()
{
    m_runHooks.emplace();
    ServiceConfig &config = m_runHooks->services();
    config.adminBaseUrl = kAdmin;
    config.portalsBaseUrl = kPortals;
    config.extraCaFile = TestTls::trustedCaFile();
}

void Window1Fixture::initTest()
{
    m_seams = std::make_unique<WindowTesting::RecordedSeams>();
    m_hooks.emplace();
    // With the address cleared, no test reaches the update service unless it sets one.
    m_hooks->services().serviceUrl.clear();
}

void Window1Fixture::cleanupTest()
{
    m_hooks.reset();
    m_seams.reset();
}
