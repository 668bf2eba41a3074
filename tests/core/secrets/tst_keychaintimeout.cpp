// A secret store that never answers (a session bus that takes the connection and
// says nothing, as a hung service or an unanswered prompt would): every call
// ends after the time limit as a store that is not answering, and start-up
// shows that in its box instead of waiting with nothing on the screen.
#include "core/secrets/KeychainSecretStore.h"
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
    QCOMPARE(read.status, SecretStore::Status::NotAnswering);
    QVERIFY2(read.error.contains("did not answer"), qPrintable(read.error));
    QVERIFY(timer.elapsed() >= 1400);
    // The read is still out: nothing more is started, so nothing can land later.
    QCOMPARE(m_store->unanswered(), 1);
    QCOMPARE(m_store->write("Tessorin Test Item", "x").status, SecretStore::Status::NotAnswering);
    QCOMPARE(m_store->unanswered(), 1);
}

void KeychainTimeoutTest::silentStore_atStartUp_isAPassingFault()
{
    TestApp *app = TestApp::instance();
    app->removeData();
    app->setSecretStore(m_store);
    for (const bool existing : {false, true}) {
        if (existing) {
            // A database whose key is in the store.
            QDir().mkpath(QFileInfo(app->DatabaseFile()).path());
            QFile file(app->DatabaseFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, 'x'));
        }
        app->restart();
        RecordingDialogs dialogs;
        dialogs.answers = {"Quit"};
        app->Event_Open();
        QCOMPARE(dialogs.choices.size(), 1);
        const Dialogs::Choice &choice = dialogs.choices[0];
        QCOMPARE(choice.text, existing ? QString("Tessorin cannot open its database right now.")
                                       : QString("Tessorin cannot create its database."));
        QVERIFY2(choice.informativeText.contains("is not answering"), qPrintable(choice.informativeText));
        QVERIFY(choice.informativeText.contains("did not answer"));
        QCOMPARE(choice.buttons.value(choice.defaultButton), QString("Try Again"));
        QCOMPARE(app->requestedExitCode(), 1);
        // Nothing was made or changed while the store did not answer.
        QCOMPARE(QFileInfo::exists(app->DatabaseFile()), existing);
        QVERIFY(!QFileInfo::exists(app->DatabaseFile() + ".key"));
    }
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
