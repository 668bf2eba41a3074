// The resource table, the page reader and the record mapping: plain functions
// over settings and reply bytes.
#include "core/errors/Exceptions.h"
#include "core/sync/JsonPage.h"
#include "core/sync/RecordMapping.h"
#include "core/sync/ResourceTable.h"

#include <QHash>
#include <QTest>

using Entries = QList<ResourceTable::Entry>;
using Settings = QHash<QString, QString>;
using Values = QList<std::optional<QString>>;
// Registers the list of optional texts with Qt's meta-type system, which QTest::addColumn<Values>
// needs before it can hold the list as a column of data rows.
Q_DECLARE_METATYPE(Values)

namespace {

// The class name and message of what the call throws; empty when it throws nothing.
template<typename F>
QString thrown(F &&call)
{
    // Only AppException and its subclasses are caught; any other exception leaves the test
    // function instead of turning into a message.
    try {
        call();
    } catch (const AppException &e) {
        return e.className() + ": " + e.message();
    }
    // A call that returns normally gives an empty string, which the data rows write as "" to mean
    // no error.
    return QString();
}

} // namespace

// Data-driven tests: each *_data slot fills a table of named rows, and the slot of the same name
// without the suffix runs once per row, reading columns with QFETCH or comparing against one with
// QTEST.
class RecordMappingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resourceTable_data();
    void resourceTable();
    void page_data();
    void page();
    void person_data();
    void person();
    void coursesAndClasses();
    void failures_data();
    void failures();
};

// Each row is the default settings with a few keys overlaid, and the entries Build must return in
// order: the three people resources, an alumni entry only when alumni_options is not "0", then
// courses and classes.
void RecordMappingTest::resourceTable_data()
{
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<Entries>("expected");

    // With alumni_options at "0" the alumni resource is left out, so these defaults give exactly
    // five entries.
    const QHash<QString, QString> defaults = {{"fac_staff_api_roles", "1,2"}, {"student_options", "2"},
                                              {"parent_options", "1"},        {"alumni_options", "0"},
                                              {"alumni_grad_year", ""}};
    // Expected lists are assembled from this fixed head and the tail below, so each row spells out
    // only what it adds between them.
    const Entries start = {{"facstaff", "facstaff.json?roles=1,2&count=1000"},
                           {"students", "students.json?option=2&count=1000"},
                           {"parents", "parents.json?option=1&count=1000"}};
    const Entries end = {{"courses", "courses.json?&count=1000"}, {"classes", "classes.json?&count=1000"}};
    // Copies the defaults and overlays the row's changes; QHash::insert replaces a key already
    // present, so a row's alumni_options wins over the default "0".
    const auto with = [&](QHash<QString, QString> changes) {
        QHash<QString, QString> s = defaults;
        s.insert(changes);
        return s;
    };

    QTest::newRow("defaults") << defaults << start + end;
    // The URL's option is one below the setting: alumni_options "2" gives option=1, and the
    // four-digit year comes first as graduation_year.
    QTest::newRow("alumni with a year")
        << with({{"alumni_options", "2"}, {"alumni_grad_year", "2021"}})
        << start + Entries{{"alumni", "alumni.json?graduation_year=2021&option=1&count=1000"}} + end;
    QTest::newRow("alumni without a year") << with({{"alumni_options", "1"}})
                                           << start + Entries{{"alumni", "alumni.json?option=0&count=1000"}} + end;
    // A year of two digits is left out of the URL, while the option still maps 3 to 2.
    QTest::newRow("alumni, year of two digits")
        << with({{"alumni_options", "3"}, {"alumni_grad_year", "21"}})
        << start + Entries{{"alumni", "alumni.json?option=2&count=1000"}} + end;
    // With alumni_options left at "0" the year has no effect and no alumni entry appears.
    QTest::newRow("no alumni, whatever the year") << with({{"alumni_grad_year", "2021"}}) << start + end;
    // The facstaff URL keeps a roles= parameter with nothing after it; entry 0 is facstaff because
    // the head lists it first.
    Entries emptyRoles = start + end;
    emptyRoles[0].relativeUrl = "facstaff.json?roles=&count=1000";
    QTest::newRow("empty roles") << with({{"fac_staff_api_roles", ""}}) << emptyRoles;
}

