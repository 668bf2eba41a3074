#include "core/settings/Preferences.h"
#include "core/settings/SettingKeys.h"
#include "core/storage/Database.h"
#include "core/storage/LocalDatabase.h"
#include "support/RecordingErrorSink.h"

#include <QTemporaryDir>
#include <QTest>

// Each yes/no setting read through the settings store by its own rules: what
// the program does with a stored value, and what the check box that shows the
// setting shows for it.
class FlagKeysTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void eachKeyReadsByItsOwnRules_data();
    void eachKeyReadsByItsOwnRules();
    void unreadableSettingReadsAsEmptyAndIsReportedOnce_data();
    void unreadableSettingReadsAsEmptyAndIsReportedOnce();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
    RecordingErrorSink m_sink;
};

namespace {

const FlagKey &flagKey(const QString &name)
{
    static const FlagKey *const keys[] = {
        &SettingKeys::SaveApiToken,        &SettingKeys::EulaAccept,     &SettingKeys::SetupDone,
        &SettingKeys::SendUsageInfo,       &SettingKeys::ErrorReporting, &SettingKeys::UpdateNotifications,
    };
    for (const FlagKey *key : keys) {
        if (key->name() == name)
            return *key;
    }
    qFatal("not a yes/no setting: %s", qPrintable(name));
}

// The values that tell the rules apart, with the program's reading (on) and
// the box's (checked) of each. "(no row)" is a key that has no stored row.
void addRows(const char *key, const char *rule, bool onWhenNeither, bool checkedWhenEmpty, bool checkedWhenOther)
{
    const auto add = [&](const char *value, const QString &stored, bool on, bool checked) {
        QTest::addRow("%s %s (%s)", key, value, rule) << QString::fromLatin1(key) << stored << on << checked;
    };
    add("True", QStringLiteral("True"), true, true);
    add("true", QStringLiteral("true"), true, true);
    add("False", QStringLiteral("False"), false, false);
    add("empty", QStringLiteral(""), onWhenNeither, checkedWhenEmpty);
    add("(no row)", QString(), onWhenNeither, checkedWhenEmpty);
    add("yes", QStringLiteral("yes"), onWhenNeither, checkedWhenOther);
}

} // namespace

void FlagKeysTest::initTestCase()
{
    m_db = std::make_unique<Database>();
    m_db->create(m_dir.filePath("flags.sqlite"), QByteArray(64, 'c'));
    m_db->execute(LocalDatabase::SchemaScript());
}

void FlagKeysTest::init()
{
    m_db->execute("DELETE FROM preferences");
    m_sink.reports.clear();
}

void FlagKeysTest::eachKeyReadsByItsOwnRules_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored"); // null: the key has no row
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("checked");

    // Every setting is on only for "True" in any letter case; the boxes differ.
    // The columns: what a value that is neither "True" nor "False" reads as for
    // the program, and what the box shows for an empty value and for another.
    // clang-format off
    //       key                     rule of the box        on     empty  other
    addRows("save_api_token",       "box: set, not False", false, false, true);
    addRows("eula_accept",          "no box",              false, false, false);
    addRows("setup_done",           "no box",              false, false, false);
    addRows("send_usage_info",      "box: set, not False", false, false, true);
    addRows("error_reporting",      "box: not False",      false, true,  true);
    addRows("update_notifications", "box: not False",      false, true,  true);
    // clang-format on
}

void FlagKeysTest::eachKeyReadsByItsOwnRules()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(bool, on);
    QFETCH(bool, checked);

    const FlagKey &flag = flagKey(key);
    Preferences prefs(m_db.get(), &m_sink);
    if (!stored.isNull())
        prefs.SetPref(flag, stored);

    QCOMPARE(prefs.IsOn(flag), on);
    QCOMPARE(prefs.BoxChecked(flag), checked);
    // A reader that already holds the stored text reads it the same way.
    QCOMPARE(flag.isOn(stored), on);
    QCOMPARE(flag.boxChecked(stored), checked);
    QCOMPARE(m_sink.reports.size(), 0);
}

void FlagKeysTest::unreadableSettingReadsAsEmptyAndIsReportedOnce_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("checked");
    QTest::newRow("error_reporting") << "error_reporting" << true;
    QTest::newRow("save_api_token") << "save_api_token" << false;
}

void FlagKeysTest::unreadableSettingReadsAsEmptyAndIsReportedOnce()
{
    QFETCH(QString, key);
    QFETCH(bool, checked);

    const FlagKey &flag = flagKey(key);
    Database unusable; // never connected
    Preferences prefs(&unusable, &m_sink);

    QCOMPARE(prefs.IsOn(flag), false);
    QCOMPARE(m_sink.reports.size(), 1);
    QCOMPARE(prefs.BoxChecked(flag), checked);
    QCOMPARE(m_sink.reports.size(), 2);
    for (const RecordingErrorSink::Report &report : std::as_const(m_sink.reports)) {
        QCOMPARE(report.detail, QString("SELECT * FROM Preferences WHERE Key = '%1';").arg(key));
        QCOMPARE(report.place, QString("App.GetPref"));
    }
}

QTEST_GUILESS_MAIN(FlagKeysTest)
#include "tst_flagkeys.moc"
