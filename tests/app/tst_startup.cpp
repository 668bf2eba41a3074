/*
 * Drives the program's start-up through the shared test app and checks what each start leaves
 * behind: the encrypted database and its tables, the default settings, where the database key is
 * kept, which window or choice box comes up, and any quit request. Before each slot, init wipes
 * the app's data, empties the in-memory secret store and installs a fresh dialog recorder, so
 * every case begins as a first install. The local start helper restarts the app and then sends its
 * open event, and most cases call it twice to compare a first start with a later one on the same
 * files. Answers for choice boxes are set on the recorder before the open event that shows them.
 */
#include "core/errors/SystemLog.h"
#include "core/secrets/SecretStore.h"
#include "core/storage/Database.h"
#include "core/storage/DatabaseKeyStore.h"
#include "core/storage/LocalDatabase.h"
#include "support/CurrentTestApp.h"
#include "support/MemorySecretStore.h"
#include "support/RecordingDialogs.h"
#include "support/StoredSettings.h"
#include "support/TestHooks.h"
#include "support/WindowTesting.h"
#include "ui/errors/ErrorReportWindow.h"
#include "ui/firstrun/EULAWindow.h"
#include "ui/firstrun/SetupWindow.h"
#include "ui/search/Window1.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using WindowTesting::agreementShown;
using WindowTesting::mainWindowShown;
using WindowTesting::setupShown;

namespace {

// Restarting before the open event lets each call act as a new launch on the files the previous
// start left on disk.
void start()
{
    app()->restart();
    app()->Event_Open();
}

// This is the path the tests read, delete or damage between starts.
QString databasePath()
{
    return app()->DatabaseFile();
}

} // namespace

class StartupTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void firstStart_createsTheEncryptedDatabaseWithDefaults();
    void secondStart_keepsEverySetting();
    void existingFileMissingKeys_getsExactlyThoseKeys();
    void interruptedFirstStart_isRepaired();
    void removedFile_bringsBackTheFirstStart();
    void databaseKey_isKeptInTheSecretStore();
    void databaseKey_fallsBackToAnOwnerOnlyFile();
    void unusableFile_offersToSetItAside_data();
    void unusableFile_offersToSetItAside();
    void unusableFile_quitLeavesItAlone();
    void folderThatCannotBeMade_offersTryAgain();
    void apiToken_comesFromTheStoreOrMemory_data();
    void apiToken_comesFromTheStoreOrMemory();
    void agreementAndSetup_leadToTheMainWindow();
    void agreementRefused_quits();
    void versionAndPlatformTexts();

private:
    // Replaced in init so that each test sees only the boxes and messages of its own starts.
    RecordingDialogs *m_dialogs = nullptr;
};

void StartupTest::init()
{
    // The old recorder is deleted before the new one is made, so only one is in place at a time.
    delete m_dialogs;
    m_dialogs = new RecordingDialogs;
    // After removeData no data folder exists, which the first-start test checks before it starts.
    app()->removeData();
    app()->memoryStore()->items.clear();
    // The store is made reachable again because the key-file fallback test switches it off.
    app()->memoryStore()->available = true;
}

