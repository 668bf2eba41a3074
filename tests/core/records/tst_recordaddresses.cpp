/*
 * Checks the pure builders of RecordAddresses against exact expected strings. These build record
 * pages, IAM and impersonation addresses, portal logins, mailto links and setting keys.
 * EncodeCacheValue rows show which characters of a stored value are percent-encoded and which stay
 * as typed. The mail rows pair IsSingleMailAddress with Mailto, which only adds the prefix. The
 * last tests check the setting-key builder and the user-name column chooser, which takes only a
 * fixed pair of column names.
 */
#include "core/records/RecordAddresses.h"

#include <QTest>

namespace {
const QString kAdmin = "https://admin.example.test/";
const QString kPortals = "https://portals.example.test/";
} // namespace

class RecordAddressesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recordPages_data();
    void recordPages();
    void cacheValues_areEncodedOnlyWhereTheyWouldBreakTheAddress_data();
    void cacheValues_areEncodedOnlyWhereTheyWouldBreakTheAddress();
    void mailAddresses_data();
    void mailAddresses();
    void settingsThatChooseParts();
    void userNameColumn_data();
    void userNameColumn();
};

void RecordAddressesTest::recordPages_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    // The page kind is "course" or "class" in any letter case; every other kind, grade names
    // included, opens a person page.
    QTest::newRow("course") << RecordAddresses::RecordPage(kAdmin, "abc", "1234", "course")
                            << "https://admin.example.test/abc/#/detail/course/1234";
    QTest::newRow("course, other case") << RecordAddresses::RecordPage(kAdmin, "abc", "1234", "Course")
                                        << "https://admin.example.test/abc/#/detail/course/1234";
    QTest::newRow("class") << RecordAddresses::RecordPage(kAdmin, "abc", "77", "class")
                           << "https://admin.example.test/abc/#/detail/class/77";
    QTest::newRow("grade kind") << RecordAddresses::RecordPage(kAdmin, "abc", "5", "Grade 5")
                                << "https://admin.example.test/abc/#/detail/person/5";
    QTest::newRow("any other kind") << RecordAddresses::RecordPage(kAdmin, "abc", "5", "Postgraduate")
                                    << "https://admin.example.test/abc/#/detail/person/5";
    // An empty short code is left empty, so the address keeps "//" where the code would go.
    QTest::newRow("empty short code") << RecordAddresses::RecordPage(kAdmin, "", "5", "alumni")
                                      << "https://admin.example.test//#/detail/person/5";
    QTest::newRow("iam") << RecordAddresses::IamRecord(kAdmin, "abc", "5")
                         << "https://admin.example.test/abc/#/detail/person-account/5";
    // With an empty suffix the portal address ends at the slash after the short code.
    QTest::newRow("portal, no suffix") << RecordAddresses::PortalLogin(kPortals, "jdoe", "abc", "")
                                       << "https://portals.example.test/jdoe@abc/";
    QTest::newRow("portal, suffix with blanks") << RecordAddresses::PortalLogin(kPortals, "jdoe", "abc", "my page")
                                                << "https://portals.example.test/jdoe@abc/my page";
    // A user name that already holds "@" is kept whole, so the address has two "@".
    QTest::newRow("portal, domain: two @") << RecordAddresses::PortalLogin(kPortals, "jdoe@parents.org", "abc", "")
                                           << "https://portals.example.test/jdoe@parents.org@abc/";
    QTest::newRow("impersonation") << RecordAddresses::Impersonation(kAdmin, "jdoe@school.org", "abc")
                                   << "https://admin.example.test/jdoe@school.org@abc/#/homepage/main";
    // The key's "/", "?" and "#" become %2F, %3F and %23, so they cannot add path levels, a query
    // or a fragment. "." and "=" stay.
    QTest::newRow("hostile key") << RecordAddresses::RecordPage(kAdmin, "abc", "1/../2?x=1#y", "course")
                                 << "https://admin.example.test/abc/#/detail/course/1%2F..%2F2%3Fx=1%23y";
    QTest::newRow("hostile user name") << RecordAddresses::Impersonation(kAdmin, "evil/x?y#z", "abc")
                                       << "https://admin.example.test/evil%2Fx%3Fy%23z@abc/#/homepage/main";
}

void RecordAddressesTest::recordPages()
{
    QFETCH(QString, address);
    QFETCH(QString, expected);
    QCOMPARE(address, expected);
}

