/*
 * Tests two entry points of RecordActions. CopyChoice maps the text of a copy choice to an action,
 * or to none. Run turns an action and a selection's inputs into an outcome of a given kind and
 * text. Each run row starts from a Case with every prerequisite present and takes some away. Run's
 * lookups are callbacks that log each call, so every row checks the outcome and also which values
 * were read and in what order. That shows which check stops the action first: selection, then
 * record kind, then service address, then lookup.
 */
#include "core/records/RecordActions.h"

#include <QStringList>
#include <QTest>

using Action = RecordActions::Action;
using Kind = RecordActions::Outcome::Kind;

namespace {

// A selection with every prerequisite present; each row of the table takes one
// or more of them away.
struct Case
{
    // The defaults make a person record with key 42 whose user name and e-mail are both found,
    // under both service addresses.
    Action action = Action::PersonRecord;
    QString key = QStringLiteral("42");
    QString kind = QStringLiteral("facstaff");
    QString admin = QStringLiteral("https://admin.example/");
    QString portals = QStringLiteral("https://portals.example/");
    // A reset userName or email stands for a lookup that found nothing or failed; the callbacks in
    // run hand it back as it is.
    std::optional<QString> userName = QStringLiteral("jo");
    std::optional<QString> email = QStringLiteral("jo@school.example");
};

// The person page from the defaults: the admin base, the short code "abc" from the shortCode
// callback, then detail/person/ and the key.
const QString kAdminPage = QStringLiteral("https://admin.example/abc/#/detail/person/42");
// The texts of a NotSetUp outcome, naming the service whose base address is empty.
const QString kNotSetUpAdmin = QStringLiteral("The school's administrative web site");
const QString kNotSetUpPortals = QStringLiteral("The school's portals web site");

} // namespace

// Registered so a whole Case can travel in a QTest data column and be taken back with QFETCH in
// run.
Q_DECLARE_METATYPE(Case)

class RecordActionsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void copyChoice_data();
    void copyChoice();
    void run_data();
    void run();
};

void RecordActionsTest::copyChoice_data()
{
    QTest::addColumn<QString>("text");
    // Actions are stored as their int value, so an empty answer from CopyChoice can be written as
    // -1 in the same column.
    QTest::addColumn<int>("action"); // -1: none
    QTest::newRow("Record PK") << "Record PK" << int(Action::CopyKey);
    QTest::newRow("record pk") << "record pk" << int(Action::CopyKey);
    QTest::newRow("Record URL") << "Record URL" << int(Action::CopyRecordUrl);
    QTest::newRow("E-MAIL") << "E-MAIL" << int(Action::CopyEmail);
    // Matching ignores letter case ("record pk") but not spelling or blanks: "Email" and "Record
    // PK " give no action.
    QTest::newRow("Email") << "Email" << -1;
    QTest::newRow("Record PK ") << "Record PK " << -1;
    QTest::newRow("empty") << "" << -1;
}

void RecordActionsTest::copyChoice()
{
    QFETCH(QString, text);
    QFETCH(int, action);
    const std::optional<Action> choice = RecordActions::CopyChoice(text);
    // An empty optional becomes -1 so it compares with the table's int column.
    QCOMPARE(choice ? int(*choice) : -1, action);
}

