/*
 * Builds the data for comparing the directory index with the SQL search, and runs that comparison.
 * write replaces the people, courses and classes tables. hostileDirectory draws rows from pools of
 * NULLs, empty strings, case and accent variants, wildcard characters and embedded NULs, using a
 * seeded generator, so one seed always gives the same directory. typedTexts and wildcardTexts draw
 * search texts from that directory's names. initTest must run first in each test, giving a new
 * database file with the schema. compareWithSql writes the directory, loads a DirectoryIndex and
 * checks every answerable text in every segment; on a mismatch it fails with the smallest
 * directory it can find.
 */
#include "DirectoryIndexFixture.h"

#include "EngineTexts.h"

#include "core/search/DirectorySearch.h"
#include "core/storage/LocalDatabase.h"

#include <QRandomGenerator>
#include <QTest>

namespace DirectoryIndexTesting {
namespace {

// nullopt is written as SQL NULL and any string as text, so NULL and "" stay distinct in the
// tables.
void bind(Statement &s, int i, const Text &value)
{
    if (value)
        s.bindText(i, *value);
    else
        s.bindNull(i);
}

// Renders a value for a failure message: NULL without quotes, text in quotes with each embedded
// NUL shown as \0.
QString show(const Text &t)
{
    if (!t)
        return "NULL";
    QString s = *t;
    s.replace(QChar(0), "\\0");
    return '"' + s + '"';
}

} // namespace

using namespace EngineTexts;

// Multiplier for the ids of people after insertion; the default 1 leaves them as inserted.
int s_keyStep = 1;

void write(Database &db, const Directory &d)
{
    // One transaction that first empties all three tables, so each call replaces the whole
    // directory; the shrinking in compareWithSql relies on this.
    db.execute("BEGIN; DELETE FROM people; DELETE FROM courses; DELETE FROM classes;");
    Statement person =
        db.prepare("INSERT INTO people (first_name, last_name, preferred_name, email_1, current_grade, role, person_pk, "
                   "display_string, id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    for (const PersonRow &p : d.people) {
        int i = 0;
        // Binds placeholders 1 to 8 in the column order of the INSERT; the id goes to 9.
        for (const Text *t : {&p.first, &p.last, &p.preferred, &p.email, &p.grade, &p.role, &p.key, &p.display})
            bind(person, ++i, *t);
        // A missing id is bound as NULL, leaving the table to choose one as PersonRow describes.
        if (p.id)
            person.bindInt64(9, *p.id);
        else
            person.bindNull(9);
        person.execute();
        // Reset so the prepared statement can run again with the next row's values.
        person.reset();
    }
    // Spreads the ids afterwards: with a step of 3, rows inserted as 1, 2, 3 end up as 3, 6, 9.
    if (s_keyStep > 1)
        db.execute(QString("UPDATE people SET id = id * %1;").arg(s_keyStep));
    Statement course =
        db.prepare("INSERT INTO courses (display_string, course_id, internal_course_id) VALUES (?1, ?2, ?3)");
    Statement klass = db.prepare("INSERT INTO classes (display_string, description, class_pk) VALUES (?1, ?2, ?3)");
    // One loop fills both tables, binding each TableRow as display, detail and key.
    for (auto [statement, rows] : {std::pair{&course, &d.courses}, std::pair{&klass, &d.classes}}) {
        for (const TableRow &r : *rows) {
            bind(*statement, 1, r.display);
            bind(*statement, 2, r.detail);
            bind(*statement, 3, r.key);
            statement->execute();
            statement->reset();
        }
    }
    db.execute("COMMIT;");
}

Directory hostileDirectory(quint32 seed, int persons, int others)
{
    QRandomGenerator random(seed);
    // Picks one pool entry with equal chance. Repeats in a pool, like the extra nullopts among the
    // preferred names, make that value more likely.
    const auto from = [&random](const QList<Text> &pool) { return pool[random.bounded(int(pool.size()))]; };
    const QList<Text> firsts = {std::nullopt, "", "Anna", "ANNA", "anna", "Ann", "Ángel", "ángel", "O'Neil", "Zoë",
                                "Søren", "İlker", "ılık", "Straße", "100%", "a_b", "back\\slash", "Lee", "Mary Ann",
                                " Ann", "Ann ", QString(QChar(0x212A)) + "elvin", QString("Ann") + QChar(0) + "e",
                                "Σοφία", "Bob", "bob", "Kim", "ÀNNA", "Ānna"};
    const QList<Text> lasts = {std::nullopt, "", "Lee", "LEE", "lee", "Leeds", "O'Brien", "o'brien", "Smith", "Ann",
                               "Annan", "McLee", "Müller", "MÜLLER", "ÀLee", "Lée", "Nguyen", "de la Cruz",
                               QString("Le") + QChar(0) + "e", "100%", "_", "Zhou", "Kim", "an", "AN"};
    const QList<Text> preferreds = {std::nullopt, std::nullopt, std::nullopt, "", "", "Annie", "ANNIE", "Bo", "Lee",
                                    "Zoë", "an"};
    const QList<Text> emails = {std::nullopt, "", "x", "xy", "ann@x.org", "LEE@X.ORG"};
    const QList<Text> grades = {std::nullopt, "", "", "Grade 5", "Grade 10", "K", "PK", "student", "None", "Nursery"};
    const QList<Text> roles = {"facstaff", "students", "parents", "alumni", "Facstaff", "", std::nullopt, "students "};
    const QList<Text> displays = {"Annual Art", "annual art", "ANNUAL ART", "", std::nullopt, "Lee's Latin", "100% Fun",
                                  "Ten_Percent", "Éclair", "éclair", "a\\b", "Zoë's Zoology", "Ann", "Ann",
                                  QString("Art") + QChar(0) + "Ann"};

    Directory d;
    for (int i = 0; i < persons; ++i) {
        // After the first row, about one draw in eight copies an earlier person whole under the
        // new key "t<i>", giving rows that tie on every name.
        if (i > 0 && random.bounded(8) == 0) {
            // A full tie with an earlier row: the same names under another key.
            PersonRow twin = d.people[random.bounded(int(d.people.size()))];
            twin.key = QString("t%1").arg(i);
            d.people.append(twin);
            continue;
        }
        PersonRow p;
        p.first = from(firsts);
        p.last = from(lasts);
        p.preferred = from(preferreds);
        p.email = from(emails);
        p.grade = from(grades);
        p.role = from(roles);
        // About one key in twenty is "dup", so keys repeat across persons.
        p.key = random.bounded(20) == 0 ? Text("dup") : Text(QString("p%1").arg(i));
        // Display is NULL for one draw in five and a pool entry for one in five. The rest get
        // "last, first", with "?" for a NULL part.
        switch (random.bounded(5)) {
        case 0:
            p.display = std::nullopt;
            break;
        case 1:
            p.display = from(displays);
            break;
        default:
            p.display = p.last.value_or("?") + ", " + p.first.value_or("?");
        }
        d.people.append(p);
    }
    for (int i = 0; i < others; ++i) {
        d.courses.append({from(displays), from(emails), QString("c%1").arg(i)});
        // A course's detail comes from the e-mail pool; about one class in nine gets a NULL key.
        d.classes.append({from(displays), from(displays), random.bounded(9) == 0 ? Text() : QString("k%1").arg(i)});
    }
    return d;
}

// About a third of the draws are a short random text, sometimes with "%", "_", "'" or a blank put
// in. The rest take one name field of a random person, flip some letter case and add each growing
// piece from a random start. From "Annan" at start 2 with length 3, that adds "n", "na" and "nan".
// A whole run is added at once, so the list can end up longer than wanted.
QStringList typedTexts(const Directory &d, quint32 seed, int wanted)
{
    QRandomGenerator random(seed);
    QStringList texts;
    while (texts.size() < wanted) {
        if (random.bounded(3) == 0) {
            QString s = randomText(random, 1, 3);
            if (random.bounded(6) == 0)
                s.insert(random.bounded(int(s.size()) + 1), QStringList({"%", "_", "'", " "})[random.bounded(4)]);
            texts.append(s);
            continue;
        }
        const PersonRow &p = d.people[random.bounded(int(d.people.size()))];
        QString source = QStringList({p.first.value_or("x"), p.last.value_or("y"), p.display.value_or("z"),
                                      p.last.value_or("") + ", " + p.first.value_or("")})[random.bounded(4)];
        source = flipSomeCase(random, source);
        // An empty source gives no start position to draw, so it is skipped.
        if (source.isEmpty())
            continue;
        const int start = random.bounded(int(source.size()));
        const int length = 1 + random.bounded(6);
        for (int n = 1; n <= length && start + n <= source.size(); ++n)
            texts.append(source.mid(start, n));
    }
    return texts;
}

// Each text is a piece of up to six characters of a name, changed once or twice. A change inserts
// "%", inserts "_" or turns one character into "_".
QStringList wildcardTexts(const Directory &d, quint32 seed, int wanted)
{
    QRandomGenerator random(seed);
    QStringList texts;
    while (texts.size() < wanted) {
        const PersonRow &p = d.people[random.bounded(int(d.people.size()))];
        QString source = QStringList({p.first.value_or("x"), p.last.value_or("y"), p.display.value_or("z"),
                                      p.last.value_or("") + ", " + p.first.value_or("")})[random.bounded(4)];
        source = flipSomeCase(random, source);
        if (source.isEmpty())
            continue;
        const int start = random.bounded(int(source.size()));
        QString text = source.mid(start, 1 + random.bounded(6));
        for (int changes = 1 + random.bounded(2); changes > 0; --changes) {
            const int at = random.bounded(int(text.size()) + 1);
            switch (random.bounded(3)) {
            case 0:
                text.insert(at, "%");
                break;
            case 1:
                // The position may be just past the end, where there is no character to replace,
                // so that draw changes nothing.
                if (at < text.size())
                    text[at] = '_';
                break;
            default:
                text.insert(at, "_");
            }
        }
        texts.append(text);
    }
    return texts;
}

} // namespace DirectoryIndexTesting

