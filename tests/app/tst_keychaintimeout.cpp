// A secret store that never answers (a session bus that takes the connection and
// says nothing, as a hung service or an unanswered prompt would): every call
// ends after the time limit as an unavailable store, and start-up treats it as a
// passing fault.
#include "app/KeychainSecretStore.h"
#include "support/RecordingDialogs.h"
#include "support/TestApp.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

class KeychainTimeoutTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void silentStore_failsAfterTheTimeLimit();
    void silentStore_atStartUp_isAPassingFault();

private:
    std::shared_ptr<KeychainSecretStore> m_store = std::make_shared<KeychainSecretStore>("Tessorin", 1500);
};

void KeychainTimeoutTest::silentStore_failsAfterTheTimeLimit()
{
    QElapsedTimer timer;
    timer.start();
    const auto read = m_store->read("Tessorin Test Item");
    QCOMPARE(read.status, SecretStore::Status::Unavailable);
    QVERIFY2(read.error.contains("did not answer"), qPrintable(read.error));
    QVERIFY(timer.elapsed() >= 1400);
    QCOMPARE(m_store->write("Tessorin Test Item", "x").status, SecretStore::Status::Unavailable);
}

void KeychainTimeoutTest::silentStore_atStartUp_isAPassingFault()
{
    TestApp *app = TestApp::instance();
    app->removeData();
    app->setSecretStore(m_store);
    {
        RecordingDialogs dialogs;
        dialogs.answers = {"Quit"};
        app->Event_Open();
        // Creating fell back to a key file, since the store could not be written.
        QVERIFY(dialogs.choices.isEmpty());
    }
    // Without its key file, the key can only be in the store.
    QVERIFY(QFile::remove(app->DatabaseFile() + ".key"));
    app->restart();
    RecordingDialogs dialogs;
    dialogs.answers = {"Quit"};
    app->Event_Open();
    QCOMPARE(dialogs.choices.size(), 1);
    QCOMPARE(dialogs.choices[0].text, QString("Tessorin cannot open its database right now."));
    QVERIFY(dialogs.choices[0].informativeText.contains("did not answer"));
    QCOMPARE(dialogs.choices[0].buttons.value(dialogs.choices[0].defaultButton), QString("Try Again"));
    QCOMPARE(app->requestedExitCode(), 1);
    QVERIFY(QFileInfo::exists(app->DatabaseFile()));
}

int main(int argc, char *argv[])
{
    TestHome home;
    // The session bus: a socket that accepts and never speaks.
    QTemporaryDir busDir;
    const QString busPath = busDir.filePath("bus");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + busPath.toUtf8());
    TestApp app(argc, argv);
    QLocalServer bus;
    QList<QLocalSocket *> held;
    QObject::connect(&bus, &QLocalServer::newConnection, &bus, [&] {
        while (QLocalSocket *socket = bus.nextPendingConnection())
            held.append(socket);
    });
    if (!bus.listen(busPath))
        return 2;
    KeychainTimeoutTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keychaintimeout.moc"