void RecordMappingTest::resourceTable()
{
    QFETCH(Settings, settings);
    // Build reads settings through the callback; QHash::value gives an empty string for a key the
    // row lacks, so every key gets an answer.
    QTEST(ResourceTable::Build([&](const QString &key) { return settings.value(key); }), "expected");
}

void RecordMappingTest::page_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("error"); // of Load, or of Element(0)

    // Empty, blank, "[]" and "{}" bodies all load as pages of zero records without an error.
    QTest::newRow("empty") << QByteArray() << 0 << "";
    QTest::newRow("blank") << QByteArray(" \r\n\t ") << 0 << "";
    QTest::newRow("empty array") << QByteArray("[]") << 0 << "";
    QTest::newRow("two records") << QByteArray(" [{\"a\":1},{\"a\":2}]") << 2 << "";
    QTest::newRow("empty object") << QByteArray("{}") << 0 << "";
    // Count is compared only if Load returns, so this row's 1 matters only when the object loads
    // and the error comes from reading Element(0).
    QTest::newRow("object with names") << QByteArray("{\"error\":\"Unauthorized\"}") << 1
                                       << "JSONException: The reply is an object where a list of records was expected.";
    // A body that starts with neither "{" nor "[" gets this fixed message.
    QTest::newRow("HTML") << QByteArray("<html><body>Bad Gateway</body></html>") << 0
                          << "JSONException: The reply is not JSON: it starts with neither \"{\" nor \"[\".";
    // The wording for a truncated body is not pinned: an error column holding just the class name
    // makes page() compare only the part before the first colon.
    QTest::newRow("cut short") << QByteArray("[{\"a\":") << 0 << "JSONException";
    // The byte-order mark is accepted only as the very first bytes; a blank before it leaves the
    // mark in place and the reply is refused as not JSON, as the last row shows.
    QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xEF\xBB\xBF[{\"a\":1},{\"a\":2}]") << 2 << "";
    QTest::newRow("byte-order mark, then blanks") << QByteArray("\xEF\xBB\xBF \r\n") << 0 << "";
    QTest::newRow("byte-order mark after a blank")
        << QByteArray(" \xEF\xBB\xBF[]") << 0
        << "JSONException: The reply is not JSON: it starts with neither \"{\" nor \"[\".";
}

void RecordMappingTest::page()
{
    QFETCH(QByteArray, body);
    QFETCH(int, count);
    QFETCH(QString, error);
    // A failing QCOMPARE inside the lambda records the failure and returns from the lambda alone,
    // so thrown then yields an empty string and the row is still marked failed.
    QString failure = thrown([&] {
        const JsonPage page = JsonPage::Load(body);
        QCOMPARE(page.Count(), count);
        // Reading the first element lets errors raised on access, not only on load, reach the
        // error column; pages with no records skip the read.
        if (count > 0)
            page.Element(0);
    });
    // Section 0 is the text before the first colon, the exception's class name.
    if (error == "JSONException")
        failure = failure.section(':', 0, 0);
    QCOMPARE(failure, error);
}

