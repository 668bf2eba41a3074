/*
 * Helpers and per-test steps for the API panel tests. Before each test, the test application's
 * in-memory secret store is made available, present and empty, then installed as the program's
 * store, and a fresh set of recorded dialogs is made. Cleanup drops the panel before the dialogs.
 */
#include "ApiPanelFixture.h"

#include "core/secrets/SecretStore.h"
#include "support/CurrentTestApp.h"
#include "support/MemorySecretStore.h"
#include "support/WindowTesting.h"

#include <QLineEdit>

namespace ApiPanelTesting {

MemorySecretStore *store()
{
    return app()->memoryStore();
}

QLineEdit *field(APIContainerControl *panel, const char *name)
{
    return panel->findChild<QLineEdit *>(QLatin1String(name));
}

void useMemoryStore()
{
    // The empty deleter lets the shared pointer point at the application's own store without ever
    // deleting it.
    app()->setSecretStore(std::shared_ptr<SecretStore>(app()->memoryStore(), [](SecretStore *) {}));
}

LogRecorder::LogRecorder()
{
    // Each line is the level, a space, then the text, for example "1003 Can't find item keychain:
    // Entry not found".
    hooks.observeSystemLog([this](int level, const QString &text) { lines.append(QString::number(level) + ' ' + text); });
}

} // namespace ApiPanelTesting

using namespace ApiPanelTesting;

void ApiPanelFixture::start(const QStringList &settings)
{
    WindowTesting::startSetUp(settings);
}

void ApiPanelFixture::initTest()
{
    store()->available = true;
    store()->present = true;
    store()->items.clear();
    useMemoryStore();
    m_dialogs = std::make_unique<RecordingDialogs>();
}

void ApiPanelFixture::cleanupTest()
{
    m_panel.reset();
    m_dialogs.reset();
}