void RecordActionsTest::run_data()
{
    QTest::addColumn<Case>("input");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    // What the action read through its callbacks, in order: a check that stops
    // the action reads nothing after it.
    QTest::addColumn<QStringList>("reads");

    // add writes one row. with copies a full Case, sets the action and applies one change. as
    // keeps every prerequisite.
    const auto add = [](const char *name, Case c, Kind kind, const QString &text, const QStringList &reads) {
        QTest::newRow(name) << c << int(kind) << text << reads;
    };
    const auto with = [](Action action, auto change) {
        Case c;
        c.action = action;
        change(c);
        return c;
    };
    const auto as = [](Action action) {
        Case c;
        c.action = action;
        return c;
    };
    // Expected read logs: each names, in order, the callbacks Run is meant to call for that row.
    const QStringList none;
    const QStringList shortCode{QStringLiteral("shortCode")};
    const QStringList userThenShortCode{QStringLiteral("userName"), QStringLiteral("shortCode")};
    const QStringList email{QStringLiteral("email")};

    // Every prerequisite present.
    add("record page", as(Action::PersonRecord), Kind::Open, kAdminPage, shortCode);
    add("IAM record", as(Action::IamRecord), Kind::Open, "https://admin.example/abc/#/detail/person-account/42",
        shortCode);
    // The portal address is the portals base, the user name, "@", the short code and the suffix
    // set in run. The user name is read before the short code.
    add("portal", as(Action::Portal), Kind::Open, "https://portals.example/jo@abc/the suffix", userThenShortCode);
    add("impersonate", as(Action::Impersonate), Kind::Open, "https://admin.example/jo@abc/#/homepage/main",
        userThenShortCode);
    // The e-mail actions read only the e-mail, never the short code; copying the key reads nothing
    // at all.
    add("e-mail", as(Action::Email), Kind::Open, "mailto:jo@school.example", email);
    add("copy key", as(Action::CopyKey), Kind::Copy, "42", none);
    add("copy record URL", as(Action::CopyRecordUrl), Kind::Copy, kAdminPage, shortCode);
    add("copy e-mail", as(Action::CopyEmail), Kind::Copy, "jo@school.example", email);

    // No selection: every action says so and reads nothing.
    const auto noKey = [](Case &c) { c.key.clear(); };
    // An empty key gives Told "No Match" with nothing read, whatever the action.
    add("no key: record page", with(Action::PersonRecord, noKey), Kind::Told, "No Match", none);
    add("no key: IAM record", with(Action::IamRecord, noKey), Kind::Told, "No Match", none);
    add("no key: portal", with(Action::Portal, noKey), Kind::Told, "No Match", none);
    add("no key: impersonate", with(Action::Impersonate, noKey), Kind::Told, "No Match", none);
    add("no key: e-mail", with(Action::Email, noKey), Kind::Told, "No Match", none);
    add("no key: copy key", with(Action::CopyKey, noKey), Kind::Told, "No Match", none);
    add("no key: copy record URL", with(Action::CopyRecordUrl, noKey), Kind::Told, "No Match", none);
    add("no key: copy e-mail", with(Action::CopyEmail, noKey), Kind::Told, "No Match", none);
    // The selection is checked before the service.
    add("no key, no services", with(Action::Portal, [](Case &c) { c.key.clear(); c.admin.clear(); c.portals.clear(); }),
        Kind::Told, "No Match", none);

    // Not a person: the e-mail actions stop before the key is looked at.
    const auto course = [](Case &c) { c.kind = QStringLiteral("Course"); };
    const auto courseNoKey = [](Case &c) { c.kind = QStringLiteral("course"); c.key.clear(); };
    // A record kind that is not a person's, in either letter case, makes Email quietly do Nothing.
    // CopyEmail says why instead. Neither reads the e-mail, even when the key is empty too.
    add("course: e-mail", with(Action::Email, course), Kind::Nothing, "", none);
    add("course, no key: e-mail", with(Action::Email, courseNoKey), Kind::Nothing, "", none);
    add("course: copy e-mail", with(Action::CopyEmail, course), Kind::Told, "No email for this record type", none);
    add("course, no key: copy e-mail", with(Action::CopyEmail, courseNoKey), Kind::Told,
        "No email for this record type", none);
    // The page kind follows the record: a course key opens detail/course and a class key
    // detail/class.
    add("course: record page", with(Action::PersonRecord, course), Kind::Open,
        "https://admin.example/abc/#/detail/course/42", shortCode);
    add("class: copy record URL", with(Action::CopyRecordUrl, [](Case &c) { c.kind = QStringLiteral("class"); }),
        Kind::Copy, "https://admin.example/abc/#/detail/class/42", shortCode);

    // A service whose address the build left empty.
    const auto noAdmin = [](Case &c) { c.admin.clear(); };
    const auto noPortals = [](Case &c) { c.portals.clear(); };
    // An empty admin base gives NotSetUp for every action that builds an admin address, with
    // nothing read.
    add("no admin: record page", with(Action::PersonRecord, noAdmin), Kind::NotSetUp, kNotSetUpAdmin, none);
    add("no admin: IAM record", with(Action::IamRecord, noAdmin), Kind::NotSetUp, kNotSetUpAdmin, none);
    add("no admin: impersonate", with(Action::Impersonate, noAdmin), Kind::NotSetUp, kNotSetUpAdmin, none);
    add("no admin: copy record URL", with(Action::CopyRecordUrl, noAdmin), Kind::NotSetUp, kNotSetUpAdmin, none);
    // Actions that do not use the admin site still run without it: the portal uses only its own
    // base.
    add("no admin: portal", with(Action::Portal, noAdmin), Kind::Open, "https://portals.example/jo@abc/the suffix",
        userThenShortCode);
    add("no admin: copy key", with(Action::CopyKey, noAdmin), Kind::Copy, "42", none);
    add("no admin: e-mail", with(Action::Email, noAdmin), Kind::Open, "mailto:jo@school.example", email);
    add("no portals: portal", with(Action::Portal, noPortals), Kind::NotSetUp, kNotSetUpPortals, none);
    add("no portals: record page", with(Action::PersonRecord, noPortals), Kind::Open, kAdminPage, shortCode);
    // The service is checked before the lookup.
    add("no admin, no user: impersonate",
        with(Action::Impersonate, [](Case &c) { c.admin.clear(); c.userName.reset(); }), Kind::NotSetUp,
        kNotSetUpAdmin, none);

    // A lookup that found nothing or failed.
    const auto noUser = [](Case &c) { c.userName.reset(); };
    const auto noEmail = [](Case &c) { c.email.reset(); };
    const QStringList userOnly{QStringLiteral("userName")};
    // A missing user name stops after that one read, so the short code is never read.
    add("no user: portal", with(Action::Portal, noUser), Kind::Told, "Error. User Email Not Found", userOnly);
    add("no user: impersonate", with(Action::Impersonate, noUser), Kind::Told, "Error. User Email Not Found",
        userOnly);
    // Email never asks for the user name, so a failed user lookup does not touch it.
    add("no user: e-mail", with(Action::Email, noUser), Kind::Open, "mailto:jo@school.example", email);
    add("no e-mail: e-mail", with(Action::Email, noEmail), Kind::Told, "Error. User Email Not Found", email);
    add("no e-mail: copy e-mail", with(Action::CopyEmail, noEmail), Kind::Told, "Error. User Email Not Found", email);
    add("no e-mail: portal", with(Action::Portal, noEmail), Kind::Open, "https://portals.example/jo@abc/the suffix",
        userThenShortCode);

    // An e-mail that is not one address starts no message, but can be copied.
    const auto twoAddresses = [](Case &c) { c.email = QStringLiteral("a@school.example, b@school.example"); };
    // Two addresses separated by a comma are refused for a new message and shown to the user, but
    // CopyEmail copies them as they are.
    add("two addresses: e-mail", with(Action::Email, twoAddresses), Kind::Told,
        "The e-mail address of this record is not a single address, so no message was started:\n"
        "a@school.example, b@school.example",
        email);
    add("two addresses: copy e-mail", with(Action::CopyEmail, twoAddresses), Kind::Copy,
        "a@school.example, b@school.example", email);
    // An empty e-mail passes the single-address check and opens a bare "mailto:".
    add("empty e-mail", with(Action::Email, [](Case &c) { c.email = QString(); }), Kind::Open, "mailto:", email);
}

void RecordActionsTest::run()
{
    QFETCH(Case, input);
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QStringList, reads);

    // Filled by the callbacks below, one name per call, and compared with the row's reads.
    QStringList read;
    RecordActions::Inputs in;
    in.key = input.key;
    in.kind = input.kind;
    in.adminBase = input.admin;
    in.portalsBase = input.portals;
    // Fixed so that portal rows can expect it at the end of the address.
    in.suffix = QStringLiteral("the suffix");
    in.shortCode = [&read] {
        read << QStringLiteral("shortCode");
        return QStringLiteral("abc");
    };
    // Captures the fetched Case by reference and returns its optional as given, so a reset value
    // reaches Run as "not found".
    in.userName = [&read, &input] {
        read << QStringLiteral("userName");
        return input.userName;
    };
    in.email = [&read, &input] {
        read << QStringLiteral("email");
        return input.email;
    };

    const RecordActions::Outcome outcome = RecordActions::Run(input.action, in);
    QCOMPARE(int(outcome.kind), kind);
    QCOMPARE(outcome.text, text);
    // The read log is compared last, after outcome.kind and outcome.text.
    QCOMPARE(read, reads);
}

QTEST_GUILESS_MAIN(RecordActionsTest)
#include "tst_recordactions.moc"