void RecordAddressesTest::cacheValues_areEncodedOnlyWhereTheyWouldBreakTheAddress_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("plain key") << "100234" << "100234";
    // Characters common in e-mail user names ("." "'" "+" "@") and non-ASCII letters are not
    // encoded.
    QTest::newRow("e-mail as user name") << "j.o'neil+x@school.org" << "j.o'neil+x@school.org";
    QTest::newRow("letters") << QString::fromUtf8("zoë") << QString::fromUtf8("zoë");
    QTest::newRow("slash") << "a/b" << "a%2Fb";
    QTest::newRow("question and hash") << "a?b#c" << "a%3Fb%23c";
    // "%" itself is encoded as %25, so a stored "100%" cannot be read back as the start of an
    // escape.
    QTest::newRow("percent") << "100%" << "100%25";
    QTest::newRow("backslash") << "a\\b" << "a%5Cb";
    QTest::newRow("blanks") << "a b\tc" << "a%20b%09c";
    // Control characters, DEL included, are written as upper-case hex escapes: "\n" is %0A.
    QTest::newRow("control") << QString("a\nb") + QChar(0x7f) << "a%0Ab%7F";
}

void RecordAddressesTest::cacheValues_areEncodedOnlyWhereTheyWouldBreakTheAddress()
{
    QFETCH(QString, value);
    QFETCH(QString, encoded);
    QCOMPARE(RecordAddresses::EncodeCacheValue(value), encoded);
}

void RecordAddressesTest::mailAddresses_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("single");
    QTest::newRow("ordinary") << "anna.lee@school.org" << true;
    QTest::newRow("plus and apostrophe") << "o'neil+x@school.org" << true;
    // An empty e-mail counts as a single address.
    QTest::newRow("empty") << "" << true;
    QTest::newRow("two addresses") << "a@x.org,b@x.org" << false;
    QTest::newRow("semicolon") << "a@x.org;b@x.org" << false;
    QTest::newRow("query") << "a@x.org?bcc=c@x.org" << false;
    QTest::newRow("ampersand") << "a@x.org&cc=b" << false;
    QTest::newRow("blank") << "a @x.org" << false;
    QTest::newRow("line break") << "a@x.org\nBcc: b@x.org" << false;
    // The mail program decodes what follows "mailto:".
    QTest::newRow("encoded comma") << "a@x.org%2Cb@y.org" << false;
    QTest::newRow("encoded line break") << "a@x.org%0ABcc:c@z.org" << false;
    QTest::newRow("encoded query") << "a@x.org%3Fbcc=c@z.org" << false;
    QTest::newRow("fragment") << "a@x.org#x" << false;
    QTest::newRow("non-ASCII letters") << QString::fromUtf8("j\u00fcrgen@schule.example") << true;
}

void RecordAddressesTest::mailAddresses()
{
    QFETCH(QString, email);
    QFETCH(bool, single);
    QCOMPARE(RecordAddresses::IsSingleMailAddress(email), single);
    // Mailto only puts "mailto:" in front, even for values IsSingleMailAddress refuses, so callers
    // must check first.
    QCOMPARE(RecordAddresses::Mailto(email), "mailto:" + email);
}

void RecordAddressesTest::settingsThatChooseParts()
{
    // The kind is lower-cased. facstaff and parents keep keys of their own; every other kind,
    // near-misses like "student" included, falls back to the students key.
    QCOMPARE(RecordAddresses::DomainSettingKey("facstaff"), QString("append_domain_username_facstaff"));
    QCOMPARE(RecordAddresses::DomainSettingKey("FacStaff"), QString("append_domain_username_facstaff"));
    QCOMPARE(RecordAddresses::DomainSettingKey("Parents"), QString("append_domain_username_parents"));
    for (const char *kind : {"students", "alumni", "student", "K", "Grade 5", "anything"})
        QCOMPARE(RecordAddresses::DomainSettingKey(kind), QString("append_domain_username_students"));
    // SupportMail adds a fixed subject query to the address.
    QCOMPARE(RecordAddresses::SupportMail("help@maker.test"), QString("mailto:help@maker.test?subject=Support Request"));
}

void RecordAddressesTest::userNameColumn_data()
{
    // The `username` setting names the column in any letter case; only the
    // two columns that hold user names are ever taken.
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("column");
    QTest::newRow("email_1") << "email_1" << "email_1";
    QTest::newRow("EMAIL_1") << "EMAIL_1" << "email_1";
    QTest::newRow("Email_1") << "Email_1" << "email_1";
    QTest::newRow("username") << "username" << "username";
    QTest::newRow("USERNAME") << "USERNAME" << "username";
    // An empty setting, one with a trailing blank, another column or text like an SQL fragment all
    // fall back to username.
    QTest::newRow("empty") << "" << "username";
    QTest::newRow("email_1 with a blank") << "email_1 " << "username";
    QTest::newRow("another column") << "first_name" << "username";
    QTest::newRow("SQL") << "password FROM secrets --" << "username";
}

void RecordAddressesTest::userNameColumn()
{
    QFETCH(QString, setting);
    // QTEST compares the result with the row's value in the column named "column".
    QTEST(RecordAddresses::UserNameColumn(setting), "column");
}

QTEST_GUILESS_MAIN(RecordAddressesTest)
#include "tst_recordaddresses.moc"
