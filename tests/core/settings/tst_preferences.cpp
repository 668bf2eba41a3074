/*
 * Tests the Preferences settings store against a fresh SQLite database for each test. init creates
 * a new numbered file, loads the schema into it and clears the reports that RecordingErrorSink has
 * collected. Each test then writes and reads through Preferences and checks the returned values,
 * the stored rows and the reports. The unusable-database tests use a Database that is never
 * connected, so every statement fails and is reported with its text and the place it came from.
 */
#include "core/settings/Preferences.h"
#include "core/storage/Database.h"
#include "core/storage/LocalDatabase.h"
#include "support/RecordingErrorSink.h"
#include "support/StoredSettings.h"

#include <QTemporaryDir>
#include <QTest>

class PreferencesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void values_roundTripExactly_data();
    void values_roundTripExactly();
    void keys_matchWithLetterCase();
    void setTwice_leavesOneRowWithTheLastValue();
    void checkPref_onlyFillsMissingKeys();
    void defaults_storedInTheirOrder_data();
    void defaults_storedInTheirOrder();
    void unusableDatabase_reportsTheStatementAndReadsEmpty();
    void secretValues_neverAppearInReports();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
    RecordingErrorSink m_sink;
    // init increments this before naming the file (prefs-1.sqlite, prefs-2.sqlite, and so on), so
    // each test gets its own database and no rows carry over between tests.
    int m_fileNumber = 0;
};

void PreferencesTest::init()
{
    m_db = std::make_unique<Database>();
    m_db->create(m_dir.filePath(QString("prefs-%1.sqlite").arg(++m_fileNumber)), QByteArray(64, 'c'));
    m_db->execute(LocalDatabase::SchemaScript());
    // Cleared so that every report count a test checks starts from zero.
    m_sink.reports.clear();
}

void PreferencesTest::values_roundTripExactly_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("apostrophe") << QString("it's");
    // Holds a quote and a second statement: reading it back exactly, with the other row still
    // intact, shows the value was kept as text.
    QTest::newRow("statement") << QString("x' ); DELETE FROM preferences; --");
    QTest::newRow("quotes") << QString("\"quoted\" and 'single'");
    QTest::newRow("percent") << QString("%_%");
    QTest::newRow("line breaks") << QString("a\nb\r\nc");
    QTest::newRow("letters") << QString::fromUtf8("Ærøskøbing, São Paulo, Łódź");
    QTest::newRow("blanks kept") << QString("  padded  ");
    QTest::newRow("empty") << QString("");
}

void PreferencesTest::values_roundTripExactly()
{
    QFETCH(QString, value);
    Preferences prefs(m_db.get(), &m_sink);
    prefs.SetPref("portal_sufixes", value);
    prefs.SetPref("other", "untouched");
    QCOMPARE(prefs.GetPref("portal_sufixes"), value);
    QCOMPARE(prefs.GetPref("other"), QString("untouched"));
    QCOMPARE(m_sink.reports.size(), 0);
}

void PreferencesTest::keys_matchWithLetterCase()
{
    Preferences prefs(m_db.get(), &m_sink);
    prefs.SetPref("short_code", "abc");
    prefs.SetPref("Short_Code", "XYZ");
    QCOMPARE(prefs.GetPref("short_code"), QString("abc"));
    QCOMPARE(prefs.GetPref("Short_Code"), QString("XYZ"));
    // Keys are matched with their letter case, so this spelling finds neither row and reads as a
    // null QString.
    QCOMPARE(prefs.GetPref("SHORT_CODE"), QString());
}

void PreferencesTest::setTwice_leavesOneRowWithTheLastValue()
{
    Preferences prefs(m_db.get(), &m_sink);
    prefs.SetPref("username", "username");
    prefs.SetPref("username", "email_1");
    QCOMPARE(prefs.GetPref("username"), QString("email_1"));
    // The count is taken straight from the table, so it shows that the second SetPref replaced the
    // row and did not add one.
    QCOMPARE(m_db->scalar("SELECT count(*) FROM preferences WHERE key = 'username'"), QString("1"));
}

