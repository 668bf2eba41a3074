/*
 * Checks the database-backed directory search against a new database file per test. The areas
 * covered are how a person's result text is built, the order persons rank in for a typed text, the
 * cells each result row carries, typed text taken as a LIKE pattern and never as SQL, the kinds
 * each segment covers, and how a failing person query is reported while courses and classes still
 * list. Rows come in through DirectoryFixture; results are read through the texts helper or
 * DirectorySearch::Search itself. The last test runs the reported person statement by hand and
 * expects the same keys in the same order.
 */
#include "core/search/DirectorySearch.h"
#include "core/storage/Database.h"
#include "core/storage/LocalDatabase.h"
#include "support/DirectoryFixture.h"
#include "support/RecordingErrorSink.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using Person = DirectoryFixture::Person;

class DirectorySearchTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void personText_data();
    void personText();
    void persons_rankAsTheListOrdersThem();
    void persons_cellsCarryDetailKindAndKey();
    void typedText_isBoundNotPasted_data();
    void typedText_isBoundNotPasted();
    void segments_coverTheirKinds_data();
    void segments_coverTheirKinds();
    void personQueryFailure_isReportedOnceAndTheRestStillLists();
    void results_agreeWithTheReportedStatement();

private:
    // Runs one search with a new DirectorySearch on the current file and keeps only each row's
    // text, in the order returned; segment 0 (All) unless given.
    QStringList texts(const QString &typed, int segment = DirectorySearch::All);

    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
    RecordingErrorSink m_sink;
    // Counted up in init so each test creates a file of its own name, dir-1, dir-2 and so on, in
    // the one temporary directory.
    int m_file = 0;
};

// Each test starts from a new file that holds the schema and no rows, and from an empty sink, so
// neither rows nor reports carry over between tests.
void DirectorySearchTest::init()
{
    m_db = std::make_unique<Database>();
    m_db->create(m_dir.filePath(QString("dir-%1.sqlite").arg(++m_file)), QByteArray(64, 'd'));
    m_db->execute(LocalDatabase::SchemaScript());
    m_sink.reports.clear();
}

QStringList DirectorySearchTest::texts(const QString &typed, int segment)
{
    DirectorySearch search(m_db.get(), &m_sink);
    QStringList out;
    for (const ResultRow &row : search.Search(typed, segment))
        out.append(row.text);
    return out;
}

// The rows show the rules: the preferred name goes quoted between first and last, and the e-mail
// goes in parentheses only when it has two characters or more, counted as code points. "x" is
// dropped while "xy" is kept, and one astral character is dropped although it is two UTF-16 units.
void DirectorySearchTest::personText_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("preferred");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "Anna" << "Lee" << "" << "" << "Anna Lee";
    QTest::newRow("preferred name quoted") << "Anna" << "Lee" << "Annie" << "" << "Anna \"Annie\" Lee";
    QTest::newRow("with e-mail") << "Anna" << "Lee" << "" << "al@school.org" << "Anna Lee (al@school.org)";
    QTest::newRow("one-character e-mail") << "Anna" << "Lee" << "" << "x" << "Anna Lee";
    QTest::newRow("two-character e-mail") << "Anna" << "Lee" << "" << "xy" << "Anna Lee (xy)";
    // Characters are counted, not UTF-16 units.
    QTest::newRow("one character outside the basic plane") << "Anna" << "Lee" << "" << QString::fromUcs4(U"\U0001D4B6")
                                                           << "Anna Lee";
    QTest::newRow("two characters outside the basic plane")
        << "Anna" << "Lee" << "" << QString::fromUcs4(U"\U0001D4B6\U0001D4B7")
        << "Anna Lee (" + QString::fromUcs4(U"\U0001D4B6\U0001D4B7") + ")";
    QTest::newRow("one accented character") << "Anna" << "Lee" << "" << QString::fromUtf8("\u00e9") << "Anna Lee";
    QTest::newRow("letter and astral character") << "Anna" << "Lee" << "" << "a" + QString::fromUcs4(U"\U0001D4B6")
                                                 << "Anna Lee (a" + QString::fromUcs4(U"\U0001D4B6") + ")";
    QTest::newRow("everything") << "Robert" << "O'Brien" << "Bob" << "rob@x.org" << "Robert \"Bob\" O'Brien (rob@x.org)";
    // The blank between first and last stays when the first name is empty, so the text starts with
    // a space.
    QTest::newRow("no first name") << "" << "Lee" << "" << "" << " Lee";
}