using namespace DirectoryIndexTesting;

// Each test gets its own numbered file in the temporary directory. The sink is cleared so the last
// check of compareWithSql counts only this test's reports.
void DirectoryIndexFixture::initTest()
{
    m_db = std::make_unique<Database>();
    m_db->create(m_dir.filePath(QString("index-%1.sqlite").arg(++m_file)), QByteArray(64, 'e'));
    m_db->execute(LocalDatabase::SchemaScript());
    m_sink.reports.clear();
}

// Runs the SQL search and the index on the same text and segment. The index's hits are turned into
// rows in the order persons, courses, classes. Equal lists give nullopt; otherwise the result
// describes the first position where they differ.
std::optional<QString> DirectoryIndexFixture::difference(const DirectoryIndex &index, const QString &text, int segment)
{
    DirectorySearch sql(m_db.get(), &m_sink);
    const QList<ResultRow> expected = sql.Search(text, segment);
    const DirectoryIndex::Hits hits = index.Search(text, segment);
    QList<ResultRow> got;
    for (quint32 row : hits.persons)
        got.append(index.Row(DirectoryIndex::People, row));
    for (quint32 row : hits.courses)
        got.append(index.Row(DirectoryIndex::Courses, row));
    for (quint32 row : hits.classes)
        got.append(index.Row(DirectoryIndex::Classes, row));
    if (got == expected)
        return std::nullopt;
    qsizetype at = 0;
    // Stops at the first unequal row, or at the end of the shorter list; there describe shows
    // "(end)" for the list that ran out.
    while (at < got.size() && at < expected.size() && got[at] == expected[at])
        ++at;
    const auto describe = [](const QList<ResultRow> &rows, qsizetype i) {
        return i < rows.size() ? QString("%1 [%2, %3]").arg(rows[i].text, rows[i].kind, rows[i].key)
                               : QString("(end)");
    };
    return QString("typed \"%1\", segment %2: %3 rows from the SQL, %4 from the index; row %5: SQL %6, index %7")
        .arg(text)
        .arg(segment)
        .arg(expected.size())
        .arg(got.size())
        .arg(at)
        .arg(describe(expected, at), describe(got, at));
}

