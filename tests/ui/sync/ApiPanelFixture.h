#pragma once

// What the API panel's tests share: a started program whose secret store is
// the test application's store in memory, working and empty; message boxes
// recorded; the panel's fields by name; the system log's lines.
#include "support/CurrentTestApp.h"
#include "support/RecordingDialogs.h"
#include "support/TestHooks.h"
#include "ui/sync/APIContainerControl.h"

#include <QStringList>
#include <memory>

class MemorySecretStore;
class QLineEdit;

namespace ApiPanelTesting {

using LogLines = QStringList; // "<level> <text>"

MemorySecretStore *store();
QLineEdit *field(APIContainerControl *panel, const char *name);
// Makes the test application's store in memory the program's secret store.
void useMemoryStore();

// The system log's lines while it exists.
struct LogRecorder
{
    LogRecorder();
    TestHooks hooks;
    LogLines lines;
};

} // namespace ApiPanelTesting

// The base of each test class of the panel: its init and cleanup call initTest
// and cleanupTest.
class ApiPanelFixture
{
protected:
    // A started program with agreement and setup done, then the given
    // "key=value" settings.
    static void start(const QStringList &settings = {});
    void initTest();
    void cleanupTest();

    std::unique_ptr<APIContainerControl> m_panel;
    std::unique_ptr<RecordingDialogs> m_dialogs;
};