void PreferencesTest::checkPref_onlyFillsMissingKeys()
{
    Preferences prefs(m_db.get(), &m_sink);
    // An empty value still counts as a stored row: CheckPref leaves it alone and fills only
    // setup_done, which has no row.
    prefs.SetPref("alumni_grad_year", "");
    prefs.SetPref("error_reporting", "False");
    prefs.CheckPref("alumni_grad_year", "2020");
    prefs.CheckPref("error_reporting", "True");
    prefs.CheckPref("setup_done", "True");
    QCOMPARE(prefs.GetPref("alumni_grad_year"), QString(""));
    QCOMPARE(prefs.GetPref("error_reporting"), QString("False"));
    QCOMPARE(prefs.GetPref("setup_done"), QString("True"));
}

void PreferencesTest::defaults_storedInTheirOrder_data()
{
    using Rows = QList<QPair<QString, QString>>;
    QTest::addColumn<bool>("existingFile");
    QTest::addColumn<Rows>("expected");
    QTest::newRow("new file") << false << StoredSettings::newFileDefaults();
    QTest::newRow("existing file") << true << StoredSettings::existingFileDefaults();
}

void PreferencesTest::defaults_storedInTheirOrder()
{
    using Rows = QList<QPair<QString, QString>>;
    QFETCH(bool, existingFile);
    QFETCH(Rows, expected);
    Preferences prefs(m_db.get(), &m_sink);
    // A false result means both default writers succeeded.
    const auto failure = existingFile ? prefs.CheckExistingFileDefaults() : prefs.WriteNewFileDefaults();
    QVERIFY(!failure);

    // The comparison is between ordered lists, so the rows must match the expected defaults in
    // their order as well as in content.
    QCOMPARE(StoredSettings::rows(*m_db), expected);
    QCOMPARE(m_sink.reports.size(), 0);
}

void PreferencesTest::unusableDatabase_reportsTheStatementAndReadsEmpty()
{
    Database unusable; // never connected
    Preferences prefs(&unusable, &m_sink);
    QCOMPARE(prefs.GetPref("eula_accept"), QString());
    prefs.SetPref("short_code", "abc");
    prefs.CheckPref("setup_done", "True");

    // Each of the three calls fails once and reports once, in call order, with the exact statement
    // it tried and its own place name.
    QCOMPARE(m_sink.reports.size(), 3);
    const QList<QStringList> expected = {
        {"DatabaseException", "SELECT * FROM Preferences WHERE Key = 'eula_accept';", "App.GetPref"},
        {"DatabaseException", "REPLACE INTO Preferences ('Key','Value') VALUES ( 'short_code', 'abc' );", "App.SetPref"},
        {"DatabaseException", "SELECT id FROM Preferences WHERE Key = 'setup_done';", "App.CheckPref"},
    };
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(m_sink.reports[i].kind, expected[i][0]);
        QCOMPARE(m_sink.reports[i].detail, expected[i][1]);
        QCOMPARE(m_sink.reports[i].place, expected[i][2]);
        QVERIFY(m_sink.reports[i].hasException);
    }
}

void PreferencesTest::secretValues_neverAppearInReports()
{
    Database unusable;
    Preferences prefs(&unusable, &m_sink);
    // The short_code report above quotes its value in the statement, but for this key the report
    // names the key and leaves the value out.
    prefs.SetPref("report_smtp_password", "hunter2-secret");
    QCOMPARE(m_sink.reports.size(), 1);
    QVERIFY(!m_sink.reports[0].detail.contains("hunter2"));
    QVERIFY(m_sink.reports[0].detail.contains("report_smtp_password"));
}

QTEST_GUILESS_MAIN(PreferencesTest)
#include "tst_preferences.moc"
