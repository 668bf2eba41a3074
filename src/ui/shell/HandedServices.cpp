/*
 * Handed services come first; without them the registered application object's are used, and
 * hasServices() tells whether services() has either to return.
 */
#include "HandedServices.h"

#include "AppServices.h"

HandedServices::HandedServices(std::shared_ptr<WindowServices> services)
    : m_services(std::move(services))
{
}

bool HandedServices::hasServices() const
{
    return m_services || AppServices::Available();
}

WindowServices &HandedServices::services() const
{
    return m_services ? *m_services : AppServices::Registered();
}
