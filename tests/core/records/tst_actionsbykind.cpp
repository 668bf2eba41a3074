/*
 * Checks which record kinds count as persons, and which actions, caption, picture and menu items
 * ActionsByKind gives for a key and a kind. personKinds passes single kinds to IsPersonKind.
 * actionsByKind flattens the optional settings from For into one string of caption, picture,
 * action flags and menu text, so a whole row is compared in one step, and checks MenuItemsFor on
 * its own, since it gives a result even when For gives none.
 */
#include "core/records/ActionsByKind.h"

#include <QTest>

class ActionsByKindTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void personKinds_data();
    void personKinds();
    void actionsByKind_data();
    void actionsByKind();
};

void ActionsByKindTest::personKinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("person");
    // Per these cases the match ignores case, and a kind containing "grade", even "Upgrade", is a
    // person kind.
    for (const char *kind : {"Nursery", "None", "student", "K", "PK", "facstaff", "parents", "students", "alumni",
                             "Grade 5", "grade 12", "KINDERGARTEN GRADE", "Students", "pk", "Upgrade"})
        QTest::newRow(kind) << QString(kind) << true;
    // "Postgraduate" is not a person kind although it is close to "grade"; the empty kind gets the
    // row name "empty".
    for (const char *kind : {"course", "class", "", "Postgraduate", "staff", "Course"})
        QTest::newRow(kind[0] ? kind : "empty") << QString(kind) << false;
}

void ActionsByKindTest::personKinds()
{
    QFETCH(QString, kind);
    QFETCH(bool, person);
    QCOMPARE(ActionsByKind::IsPersonKind(kind), person);
}

void ActionsByKindTest::actionsByKind_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected"); // caption|picture|record copy iam portal email impersonate|menu text
    QTest::addColumn<int>("menu");
    const int all = int(ActionsByKind::MenuItems::AllRecordItems);
    const int record = int(ActionsByKind::MenuItems::RecordPageOnly);
    const int unchanged = int(ActionsByKind::MenuItems::Unchanged);
    const QString person = "Person Record|person|111111|Go to Person Record";
    QTest::newRow("facstaff") << "1" << "facstaff" << person << all;
    QTest::newRow("student with a grade") << "2" << "Grade 7" << person << all;
    QTest::newRow("student without a grade") << "3" << "student" << person << all;
    QTest::newRow("parents") << "4" << "parents" << person << all;
    QTest::newRow("alumni") << "5" << "alumni" << person << all;
    QTest::newRow("course") << "c" << "course" << "Course Record|file|110000|Go to Course Record" << record;
    QTest::newRow("course, other case") << "c" << "Course" << "Course Record|file|110000|Go to Course Record"
                                        << record;
    QTest::newRow("class") << "k" << "class" << "Class Record|file|110000|Go to Class Record" << record;
    // A kind that is unknown still gets RecordPageOnly menu items, though For gives no settings.
    QTest::newRow("unknown kind") << "9" << "Postgraduate" << "none" << record;
    // Without a key For gives no settings, yet the menu items still follow the kind: all record
    // items for a person kind, unchanged for a course.
    QTest::newRow("no key, person kind") << "" << "facstaff" << "none" << all;
    QTest::newRow("no key, course") << "" << "course" << "none" << unchanged;
}

void ActionsByKindTest::actionsByKind()
{
    QFETCH(QString, key);
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    QFETCH(int, menu);
    const auto settings = ActionsByKind::For(key, kind);
    QString got = "none";
    if (settings) {
        // One digit per action, in the order record, copy, iam, portal, email, impersonate; a
        // course gives "110000", that is record and copy only.
        QString flags;
        for (bool on : {settings->record, settings->copy, settings->iam, settings->portal, settings->email,
                        settings->impersonate})
            flags += on ? '1' : '0';
        got = QStringList({settings->recordCaption,
                           settings->recordPicture == ActionsByKind::RecordPicture::Person ? "person" : "file", flags,
                           settings->recordMenuText})
                  .join('|');
    }
    QCOMPARE(got, expected);
    QCOMPARE(int(ActionsByKind::MenuItemsFor(key, kind)), menu);
}

QTEST_GUILESS_MAIN(ActionsByKindTest)
#include "tst_actionsbykind.moc"