void DirectorySearchTest::personText()
{
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, preferred);
    QFETCH(QString, email);
    QFETCH(QString, text);
    QCOMPARE(DirectorySearch::PersonText(first, last, preferred, email), text);
}

void DirectorySearchTest::persons_rankAsTheListOrdersThem()
{
    // Typed "lee": rows without a rank key come first, then exact last names,
    // then last names containing it, then display strings containing it. Within
    // a rank the key holds the last name, compared byte by byte ("LEE" before
    // "Lee"); ties go by first name.
    DirectoryFixture::addPerson(*m_db, {.first = "Carl", .last = "Leeds", .key = "c"});
    DirectoryFixture::addPerson(*m_db, {.first = "Bob", .last = "LEE", .key = "b"});
    DirectoryFixture::addPerson(*m_db, {.first = "Ashlee", .last = "Smith", .key = "s", .display = "Smith, Ashlee"});
    DirectoryFixture::addPerson(*m_db, {.first = "Kathleen", .last = "Jones", .key = "k", .display = ""});
    DirectoryFixture::addPerson(*m_db, {.first = "Anna", .last = "Lee", .key = "a"});
    DirectoryFixture::addPerson(*m_db, {.first = "Colleen", .last = "Adams", .key = "n", .display = ""});
    DirectoryFixture::addPerson(*m_db, {.first = "Zed", .last = "Zulu", .key = "z"});

    // Colleen Adams and Kathleen Jones match only through "first last" and have empty display
    // strings, so the CASE gives NULL, which sorts first, and their first names order them. Bob
    // LEE and Anna Lee get 1LEE and 1Lee, Carl Leeds gets 2Leeds, and Ashlee Smith gets 3Smith
    // from her display string. Zed Zulu is not found.
    QCOMPARE(texts("lee"), QStringList({"Colleen Adams", "Kathleen Jones", "Bob LEE", "Anna Lee", "Carl Leeds",
                                        "Ashlee Smith"}));
    // The "Last, First" form is found; as no rank key holds it, it comes first.
    QCOMPARE(texts("Lee, Anna"), QStringList({"Anna Lee"}));
    // Blanks are part of the text: "Lee " is in "Ashlee Smith", in no name form
    // of Anna Lee.
    QCOMPARE(texts("Lee "), QStringList({"Ashlee Smith"}));
    // A text in no row gives an empty list.
    QCOMPARE(texts("zzq"), QStringList());
}

void DirectorySearchTest::persons_cellsCarryDetailKindAndKey()
{
    DirectoryFixture::addPerson(*m_db, {.first = "Ann", .last = "Gray", .preferred = "Annie", .email = "ag@x.org",
                                        .grade = "Grade 5", .role = "students", .key = "1001"});
    DirectoryFixture::addPerson(*m_db, {.first = "Ann", .last = "Ho", .email = "h", .role = "parents", .key = "1002"});
    DirectoryFixture::addCourse(*m_db, "c-1", "MATH-101", "Ann's Algebra");
    DirectoryFixture::addClass(*m_db, "k-1", "Algebra, section 2", "Annual Review");

    DirectorySearch search(m_db.get(), &m_sink);
    const QList<ResultRow> rows = search.Search("Ann", DirectorySearch::All);
    // A person's second cell is the e-mail even when it is too short for the text (Ann Ho's "h").
    // The third cell is the grade when there is one and the role otherwise. Courses give their
    // code and "course", classes their other name and "class", each with its key last.
    const QList<ResultRow> expected = {
        {"Ann \"Annie\" Gray (ag@x.org)", "ag@x.org", "Grade 5", "1001"},
        {"Ann Ho", "h", "parents", "1002"},
        {"Ann's Algebra", "MATH-101", "course", "c-1"},
        {"Annual Review", "Algebra, section 2", "class", "k-1"},
    };
    QCOMPARE(rows, expected);
}