void RecordMappingTest::person_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("resource");
    QTest::addColumn<Values>("values"); // first, last, pk, email, username, role, grade, preferred, display
    QTest::addColumn<QString>("debugLine");

    // Four fields every person row shares; each row adds email_1 and either current_grade or roles
    // inside the same object, joined by person().
    const QByteArray base = R"("first_name":"Ann","last_name":"Lee","person_pk":"7","username":"alee")";
    const auto person = [&](const char *more) { return "{" + base + "," + more + "}"; };
    // Builds the nine expected columns around the shared names, key "7" and username; e-mail
    // defaults to empty and role to the students resource.
    const auto values = [](std::optional<QString> grade, QString preferred, QString display, QString email = "",
                           QString role = "students") {
        return Values{"Ann", "Lee", "7", email, "alee", role, grade, preferred, display};
    };

    // The debug line is the display text, a space, and the e-mail's length: 0 here, and 24 for the
    // 24-character address further down.
    QTest::newRow("grade") << person(R"("email_1":"","current_grade":"Grade 5")") << "students"
                           << values("Grade 5", "", "Ann Lee (Grade 5)") << "Ann Lee (Grade 5) 0";
    // A grade of "None", in either spelling, becomes "student" in the grade column, while the
    // display keeps the text as sent.
    QTest::newRow("grade None") << person(R"("email_1":"","current_grade":"None")") << "students"
                                << values("student", "", "Ann Lee (None)") << "Ann Lee (None) 0";
    QTest::newRow("grade none") << person(R"("email_1":"","current_grade":"none")") << "students"
                                << values("student", "", "Ann Lee (none)") << "Ann Lee (none) 0";
    // An empty and a null grade both give an empty grade column and empty parentheses in the
    // display.
    QTest::newRow("grade empty") << person(R"("email_1":"","current_grade":"")") << "students"
                                 << values("", "", "Ann Lee ()") << "Ann Lee () 0";
    QTest::newRow("grade null") << person(R"("email_1":"","current_grade":null)") << "students"
                                << values("", "", "Ann Lee ()") << "Ann Lee () 0";
    // Without current_grade the grade column is nullopt and the display uses the first role's
    // description; the one-character e-mail is not shown in the display.
    QTest::newRow("no grade: first role")
        << person(R"("email_1":"t","roles":[{"description":"Teacher"},{"description":"Coach"}])") << "facstaff"
        << values(std::nullopt, "", "Ann Lee (Teacher)", "t", "facstaff") << "Ann Lee (Teacher) 1";
    // The e-mail is one character written as a JSON surrogate pair; the debug line counts it as 1,
    // so the length is in code points, not the two UTF-16 units QString holds. The role column
    // takes the resource name.
    QTest::newRow("one character outside the basic plane")
        << person(R"("email_1":"\ud835\udc9c","current_grade":"K")") << "alumni"
        << values("K", "", "Ann Lee (K)", QString::fromUtf8("\xf0\x9d\x92\x9c"), "alumni") << "Ann Lee (K) 1";
    // At two characters the e-mail appears in parentheses after the name; in these rows e-mails of
    // zero or one character do not.
    QTest::newRow("two-character e-mail") << person(R"("email_1":"ab","current_grade":"K")") << "alumni"
                                          << values("K", "", "Ann Lee (ab) (K)", "ab", "alumni") << "Ann Lee (ab) (K) 2";
    // A preferred name fills column 7 and goes in double quotes between the first and last names.
    QTest::newRow("preferred name") << person(R"("email_1":"","current_grade":"K","preferred_name":"Annie")")
                                    << "students" << values("K", "Annie", "Ann \"Annie\" Lee (K)")
                                    << "Ann \"Annie\" Lee (K) 0";
    // A preferred_name key, even empty, is used instead of nick_name; nick_name counts only when
    // preferred_name is absent, as the next row shows.
    QTest::newRow("empty preferred name wins over nick name")
        << person(R"("email_1":"","current_grade":"K","preferred_name":"","nick_name":"Bob")") << "students"
        << values("K", "", "Ann Lee (K)") << "Ann Lee (K) 0";
    QTest::newRow("nick name") << person(R"("email_1":"","current_grade":"K","nick_name":"Bob")") << "students"
                               << values("K", "Bob", "Ann \"Bob\" Lee (K)") << "Ann \"Bob\" Lee (K) 0";
    // A null preferred name reads as an empty text, as the check in person() requires.
    QTest::newRow("null preferred name") << person(R"("email_1":"","current_grade":"K","preferred_name":null)")
                                         << "students" << values("K", "", "Ann Lee (K)") << "Ann Lee (K) 0";
    // Apostrophes and letters beyond ASCII pass through every column and the display unchanged;
    // the debug line ends in 24, the address's length.
    QTest::newRow("apostrophes and letters beyond ASCII")
        << QByteArray(R"({"first_name":"Siobhán","last_name":"O'Brien-Müller","person_pk":"9","username":"s'ob",)"
                      R"("email_1":"s.o'brien@school.example","current_grade":"Grade 11"})")
        << "students"
        << Values{"Siobhán", "O'Brien-Müller", "9", "s.o'brien@school.example", "s'ob", "students", "Grade 11", "",
                  "Siobhán O'Brien-Müller (s.o'brien@school.example) (Grade 11)"}
        << "Siobhán O'Brien-Müller (s.o'brien@school.example) (Grade 11) 24";
    // Numbers become their exact digits: the largest 64-bit value as the key, a negative username,
    // and a grade given as a number.
    QTest::newRow("numbers kept exactly")
        << QByteArray(R"({"first_name":"A","last_name":"B","person_pk":9223372036854775807,"username":-12,)"
                      R"("email_1":"","current_grade":12})")
        << "parents" << Values{"A", "B", "9223372036854775807", "", "-12", "parents", "12", "", "A B (12)"}
        << "A B (12) 0";
    // 2^53 + 1 is not representable as a double, so this row fails if the number passes through
    // one on its way to text.
    QTest::newRow("keys beyond 2^53 kept exactly")
        << QByteArray(R"({"first_name":"A","last_name":"B","person_pk":9007199254740993,"username":"u",)"
                      R"("email_1":"","current_grade":"K"})")
        << "parents" << Values{"A", "B", "9007199254740993", "", "u", "parents", "K", "", "A B (K)"} << "A B (K) 0";
    // One above the smallest 64-bit value still stays exact.
    QTest::newRow("smallest key but one")
        << QByteArray(R"({"first_name":"A","last_name":"B","person_pk":-9223372036854775807,"username":"u",)"
                      R"("email_1":"","current_grade":"K"})")
        << "parents" << Values{"A", "B", "-9223372036854775807", "", "u", "parents", "K", "", "A B (K)"}
        << "A B (K) 0";
}

