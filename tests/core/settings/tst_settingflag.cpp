/*
 * Checks how SettingFlag turns stored setting text into a flag under its three rules, when that
 * text states a value at all, and what text it writes for a flag. One data table drives both the
 * rule test and the stated test, so each row's expected isTrue and isNotFalse also fix what stated
 * must return.
 */
#include "core/settings/SettingFlag.h"

#include <QTest>

class SettingFlagTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void read_eachRuleForEachValue_data();
    void read_eachRuleForEachValue();
    // Shares the rule table, so both tests always cover the same stored values.
    void stated_onlyForTrueOrFalse_data() { read_eachRuleForEachValue_data(); }
    void stated_onlyForTrueOrFalse();
    void text_isStoredExactlyAndReadsBackUnderEveryRule();
};

void SettingFlagTest::read_eachRuleForEachValue_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("isTrue");
    QTest::addColumn<bool>("isNotFalse");
    QTest::addColumn<bool>("isSetAndNotFalse");

    // Only the values that are neither "True" nor "False" tell the rules apart.
    QTest::newRow("True") << "True" << true << true << true;
    // Matching ignores case: "true" and "TRUE" read exactly as "True" does.
    QTest::newRow("true") << "true" << true << true << true;
    QTest::newRow("TRUE") << "TRUE" << true << true << true;
    QTest::newRow("False") << "False" << false << false << false;
    QTest::newRow("false") << "false" << false << false << false;
    QTest::newRow("FALSE") << "FALSE" << false << false << false;
    // A null string and an empty one read alike: they are on only under the rule that takes
    // anything but "False".
    QTest::newRow("null") << QString() << false << true << false;
    QTest::newRow("empty") << "" << false << true << false;
    QTest::newRow("yes") << "yes" << false << true << true;
    QTest::newRow("1") << "1" << false << true << true;
    QTest::newRow("0") << "0" << false << true << true;
    // Nothing is trimmed, so one blank before "True" or after "False" makes text that states
    // neither.
    QTest::newRow("padded True") << " True" << false << true << true;
    QTest::newRow("padded False") << "False " << false << true << true;
    QTest::newRow("Truer") << "Truer" << false << true << true;
}

void SettingFlagTest::read_eachRuleForEachValue()
{
    QFETCH(QString, stored);
    QFETCH(bool, isTrue);
    QFETCH(bool, isNotFalse);
    QFETCH(bool, isSetAndNotFalse);

    QCOMPARE(SettingFlag::isTrue(stored), isTrue);
    QCOMPARE(SettingFlag::isNotFalse(stored), isNotFalse);
    QCOMPARE(SettingFlag::isSetAndNotFalse(stored), isSetAndNotFalse);
    // Each Otherwise choice of read must agree with one named test: Off with isTrue, On with
    // isNotFalse, OnUnlessEmpty with isSetAndNotFalse.
    QCOMPARE(SettingFlag::read(stored, SettingFlag::Otherwise::Off), isTrue);
    QCOMPARE(SettingFlag::read(stored, SettingFlag::Otherwise::On), isNotFalse);
    QCOMPARE(SettingFlag::read(stored, SettingFlag::Otherwise::OnUnlessEmpty), isSetAndNotFalse);
}

void SettingFlagTest::stated_onlyForTrueOrFalse()
{
    QFETCH(QString, stored);
    QFETCH(bool, isTrue);
    QFETCH(bool, isNotFalse);

    // "True" is on under every rule and "False" off under every rule; any
    // other text states neither.
    const std::optional<bool> expected = isTrue ? std::optional(true) : !isNotFalse ? std::optional(false) : std::nullopt;
    // For row "yes", isTrue is false and isNotFalse is true, giving nullopt; for "FALSE" both are
    // false, giving false.
    QCOMPARE(SettingFlag::stated(stored), expected);
}

void SettingFlagTest::text_isStoredExactlyAndReadsBackUnderEveryRule()
{
    QCOMPARE(SettingFlag::text(true), QString("True"));
    QCOMPARE(SettingFlag::text(false), QString("False"));
    // The written text must read back as the same flag under all three rules.
    for (const bool on : {true, false}) {
        QCOMPARE(SettingFlag::isTrue(SettingFlag::text(on)), on);
        QCOMPARE(SettingFlag::isNotFalse(SettingFlag::text(on)), on);
        QCOMPARE(SettingFlag::isSetAndNotFalse(SettingFlag::text(on)), on);
    }
}

QTEST_GUILESS_MAIN(SettingFlagTest)
#include "tst_settingflag.moc"