void DirectorySearchTest::typedText_isBoundNotPasted_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("found");
    // The quote is matched as a character, and case is ignored: "o'b" is in both O'Brien texts.
    QTest::newRow("apostrophe") << "o'b" << QStringList({"Robert O'Brien", "O'Brien Course"});
    // The SQL text finds nothing; at the end the people table still holds its three rows.
    QTest::newRow("statement") << "'; DROP TABLE people; --" << QStringList();
    // "_" needs one character, so every row is found except the course whose name is empty.
    QTest::newRow("underscore is any one character")
        << "_" << QStringList({"Pat Lo", "Robert O'Brien", "Sue Tan", "100% Fun", "O'Brien Course", "Ten_Percent"});
    // "o%n" needs an "o" with an "n" somewhere after it; "Pat Lo" has no "n" after its "o".
    QTest::newRow("percent is any run") << "o%n" << QStringList({"Robert O'Brien", "O'Brien Course"});
    QTest::newRow("underscore inside") << "T_n" << QStringList({"Sue Tan", "Ten_Percent"});
}

void DirectorySearchTest::typedText_isBoundNotPasted()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, found);
    DirectoryFixture::addPerson(*m_db, {.first = "Robert", .last = "O'Brien", .key = "1"});
    DirectoryFixture::addPerson(*m_db, {.first = "Sue", .last = "Tan", .key = "2"});
    DirectoryFixture::addPerson(*m_db, {.first = "Pat", .last = "Lo", .key = "3"});
    DirectoryFixture::addCourse(*m_db, "c1", "FUN", "100% Fun");
    DirectoryFixture::addCourse(*m_db, "c2", "OB", "O'Brien Course");
    DirectoryFixture::addCourse(*m_db, "c3", "EMPTY", "");
    DirectoryFixture::addClass(*m_db, "k1", "", "Ten_Percent");

    QStringList got = texts(typed);
    // Persons come in rank order; compare the persons and the rest as sets.
    std::sort(got.begin(), got.end());
    std::sort(found.begin(), found.end());
    QCOMPARE(got, found);
    QCOMPARE(m_sink.reports.size(), 0);
    // The typed statement was only matched against names, never run: all three persons remain.
    QCOMPARE(m_db->scalar("SELECT count(*) FROM people"), QString("3"));
}

void DirectorySearchTest::segments_coverTheirKinds_data()
{
    QTest::addColumn<int>("segment");
    QTest::addColumn<QStringList>("found");
    // Segments 0 to 6 are All, the four person roles, courses and classes. Under All the persons
    // follow their last names (Faculty, Old, Parent, Student), not their first names or the order
    // they were added.
    QTest::newRow("All") << 0
                         << QStringList({"Al Faculty", "Alumna Old", "Al Parent", "Al Student", "Algebra", "Algebra 2"});
    QTest::newRow("Fac/Staff") << 1 << QStringList({"Al Faculty"});
    QTest::newRow("Students") << 2 << QStringList({"Al Student"});
    QTest::newRow("Parents") << 3 << QStringList({"Al Parent"});
    QTest::newRow("Alumni") << 4 << QStringList({"Alumna Old"});
    QTest::newRow("Courses") << 5 << QStringList({"Algebra"});
    QTest::newRow("Classes") << 6 << QStringList({"Algebra 2"});
}

void DirectorySearchTest::segments_coverTheirKinds()
{
    QFETCH(int, segment);
    QFETCH(QStringList, found);
    DirectoryFixture::addClass(*m_db, "k1", "", "Algebra 2");
    DirectoryFixture::addCourse(*m_db, "c1", "ALG", "Algebra");
    DirectoryFixture::addPerson(*m_db, {.first = "Alumna", .last = "Old", .role = "alumni", .key = "4"});
    DirectoryFixture::addPerson(*m_db, {.first = "Al", .last = "Student", .role = "students", .key = "2"});
    DirectoryFixture::addPerson(*m_db, {.first = "Al", .last = "Parent", .role = "parents", .key = "3"});
    DirectoryFixture::addPerson(*m_db, {.first = "Al", .last = "Faculty", .role = "facstaff", .key = "1"});
    // With "All" persons, courses and classes come as three groups in that order.
    QCOMPARE(texts("al", segment), found);
}

