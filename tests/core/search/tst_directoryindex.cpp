// The directory index against the engine: whole searches against the SQL search
// on a hostile directory, wildcards and texts as long as the engine takes
// included. An engine that sorts ties differently fails here. (Its LIKE and
// LOWER alone: tst_likepattern.)
#include "EngineTexts.h"

#include "core/errors/Exceptions.h"
#include "core/search/DirectoryIndex.h"
#include "core/search/DirectorySearch.h"
#include "core/storage/Database.h"
#include "core/storage/LocalDatabase.h"
#include "support/FailingVfs.h"
#include "support/RecordingErrorSink.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

namespace {

using namespace EngineTexts;

using Text = std::optional<QString>; // nullopt: NULL

struct PersonRow
{
    Text first, last, preferred, email, grade, role, key, display;
};

struct TableRow
{
    Text display, detail, key;
};

struct Directory
{
    QList<PersonRow> people;
    QList<TableRow> courses;
    QList<TableRow> classes;
};

void bind(Statement &s, int i, const Text &value)
{
    if (value)
        s.bindText(i, *value);
    else
        s.bindNull(i);
}

// Keys of persons are spread this far apart (1: as inserted).
int s_keyStep = 1;

void write(Database &db, const Directory &d)
{
    db.execute("BEGIN; DELETE FROM people; DELETE FROM courses; DELETE FROM classes;");
    Statement person = db.prepare("INSERT INTO people (first_name, last_name, preferred_name, email_1, current_grade, "
                                  "role, person_pk, display_string) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    for (const PersonRow &p : d.people) {
        int i = 0;
        for (const Text *t : {&p.first, &p.last, &p.preferred, &p.email, &p.grade, &p.role, &p.key, &p.display})
            bind(person, ++i, *t);
        person.execute();
        person.reset();
    }
    if (s_keyStep > 1)
        db.execute(QString("UPDATE people SET id = id * %1;").arg(s_keyStep));
    Statement course =
        db.prepare("INSERT INTO courses (display_string, course_id, internal_course_id) VALUES (?1, ?2, ?3)");
    Statement klass = db.prepare("INSERT INTO classes (display_string, description, class_pk) VALUES (?1, ?2, ?3)");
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

QString show(const Text &t)
{
    if (!t)
        return "NULL";
    QString s = *t;
    s.replace(QChar(0), "\\0");
    return '"' + s + '"';
}

Directory hostileDirectory(quint32 seed, int persons, int others)
{
    QRandomGenerator random(seed);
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
        p.key = random.bounded(20) == 0 ? Text("dup") : Text(QString("p%1").arg(i));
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
        d.classes.append({from(displays), from(displays), random.bounded(9) == 0 ? Text() : QString("k%1").arg(i)});
    }
    return d;
}

// Texts as a user types them: runs of extensions of pieces of stored names, and
// short texts of odd characters.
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
        if (source.isEmpty())
            continue;
        const int start = random.bounded(int(source.size()));
        const int length = 1 + random.bounded(6);
        for (int n = 1; n <= length && start + n <= source.size(); ++n)
            texts.append(source.mid(start, n));
    }
    return texts;
}

// Texts as a user types them with wildcards: pieces of stored names with some
// characters made "_" and "%" put between others.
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

} // namespace

class DirectoryIndexTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void search_equalsTheSql();
    void search_equalsTheSql_whenTheSortSpillsToFiles();
    void search_equalsTheSql_forLongTexts();
    void search_equalsTheSql_inManyRanges();
    void search_equalsTheSql_whenReadInKeyRanges();
    void search_equalsTheSql_whenTheRangeReadersFail();
    void load_refusesTextThatIsNotUtf8();

private:
    // Compares the index with the SQL for every text and segment; on the first
    // difference reports the smallest directory that still shows it.
    void compareWithSql(Directory d, const QStringList &texts);
    std::optional<QString> difference(const DirectoryIndex &index, const QString &text, int segment);

    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
    RecordingErrorSink m_sink;
    int m_file = 0;
};

void DirectoryIndexTest::init()
{
    m_db = std::make_unique<Database>();
    m_db->create(m_dir.filePath(QString("index-%1.sqlite").arg(++m_file)), QByteArray(64, 'e'));
    m_db->execute(LocalDatabase::SchemaScript());
    m_sink.reports.clear();
}

std::optional<QString> DirectoryIndexTest::difference(const DirectoryIndex &index, const QString &text, int segment)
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