void RecordMappingTest::person()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, resource);
    // Wraps the single record in brackets so it loads as a page, then maps element 0 under the
    // row's resource name.
    const RecordMapping::Row row = RecordMapping::Map(JsonPage::Load("[" + json + "]").Element(0), resource);
    // Every resource in these rows, alumni and parents included, maps to the People table.
    QCOMPARE(row.table, RecordMapping::Table::People);
    // QTEST compares with QString's ==, which treats a null and an empty text as equal, hence the
    // separate check on column 7, the preferred name, below.
    QTEST(row.values, "values");
    QTEST(RecordMapping::DebugLine(row), "debugLine");
    // An empty text stays an empty text, never null.
    QVERIFY(!row.values[7]->isNull());
}

void RecordMappingTest::coursesAndClasses()
{
    // One page holds a course and a class; the capital C in "Courses" still selects the course
    // mapping.
    const JsonPage page = JsonPage::Load(
        R"([{"course_id":"ENG-210","id":4711,"subject":"English","course_name":"Annotated Literature"},
            {"class_pk":"k-1","class_id":"ENG-210-2","course":"Annotated Literature","description":"Section 2",
             "school_level":"Upper School"}])");
    const RecordMapping::Row course = RecordMapping::Map(page.Element(0), "Courses");
    QCOMPARE(course.table, RecordMapping::Table::Courses);
    // A course maps to course_id, id as digits, subject and course_name, with the course name
    // repeated as the last column.
    QCOMPARE(course.values,
             (Values{"ENG-210", "4711", "English", "Annotated Literature", "Annotated Literature"}));
    const RecordMapping::Row klass = RecordMapping::Map(page.Element(1), "classes");
    QCOMPARE(klass.table, RecordMapping::Table::Classes);
    // A class maps to its five fields in order, with the description repeated as the last column.
    QCOMPARE(klass.values,
             (Values{"k-1", "ENG-210-2", "Annotated Literature", "Section 2", "Upper School", "Section 2"}));
}