void DirectorySearchTest::personQueryFailure_isReportedOnceAndTheRestStillLists()
{
    DirectoryFixture::addCourse(*m_db, "c1", "ALG", "Algebra");
    DirectoryFixture::addClass(*m_db, "k1", "", "Algebra 2");
    // Only the person statement can fail now; the course and class searches still run.
    m_db->execute("DROP TABLE people;");

    QCOMPARE(texts("alg"), QStringList({"Algebra", "Algebra 2"}));
    QCOMPARE(m_sink.reports.size(), 1);
    QCOMPARE(m_sink.reports[0].kind, QString("DatabaseException"));
    QCOMPARE(m_sink.reports[0].place, QString("Window1.SearchChanged"));
    // The report holds the person statement exactly as prepared, spacing included, with every
    // placeholder unfilled.
    QCOMPARE(m_sink.reports[0].detail,
             QString("SELECT *FROM people WHERE ( first_name || ' ' || last_name LIKE? OR preferred_name || ' ' || "
                     "last_name LIKE? OR  last_name || ', ' || first_name LIKE? OR  last_name || ', ' || "
                     "preferred_name LIKE? OR display_string LIKE? )ORDER BY (CASE WHEN LOWER(last_name) = LOWER(?) "
                     "THEN 1 || last_name WHEN last_name LIKE ? THEN 2 || last_name WHEN display_string LIKE ? THEN 3 "
                     "|| last_name END), first_name"));
    QVERIFY(m_sink.reports[0].hasException);

    m_sink.reports.clear();
    // Each search that meets the failure reports again, here with the Students role condition.
    texts("alg", DirectorySearch::Students);
    QVERIFY(m_sink.reports[0].detail.contains("LIKE? )  AND role='students'ORDER BY") == false);
    // With a role segment the role condition follows the closing parenthesis after one blank, and
    // comes before ORDER BY.
    QVERIFY(m_sink.reports[0].detail.contains("LIKE? ) AND role='students'ORDER BY"));
}

void DirectorySearchTest::results_agreeWithTheReportedStatement()
{
    // The statements the search runs fetch fewer columns than the reported ones;
    // both must give the same persons in the same order.
    const QStringList firsts = {"Ann", "Anna", "Bob", "Lee", "Marie", "Ángel", "O'Neil", "Kim"};
    const QStringList lasts = {"Lee", "Leeds", "Smith", "Ann", "Annan", "McLee", "Zhou", "Brown"};
    QRandomGenerator random(42);
    // One transaction around the 400 inserts, so they are written in one commit rather than 400.
    m_db->execute("BEGIN");
    for (int i = 0; i < 400; ++i) {
        Person p;
        p.first = firsts[random.bounded(int(firsts.size()))];
        p.last = lasts[random.bounded(int(lasts.size()))];
        p.preferred = random.bounded(4) == 0 ? firsts[random.bounded(int(firsts.size()))] : QString();
        p.role = QStringList({"facstaff", "students", "parents", "alumni"})[random.bounded(4)];
        p.key = QString::number(i);
        // One row in five gets an empty display string, and the rest keep a null QString, so both
        // kinds are mixed.
        p.display = random.bounded(5) == 0 ? QString("") : QString();
        DirectoryFixture::addPerson(*m_db, p);
    }
    m_db->execute("COMMIT");

    DirectorySearch search(m_db.get(), &m_sink);
    // Typed texts include wildcards, a quote and the "Last, First" form; segments 0 to 4 are the
    // ones that list persons.
    for (const char *typed : {"a", "lee", "Ann", "an", "%", "_e", "Lee, Ann", "o'n"}) {
        for (int segment = 0; segment <= 4; ++segment) {
            Statement reference = m_db->prepare(DirectorySearch::PersonStatementText(segment));
            const QString pattern = "%" + QString(typed) + "%";
            // Placeholders 1 to 5, 7 and 8 are LIKE patterns and take the text wrapped in "%".
            // Placeholder 6 is the LOWER(last_name) equality and takes the text bare: for "lee",
            // ?6 is "lee" and the others are "%lee%".
            for (int i = 1; i <= 8; ++i)
                reference.bindText(i, i == 6 ? QString(typed) : pattern);
            QStringList expected;
            // Rows are compared by person_pk, the value a person's ResultRow carries as its key.
            const int key = reference.columnIndex("person_pk");
            while (reference.step())
                expected.append(reference.text(key));
            QStringList got;
            for (const ResultRow &row : search.Search(typed, segment))
                got.append(row.key);
            QVERIFY2(got == expected, qPrintable(QString("typed %1, segment %2").arg(typed).arg(segment)));
        }
    }
}

QTEST_GUILESS_MAIN(DirectorySearchTest)
#include "tst_directorysearch.moc"