void DirectoryIndexTest::compareWithSql(Directory d, const QStringList &texts)
{
    write(*m_db, d);
    auto index = DirectoryIndex::Load(*m_db);
    QVERIFY(index);
    int answered = 0;
    for (const QString &text : texts) {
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
                    for (qsizetype i = list->size() - 1; i >= 0; --i) {
                        Directory smaller = d;
                        (list == &d.classes ? smaller.classes : smaller.courses).removeAt(i);
                        write(*m_db, smaller);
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
                rows += QString("\n  person first %1 last %2 preferred %3 display %4 role %5 grade %6 key %7")
                            .arg(show(p.first), show(p.last), show(p.preferred), show(p.display), show(p.role),
                                 show(p.grade), show(p.key));
            }
            for (const TableRow &r : d.courses)
                rows += QString("\n  course display %1 key %2").arg(show(r.display), show(r.key));
            for (const TableRow &r : d.classes)
                rows += QString("\n  class display %1 key %2").arg(show(r.display), show(r.key));
            QFAIL(qPrintable(*diff + "\nwith the rows (in table order):" + rows));
        }
    }
    QVERIFY2(answered >= 2000 || texts.size() < 2000, qPrintable(QString::number(answered)));
    QCOMPARE(m_sink.reports.size(), 0);
}

void DirectoryIndexTest::search_equalsTheSql()
{
    const Directory d = hostileDirectory(20261212, 420, 60);
    QStringList texts = typedTexts(d, 77, 2600);
    // What a role press with an empty field searches, and blanks alone.
    texts << "" << " " << "  " << ", " << "'";
    // Wildcards alone, at the ends, between and as the last names' own letters.
    texts << "%" << "%%" << "_" << "__" << "_%_" << "%_%" << "a%" << "%n" << "l_e" << "L%E" << "an%ee" << "a%n%n"
          << "%lee" << "lee%" << "100%" << "100\\%" << "a_b" << "o'%" << ", %" << "_n_" << "é%" << "%ø" << "Σ_"
          << "中_" << "😀%";
    texts += wildcardTexts(d, 5, 500);
    compareWithSql(d, texts);
}

void DirectoryIndexTest::search_equalsTheSql_whenTheSortSpillsToFiles()
{
    // With a sorter memory of a few pages the engine sorts in runs on temporary
    // files and merges them; full ties must still keep table order.
    m_db->execute("PRAGMA cache_size = 10;");
    const Directory d = hostileDirectory(4242, 3000, 300);
    QStringList texts = typedTexts(d, 99, 40);
    texts << "" << "a" << "lee" << "an";
    compareWithSql(d, texts);
}

void DirectoryIndexTest::search_equalsTheSql_forLongTexts()
{
    // The engine refuses a LIKE pattern over its limit (50,000 bytes unless
    // built otherwise): any search with such a text finds nothing.
    const int limit = DirectorySearch::LikePatternLimit(*m_db);
    QCOMPARE(limit, 50000);
    Statement like = m_db->prepare("SELECT 'x' LIKE ?1");
    like.bindText(1, QString(limit, 'x'));
    QVERIFY(like.step());
    like.reset();
    like.bindText(1, QString(limit + 1, 'x'));
    QVERIFY_THROWS_EXCEPTION(DatabaseException, like.step());
    like.reset();

    // Names as long as the longest text that fits, and one longer; the texts in
    // bytes ("é" takes two).
    const QString fits(limit - 2, 'x');
    const QString over = fits + "x";
    Directory d = hostileDirectory(31, 40, 8);
    d.people.append({"Ann", "Lee", std::nullopt, std::nullopt, std::nullopt, "facstaff", "long", over});
    d.courses.append({fits, "C", "c-long"});
    d.classes.append({"é" + QString(limit, 'y'), "D", "k-long"});
    QStringList texts = {fits, over, QString(limit, 'x'), "%" + fits.left(limit - 4) + "%", fits.left(limit - 3) + "_",
                         QString(limit / 2 - 1, QChar(0xE9)), QString(limit / 2, QChar(0xE9)), "é" + QString(limit - 4, 'y')};
    // Each fits or misses the limit by the text's own length.
    QCOMPARE(DirectorySearch::PatternTooLong(fits.toUtf8(), limit), false);
    QCOMPARE(DirectorySearch::PatternTooLong(over.toUtf8(), limit), true);
    compareWithSql(d, texts);
    DirectorySearch sql(m_db.get(), &m_sink);
    QCOMPARE(sql.Search(fits, DirectorySearch::Courses).size(), 1);
    QCOMPARE(sql.Search(over, DirectorySearch::All).size(), 0);
    QCOMPARE(m_sink.reports.size(), 0);
}