void RecordMappingTest::failures_data()
{
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("error");

    QTest::newRow("person without user name")
        << QByteArray(R"({"first_name":"A","last_name":"B","person_pk":"1","email_1":"","current_grade":"K"})")
        << "students" << "KeyNotFoundException: Key: username";
    // Only last_name is present and the error names first_name, so the mapping stops at the first
    // field it misses in its own reading order.
    QTest::newRow("first missing field is named")
        << QByteArray(R"({"last_name":"B"})") << "students" << "KeyNotFoundException: Key: first_name";
    // A person with neither current_grade nor roles fails on roles.
    QTest::newRow("no grade and no roles")
        << QByteArray(R"({"first_name":"A","last_name":"B","person_pk":"1","email_1":"","username":"u"})")
        << "facstaff" << "KeyNotFoundException: Key: roles";
    QTest::newRow("role without description")
        << QByteArray(R"({"first_name":"A","last_name":"B","person_pk":"1","email_1":"","username":"u","roles":[{}]})")
        << "facstaff" << "KeyNotFoundException: Key: description";
    // An empty roles list is an OutOfBoundsException, while roles given as an object is a
    // JSONException.
    QTest::newRow("empty roles")
        << QByteArray(R"({"first_name":"A","last_name":"B","person_pk":"1","email_1":"","username":"u","roles":[]})")
        << "facstaff" << "OutOfBoundsException: The list of roles is empty.";
    QTest::newRow("roles as an object")
        << QByteArray(R"({"first_name":"A","last_name":"B","person_pk":"1","email_1":"","username":"u",)"
                      R"("roles":{"description":"x"}})")
        << "facstaff" << "JSONException: The roles are an object where a list was expected.";
    QTest::newRow("course without id") << QByteArray(R"({"course_id":"x","subject":"s","course_name":"n"})")
                                       << "courses" << "KeyNotFoundException: Key: id";
    // Keys the reader cannot hold exactly would make two records one.
    const QString tooLarge = "JSONException: The record's %1 is a whole number too large to be read exactly (about "
                             "%2), so two records could get the same key.";
    // Every field a student needs except the key, which each row appends.
    const QByteArray names = R"("first_name":"A","last_name":"B","email_1":"","username":"u","current_grade":"K")";
    // %1 is the field, %2 the number as the reader approximated it; this key and the next differ
    // only in the last digit yet print the same approximation, the collision the message warns of.
    QTest::newRow("person key beyond 64 bits")
        << "{" + names + R"(,"person_pk":12345678901234567890})" << "students"
        << tooLarge.arg("person_pk", "1.2345678901234567e+19");
    QTest::newRow("the next person key beyond 64 bits")
        << "{" + names + R"(,"person_pk":12345678901234567891})" << "students"
        << tooLarge.arg("person_pk", "1.2345678901234567e+19");
    // One below the smallest 64-bit value is refused too.
    QTest::newRow("person key below 64 bits")
        << "{" + names + R"(,"person_pk":-9223372036854775809})" << "students"
        << tooLarge.arg("person_pk", "-9.2233720368547758e+18");
    // An exponent is refused even for a course id, and the number is printed as the reader holds
    // it, 1e+20.
    QTest::newRow("course id with an exponent")
        << QByteArray(R"({"course_id":"x","id":1e20,"subject":"s","course_name":"n"})") << "courses"
        << tooLarge.arg("id", "1e+20");
    // A fraction on a class key is refused the same way, with the fraction dropped from the
    // printed value.
    QTest::newRow("class key with a fraction")
        << QByteArray(R"({"class_pk":-12345678901234567890.5,"class_id":"c","course":"n","description":"d",)"
                      R"("school_level":"s"})")
        << "classes" << tooLarge.arg("class_pk", "-1.2345678901234567e+19");
    // A record that is not an object is refused by its JSON kind; null gets its own exception
    // class.
    QTest::newRow("record is a text") << QByteArray(R"("x")") << "classes"
                                      << "JSONException: A record is a text where an object was expected.";
    QTest::newRow("record is null") << QByteArray("null") << "people"
                                    << "NilObjectException: A record is null where an object was expected.";
    QTest::newRow("record is a list") << QByteArray("[]") << "people"
                                      << "JSONException: A record is a list where an object was expected.";
}

void RecordMappingTest::failures()
{
    QFETCH(QByteArray, element);
    QFETCH(QString, resource);
    // Load runs outside thrown, so an error from it fails the row outright instead of reaching the
    // error column.
    const JsonPage page = JsonPage::Load("[" + element + "]");
    QTEST(thrown([&] { RecordMapping::Map(page.Element(0), resource); }), "error");
}

QTEST_GUILESS_MAIN(RecordMappingTest)
#include "tst_recordmapping.moc"
