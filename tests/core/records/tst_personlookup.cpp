/*
 * Checks that PersonLookup finds a person's email or user name by key in a database built from the
 * local schema. The key is used as a bound value, so quotes in it neither break the query nor make
 * it match more rows. When the query fails, each lookup returns nothing and adds exactly one
 * report to the sink.
 */
#include "core/records/PersonLookup.h"
#include "core/storage/Database.h"
#include "core/storage/LocalDatabase.h"
#include "support/DirectoryFixture.h"
#include "support/RecordingErrorSink.h"

#include <QTemporaryDir>
#include <QTest>

class PersonLookupTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lookups_bindTheKey();
};

void PersonLookupTest::lookups_bindTheKey()
{
    QTemporaryDir dir;
    Database db;
    db.create(dir.filePath("l.sqlite"), QByteArray(64, 'e'));
    db.execute(LocalDatabase::SchemaScript());
    DirectoryFixture::addPerson(db, {.first = "A", .last = "B", .email = "ab@x.org", .key = "k'1", .username = "ab"});
    // The next two people share the key "dup", so a lookup by that key can find two rows.
    DirectoryFixture::addPerson(db, {.first = "C", .last = "D", .email = "first@x.org", .key = "dup", .username = "cd"});
    DirectoryFixture::addPerson(db, {.first = "E", .last = "F", .email = "second@x.org", .key = "dup", .username = "ef"});
    RecordingErrorSink sink;

    QCOMPARE(PersonLookup::Email(&db, "k'1", &sink), std::optional<QString>("ab@x.org"));
    // The column argument picks the column: "username" and "email_1" are honoured.
    QCOMPARE(PersonLookup::UserName(&db, "k'1", "username", &sink), std::optional<QString>("ab"));
    QCOMPARE(PersonLookup::UserName(&db, "k'1", "email_1", &sink), std::optional<QString>("ab@x.org"));
    // Other text as the column, here text that tries to end the statement early, gives the user
    // name again.
    QCOMPARE(PersonLookup::UserName(&db, "k'1", "first_name FROM people --", &sink), std::optional<QString>("ab"));
    // Of the two rows with the same key, the one added first is returned.
    QCOMPARE(PersonLookup::Email(&db, "dup", &sink), std::optional<QString>("first@x.org"));
    // A key made to match every row matches none, which shows it is bound as a value.
    QCOMPARE(PersonLookup::Email(&db, "' OR '1'='1", &sink), std::nullopt);
    QCOMPARE(PersonLookup::Email(&db, "", &sink), std::nullopt);
    QCOMPARE(sink.reports.size(), 0);

    // With the table gone both queries fail; each returns nullopt and adds one report.
    db.execute("DROP TABLE people;");
    QCOMPARE(PersonLookup::UserName(&db, "k'1", "email_1", &sink), std::nullopt);
    QCOMPARE(PersonLookup::Email(&db, "k'1", &sink), std::nullopt);
    QCOMPARE(sink.reports.size(), 2);
    // The report's detail shows the query with the key written between quotes as given, and the
    // place names the lookup.
    QCOMPARE(sink.reports[0].detail, QString("SELECT email_1 FROM people WHERE person_pk = 'k'1'"));
    QCOMPARE(sink.reports[0].place, QString("Window1.GetUsernameFromPersonPK"));
    QCOMPARE(sink.reports[1].detail, QString("SELECT email_1 FROM people WHERE person_pk = 'k'1'"));
    QCOMPARE(sink.reports[1].place, QString("Window1.GetEmailFromPersonPK"));
}

QTEST_GUILESS_MAIN(PersonLookupTest)
#include "tst_personlookup.moc"