void DirectoryIndexTest::search_equalsTheSql_inManyRanges()
{
    // Tables cut into ranges of a row or a few, searched on several threads:
    // hits on both sides of every cut, full ties split between ranges, persons
    // without a sort key gathered from all ranges, wildcards included.
    const auto restore = qScopeGuard([] { DirectoryIndex::SetMinRowsPerRange(16384); });
    Directory d = hostileDirectory(8080, 400, 80);
    // Runs of full ties long enough to cross several cuts.
    for (int i = 0; i < 60; ++i) {
        PersonRow twin = d.people[i % 3];
        twin.key = QString("run%1").arg(i);
        d.people.insert(100 + i, twin);
    }
    // "_" over characters of two, three and four bytes.
    const QStringList wide = {"Lée", "L中e", "L😀e", "A😀😀n", "Ké中😀n", "L😀"};
    for (int i = 0; i < wide.size(); ++i)
        d.people.insert(7 * i, {"Ann", wide[i], std::nullopt, std::nullopt, std::nullopt, "students",
                                QString("w%1").arg(i), wide[i] + ", Ann"});
    QStringList texts = typedTexts(d, 4711, 200);
    texts << "" << "a" << "an" << "lee" << "%" << "_" << "__" << "l_e" << "a%n" << ", " << " " << "zzq" << "a__n"
          << "k___n" << "l_" << "_e" << "é_😀" << "l__e";
    texts += wildcardTexts(d, 42, 80);
    for (const quint32 rows : {1u, 3u, 40u}) {
        DirectoryIndex::SetMinRowsPerRange(rows);
        compareWithSql(d, texts);
    }
}

void DirectoryIndexTest::search_equalsTheSql_whenReadInKeyRanges()
{
    // Keys far apart: the persons are read in key ranges by several readers
    // and joined in key order; ties across ranges keep table order.
    const auto restore = qScopeGuard([] { s_keyStep = 1; });
    s_keyStep = 40000;
    Directory d = hostileDirectory(9191, 420, 30);
    QStringList texts = typedTexts(d, 17, 150);
    texts << "" << "a" << "lee" << "%" << "_" << "l_e" << "zzq";
    compareWithSql(d, texts);
    // Persons not valid UTF-8 in a later range are still refused.
    m_db->execute("INSERT INTO people (id, first_name, last_name) VALUES (99000000, CAST(x'41c0' AS TEXT), 'Lee');");
    QVERIFY_THROWS_EXCEPTION(InvalidArgumentException, DirectoryIndex::Load(*m_db));
    m_db->execute("DELETE FROM people WHERE id = 99000000;");
    QCOMPARE(DirectoryIndex::Load(*m_db)->personCount(), d.people.size());
}

void DirectoryIndexTest::search_equalsTheSql_whenTheRangeReadersFail()
{
    // The readers of the key ranges cannot open the file, or fail part way:
    // the loading connection reads their ranges itself. Whatever it read from
    // a failed reader is dropped, never joined twice.
    const auto restore = qScopeGuard([] { s_keyStep = 1; });
    s_keyStep = 40000;
    FailingVfs vfs;
    const Directory d = hostileDirectory(5150, 600, 20);
    QStringList texts = typedTexts(d, 23, 60);
    texts << "" << "a" << "%" << "l_e";
    for (const auto behaviour : {FailingVfs::ReadOnly::FailsToOpen, FailingVfs::ReadOnly::FailsToRead}) {
        FailingVfs::setReadOnly(behaviour);
        compareWithSql(d, texts);
        QCOMPARE(DirectoryIndex::Load(*m_db)->personCount(), d.people.size());
    }
    // The loading connection failing too is the load's failure.
    FailingVfs::setReadOnly(FailingVfs::ReadOnly::FailsToOpen);
    std::unique_ptr<Database> reader;
    QVERIFY_THROWS_EXCEPTION(DatabaseException, reader = m_db->openReader());
}

void DirectoryIndexTest::load_refusesTextThatIsNotUtf8()
{
    m_db->execute("INSERT INTO people (first_name, last_name) VALUES (CAST(x'41c0' AS TEXT), 'Lee');");
    QVERIFY_THROWS_EXCEPTION(InvalidArgumentException, DirectoryIndex::Load(*m_db));
    // The connection is usable afterwards: the read transaction has ended.
    m_db->execute("DELETE FROM people;");
    QCOMPARE(DirectoryIndex::Load(*m_db)->personCount(), 0);
}

QTEST_GUILESS_MAIN(DirectoryIndexTest)
#include "tst_directoryindex.moc"
