#pragma once

#include "RecordingErrorSink.h"
#include "CoreTestMain.h"

#include "ui/shell/App.h"

class MemorySecretStore;

// The application object of a test: a private home folder, a secret store in
// memory, and a record of every report handed to HandleError.
class TestApp : public App
{
public:
    TestApp(int &argc, char **argv);
    ~TestApp() override;

    static TestApp *instance();

    void HandleError(const QString &kind, const QString &detail, const QString &place,
                     const std::exception *exception) override;

    // Closes every window and the database as quitting would, so that the next
    // Event_Open is a new start of the program on the same files.
    void restart();
    // Removes the data folder: the next start is a first start.
    void removeData();

    MemorySecretStore *memoryStore() const { return m_store.get(); }
    QList<RecordingErrorSink::Report> reports;

private:
    std::shared_ptr<MemorySecretStore> m_store;
};

#define TESSORIN_APP_TEST_MAIN(TestClass) TESSORIN_TEST_MAIN_AS(TestApp, TestClass)