void DirectoryIndexFixture::compareWithSql(Directory d, const QStringList &texts)
{
    write(*m_db, d);
    auto index = DirectoryIndex::Load(*m_db);
    QVERIFY(index);
    int answered = 0;
    for (const QString &text : texts) {
        // Texts the index does not answer are skipped and not counted.
        if (!DirectoryIndex::Answers(text))
            continue;
        ++answered;
        for (int segment = 0; segment < DirectorySearch::SegmentCount; ++segment) {
            std::optional<QString> diff = difference(*index, text, segment);
            if (!diff)
                continue;
            // Smallest directory that still shows the difference: drop rows one
            // at a time while it stays.
            for (bool shrunk = true; shrunk;) {
                shrunk = false;
                for (auto *list : {&d.classes, &d.courses}) {
                    // Walking backward means removing row i leaves the rows still to visit where
                    // they were, even after d is replaced.
                    for (qsizetype i = list->size() - 1; i >= 0; --i) {
                        Directory smaller = d;
                        (list == &d.classes ? smaller.classes : smaller.courses).removeAt(i);
                        write(*m_db, smaller);
                        // Each candidate is written and loaded again. A row stays removed only if
                        // some difference remains; that difference may differ from the first.
                        if (auto smallerDiff = difference(*DirectoryIndex::Load(*m_db), text, segment)) {
                            d = smaller;
                            diff = smallerDiff;
                            shrunk = true;
                        }
                    }
                }
                for (qsizetype i = d.people.size() - 1; i >= 0; --i) {
                    Directory smaller = d;
                    smaller.people.removeAt(i);
                    write(*m_db, smaller);
                    if (auto smallerDiff = difference(*DirectoryIndex::Load(*m_db), text, segment)) {
                        d = smaller;
                        diff = smallerDiff;
                        shrunk = true;
                    }
                }
            }
            QString rows;
            for (const PersonRow &p : d.people) {
                rows += QString("\n  person first %1 last %2 preferred %3 display %4 role %5 grade %6 key %7 id %8")
                            .arg(show(p.first), show(p.last), show(p.preferred), show(p.display), show(p.role),
                                 show(p.grade), show(p.key), p.id ? QString::number(*p.id) : QString("auto"));
            }
            for (const TableRow &r : d.courses)
                rows += QString("\n  course display %1 key %2").arg(show(r.display), show(r.key));
            for (const TableRow &r : d.classes)
                rows += QString("\n  class display %1 key %2").arg(show(r.display), show(r.key));
            // The first difference ends the test, listing the shrunk directory in the order its
            // rows were written.
            QFAIL(qPrintable(*diff + "\nwith the rows (in table order):" + rows));
        }
    }
    // With 2000 or more texts, at least 2000 must be answered, so a run where Answers turns down
    // most texts cannot pass on almost no checks.
    QVERIFY2(answered >= 2000 || texts.size() < 2000, qPrintable(QString::number(answered)));
    // The SQL search must not have reported any error during the whole run.
    QCOMPARE(m_sink.reports.size(), 0);
}