void StartupTest::firstStart_createsTheEncryptedDatabaseWithDefaults()
{
    QVERIFY(!QFileInfo::exists(LocalDatabase::DataFolder()));
    start();

    QVERIFY(QFileInfo(LocalDatabase::DataFolder()).isDir());
    QFile file(databasePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A plain SQLite file begins with this header text, so its absence in the first 16 bytes shows
    // the file is encrypted.
    QVERIFY(!file.read(16).startsWith("SQLite format 3"));
    QVERIFY(!app()->DB->scalar("PRAGMA cipher_version").isEmpty());

    QStringList objects;
    Statement s = app()->DB->prepare("SELECT name FROM sqlite_master WHERE type IN ('table','index') ORDER BY name");
    while (s.step())
        objects.append(s.text(0));
    // The list is sorted by the query, and it includes the one index as well as the seven tables.
    QCOMPARE(objects, QStringList({"classes", "courses", "find_query_links", "idx_preferences_key", "new_query_links",
                                   "people", "preferences", "quick_links"}));
    QCOMPARE(app()->DB->scalar("SELECT count(*) FROM find_query_links"), QString("0"));

    QCOMPARE(StoredSettings::rows(*app()->DB), StoredSettings::newFileDefaults());
    QCOMPARE(app()->reports.size(), 0);

    QVERIFY(agreementShown());
    // On a first start the main window is already made but stays hidden behind the agreement.
    QVERIFY(Window1::exists() && !Window1::instance()->isVisible());
}

void StartupTest::secondStart_keepsEverySetting()
{
    start();
    app()->SetPref("short_code", "abc");
    app()->SetPref("eula_accept", "True");
    // The empty value is stored as is, and the comparison after the second start shows it is not
    // replaced by a default.
    app()->SetPref("error_reporting", "");
    const auto before = StoredSettings::rows(*app()->DB);
    // The row ids are compared as well, so rows deleted and written again with the same values
    // would still be caught.
    const QString ids = app()->DB->scalar("SELECT group_concat(id) FROM preferences");

    start();
    QCOMPARE(StoredSettings::rows(*app()->DB), before);
    QCOMPARE(app()->DB->scalar("SELECT group_concat(id) FROM preferences"), ids);
    QCOMPARE(app()->reports.size(), 0);
    QVERIFY(m_dialogs->choices.isEmpty());
    // With the agreement accepted and setup not done, the later start goes to the setup window.
    QVERIFY(setupShown());
}

void StartupTest::existingFileMissingKeys_getsExactlyThoseKeys()
{
    start();
    app()->SetPref("short_code", "abc");
    app()->SetPref("error_reporting", "False");
    // This drops three keys from a file the program already made, so the next start meets an
    // existing database with settings missing.
    app()->DB->execute("DELETE FROM preferences WHERE key IN ('setup_done', 'portal_sufixes', 'username');");

    start();
    // For an existing file a missing setup_done comes back as True, while a new file starts with
    // False, as the removed-file test shows.
    QCOMPARE(app()->GetPref("setup_done"), QString("True"));
    QCOMPARE(app()->GetPref("portal_sufixes"), QString(""));
    QCOMPARE(app()->GetPref("username"), QString("username"));
    QCOMPARE(app()->GetPref("short_code"), QString("abc"));
    QCOMPARE(app()->GetPref("error_reporting"), QString("False"));
    // The 17 remaining rows plus the 3 restored make 20, so the changed short_code and
    // error_reporting rows were not written a second time.
    QCOMPARE(app()->DB->scalar("SELECT count(*) FROM preferences"), QString("20"));
}

void StartupTest::interruptedFirstStart_isRepaired()
{
    start();
    // Losing a table and the index looks like a first start cut off partway, and the next start
    // must make both again without reporting an error.
    app()->DB->execute("DROP TABLE people; DROP INDEX idx_preferences_key;");
    start();
    QCOMPARE(app()->reports.size(), 0);
    QCOMPARE(app()->DB->scalar("SELECT count(*) FROM sqlite_master WHERE name IN ('people', 'idx_preferences_key')"),
             QString("2"));
}

void StartupTest::removedFile_bringsBackTheFirstStart()
{
    start();
    app()->SetPref("eula_accept", "True");
    app()->SetPref("setup_done", "True");
    start();
    QVERIFY(mainWindowShown());

    // The file is removed between a restart and the open event, so the second launch finds no
    // database at all.
    app()->restart();
    QVERIFY(QFile::remove(databasePath()));
    app()->Event_Open();
    QVERIFY(agreementShown());
    // The settings come from a new file, so setup_done is False again even though the previous
    // file had it True.
    QCOMPARE(app()->GetPref("setup_done"), QString("False"));
}

void StartupTest::databaseKey_isKeptInTheSecretStore()
{
    start();
    const QString key = app()->memoryStore()->items.value(SecretStore::databaseKeyKey());
    QVERIFY(Database::isValidRawKey(key.toLatin1()));
    // While the store is reachable no key file is written beside the database.
    QVERIFY(!QFileInfo::exists(DatabaseKeyStore::keyFilePath(databasePath())));
    app()->SetPref("short_code", "kept");

    start();
    QCOMPARE(app()->reports.size(), 0);
    QCOMPARE(app()->GetPref("short_code"), QString("kept"));

    // Each install has its own key.
    app()->removeData();
    app()->Event_Open();
    QVERIFY(app()->memoryStore()->items.value(SecretStore::databaseKeyKey()) != key);
}

void StartupTest::databaseKey_fallsBackToAnOwnerOnlyFile()
{
    // With the store unreachable, the key has to go to the file that keyFilePath names beside the
    // database.
    app()->memoryStore()->available = false;
    start();
    const QString keyFile = DatabaseKeyStore::keyFilePath(databasePath());
    QFile file(keyFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(Database::isValidRawKey(file.readAll()));
    // None of the group or other read and write bits may be set on the key file.
    QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                   | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    app()->SetPref("short_code", "kept");

    start();
    QCOMPARE(app()->reports.size(), 0);
    QCOMPARE(app()->GetPref("short_code"), QString("kept"));
}

void StartupTest::unusableFile_offersToSetItAside_data()
{
    QTest::addColumn<QString>("damage");
    // In this row the key in the store is replaced, so the file on disk stays the same but no
    // longer opens.
    QTest::newRow("wrong key") << "wrong key";
    // In this row the file itself is overwritten with text that is not a database.
    QTest::newRow("foreign file") << "foreign file";
}

namespace {

void damageDatabase(const QString &damage)
{
    TestApp *a = app();
    // The setting is written first so the test can show that the new database does not carry it
    // over.
    a->SetPref("short_code", "old");
    a->restart();
    if (damage == "wrong key") {
        // A different key under the database key's name means the intact file can no longer be
        // opened.
        a->memoryStore()->items.insert(SecretStore::databaseKeyKey(), QString(64, 'f'));
    } else {
        QFile file(databasePath());
        // A failing check here returns only from this helper, and the calling test then fails at
        // its own checks.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("name,address\nAnna,Main Street\n").repeated(100));
    }
}

} // namespace

void StartupTest::unusableFile_offersToSetItAside()
{
    QFETCH(QString, damage);
    start();
    damageDatabase(damage);
    // The bytes are read after the damage, so the set-aside copy must match the damaged file
    // exactly.
    const QByteArray oldBytes = [] {
        QFile f(databasePath());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    // The answer is set before the open event, because the box comes up during it.
    m_dialogs->answers = {"Set Aside and Start Over"};
    app()->Event_Open();

    QCOMPARE(app()->reports.size(), 1);
    // Exactly one report, raised by the connect step during the app's open.
    QCOMPARE(app()->reports[0].kind, QString("DatabaseException"));
    QCOMPARE(app()->reports[0].detail, QString("App.DB.Connect"));
    QCOMPARE(app()->reports[0].place, QString("App.Open"));

    QCOMPARE(m_dialogs->choices.size(), 1);
    const Dialogs::Choice &choice = m_dialogs->choices[0];
    // The box names the file in native separators and repeats the report's message.
    QVERIFY(choice.informativeText.contains(QDir::toNativeSeparators(databasePath())));
    QVERIFY(choice.informativeText.contains(app()->reports[0].message));
    QCOMPARE(choice.buttons, QStringList({"Quit", "Set Aside and Start Over"}));

    // The old file is kept beside the new one, byte for byte.
    const QStringList files = QDir(LocalDatabase::DataFolder()).entryList({"*set aside*.sqlite"}, QDir::Files);
    QCOMPARE(files.size(), 1);
    QFile old(QDir(LocalDatabase::DataFolder()).filePath(files[0]));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), oldBytes);

    // The new database works and the program goes on as at a first start.
    QVERIFY(!app()->quitRequested());
    // An empty short_code shows the new database holds nothing from the set-aside one.
    QCOMPARE(app()->GetPref("short_code"), QString());
    app()->SetPref("short_code", "new");
    QCOMPARE(app()->GetPref("short_code"), QString("new"));
    QVERIFY(agreementShown());
    // The box said what was wrong with the file the user set aside: no report
    // of it comes up beside the agreement.
    QVERIFY(!ErrorReportWindow::exists());
}

void StartupTest::unusableFile_quitLeavesItAlone()
{
    start();
    damageDatabase("wrong key");
    m_dialogs->answers = {"Quit"};
    app()->Event_Open();
    QVERIFY(app()->quitRequested());
    // Quitting from this box asks for exit code 1, unlike the 0 of refusing the agreement.
    QCOMPARE(app()->requestedExitCode(), 1);
    QVERIFY(!agreementShown() && !setupShown() && !mainWindowShown());
    // Nothing is set aside when the user quits, and the damaged file stays where it was.
    QCOMPARE(QDir(LocalDatabase::DataFolder()).entryList({"*set aside*"}, QDir::Files).size(), 0);
    QVERIFY(QFileInfo::exists(databasePath()));
}

void StartupTest::folderThatCannotBeMade_offersTryAgain()
{
    // A file where the data folder belongs: nothing can be created there.
    QDir().mkpath(QFileInfo(LocalDatabase::DataFolder()).path());
    // A plain file at the folder's own path makes creating the folder fail.
    QFile blocker(LocalDatabase::DataFolder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    app()->restart();
    // The user clears the way and tries again.
    m_dialogs->onChoose = [](const Dialogs::Choice &) { QFile::remove(LocalDatabase::DataFolder()); };
    app()->Event_Open();
    // The hook is cleared right after the open event, so it cannot act on boxes from later steps.
    m_dialogs->onChoose = {};
    QCOMPARE(m_dialogs->choices.size(), 1);
    QCOMPARE(m_dialogs->choices[0].text, QString("Tessorin cannot create its database."));
    QCOMPARE(m_dialogs->choices[0].buttons, QStringList({"Quit", "Try Again"}));
    // Button 1 is Try Again, so the default answer retries.
    QCOMPARE(m_dialogs->choices[0].defaultButton, 1);
    QVERIFY(!app()->quitRequested());
    QVERIFY(agreementShown());
    // The folder made on the retry has none of Qt's group or other permission bits set.
    QVERIFY((QFile::permissions(LocalDatabase::DataFolder()) & 0x0077) == 0);
}

void StartupTest::apiToken_comesFromTheStoreOrMemory_data()
{
    QTest::addColumn<QString>("saveSetting");
    QTest::addColumn<bool>("itemStored");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("logged");
    // The save_api_token setting is matched regardless of case: True, true and TRUE all pick the
    // secret store.
    QTest::newRow("store") << "True" << true << "from-store" << false;
    QTest::newRow("store, lower case") << "true" << true << "from-store" << false;
    QTest::newRow("store, capitals") << "TRUE" << true << "from-store" << false;
    // When the store is chosen but holds no item, the token is empty and exactly one log line is
    // written.
    QTest::newRow("store, no item") << "True" << false << "" << true;
    QTest::newRow("memory") << "False" << true << "from-memory" << false;
    // A False or empty setting takes the token kept in memory, even when the store holds an item.
    QTest::newRow("memory, setting empty") << "" << true << "from-memory" << false;
}

void StartupTest::apiToken_comesFromTheStoreOrMemory()
{
    QFETCH(QString, saveSetting);
    QFETCH(bool, itemStored);
    QFETCH(QString, expected);
    QFETCH(bool, logged);
    start();
    app()->SetPref("save_api_token", saveSetting);
    app()->api_token = "from-memory";
    if (itemStored)
        app()->memoryStore()->items.insert(SecretStore::apiPasswordKey(), "from-store");

    QList<QPair<int, QString>> lines;
    TestHooks hooks;
    // The observer collects every log line written while it is in place, with its level.
    hooks.observeSystemLog([&lines](int level, const QString &text) { lines.append({level, text}); });
    QCOMPARE(app()->GetAPIToken(), expected);
    QCOMPARE(lines.size(), logged ? 1 : 0);
    if (logged)
        QCOMPARE(lines[0], qMakePair(1006, QString("Can't find item: Entry not found")));
}

void StartupTest::agreementAndSetup_leadToTheMainWindow()
{
    start();
    QVERIFY(agreementShown());
    QTest::mouseClick(EULAWindow::instance()->AcceptPushButton, Qt::LeftButton);
    QCOMPARE(app()->GetPref("eula_accept"), QString("True"));
    QVERIFY(!agreementShown());
    QVERIFY(setupShown());
    QVERIFY(!mainWindowShown());

    // The combo box is disabled first, so the check at the end shows that finishing setup enables
    // it again.
    Window1::instance()->SearchComboBox->setEnabled(false);
    QTest::mouseClick(SetupWindow::instance()->PushButton1, Qt::LeftButton);
    QCOMPARE(app()->GetPref("setup_done"), QString("True"));
    QVERIFY(!setupShown());
    QVERIFY(mainWindowShown());
    QVERIFY(Window1::instance()->SearchComboBox->isEnabled());

    // Accepting with setup already done goes straight to the main window.
    app()->SetPref("eula_accept", "False");
    // setup_done is already True here, so accepting the agreement must skip setup and never create
    // its window.
    start();
    QTest::mouseClick(EULAWindow::instance()->AcceptPushButton, Qt::LeftButton);
    QVERIFY(mainWindowShown());
    QVERIFY(!SetupWindow::exists());
}

void StartupTest::agreementRefused_quits()
{
    start();
    QTest::mouseClick(EULAWindow::instance()->CancelPushButton, Qt::LeftButton);
    QCOMPARE(m_dialogs->messages, QStringList({"You must accept the Software License Agreement to us this software"}));
    QVERIFY(app()->quitRequested());
    QCOMPARE(app()->requestedExitCode(), 0);
    // Refusing leaves the agreement setting at False, so the next start asks again.
    QCOMPARE(app()->GetPref("eula_accept"), QString("False"));
}

void StartupTest::versionAndPlatformTexts()
{
    QCOMPARE(App::GetCurrentVersion(), QString("1.0.10"));
#ifdef Q_OS_MACOS
    QCOMPARE(App::GetOS(), QString("Mac"));
    QCOMPARE(App::GetMenuModifierSymbol(), QString::fromUtf8("⌘"));
#else
    // The Linux texts are expected on every build that is not macOS.
    QCOMPARE(App::GetOS(), QString("Linux"));
    QCOMPARE(App::GetMenuModifierSymbol(), QString("Ctrl+"));
#endif
}

TESSORIN_APP_TEST_MAIN(StartupTest)
#include "tst_startup.moc"
