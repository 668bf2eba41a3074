// The events a sync run tells its listener, in order, for each way a run ends,
// against a loopback HTTPS server and without any window.
#include "DirectorySyncFixture.h"

#include "support/CoreTestMain.h"
#include "support/TemporaryDatabase.h"

#include <QTest>

// Records, through SyncEventLog, the ordered events a sync run tells its listener, and compares
// them with an expected list for each way a run ends. Each event is a short string: started with
// the progress maximum, loading per resource, progress steps, completed with the timestamp and
// person count, and ended with the outcome and the kept timestamp and count. armEnd sets up the
// chosen end through the shared school's faults or a cancel-key hook.
// failingParty_othersHearOneEnd adds a FailingParty listener that fails at a chosen event and
// checks that the window still hears one start and one end.
class DirectorySyncEventsTest : public DirectorySyncFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { openDirectory(); }
    void init() { startSchool(); }
    void cleanup() { stopSchool(); }
    void eventOrder_data();
    void eventOrder();
    void failingParty_othersHearOneEnd_data();
    void failingParty_othersHearOneEnd();

private:
    // Arms the school for a run that ends so: "completes", "cancel key",
    // "refused" or "fails".
    void armEnd(const QString &end);
};

void DirectorySyncEventsTest::eventOrder_data()
{
    QTest::addColumn<bool>("oldCache");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("thrown");
    QTest::addColumn<QStringList>("events");

    // The expected lists build on each other, each one holding the events up to the end of one
    // resource.
    const QStringList facstaff{"started 6", "loading facstaff", "progress 1", "progress 2"};
    const QStringList students = facstaff + QStringList{"loading students", "progress 3"};
    const QStringList courses =
        students + QStringList{"progress 4", "loading parents", "progress 5", "progress 6", "loading courses", "progress 7"};
    // A completed run reaches progress 10 and then reports its timestamp and 5 persons before
    // ending.
    QTest::newRow("completed") << true << "completes" << QString()
                               << courses
                                      + QStringList{"progress 8", "loading classes", "progress 9", "progress 10",
                                                    "completed 12/12/26, 9:30 PM 5", "ended completed"};
    // The key is pressed when the courses request arrives, so the run ends after "progress 7" with
    // the old timestamp and 1 person.
    QTest::newRow("cancelled") << true << "cancel key" << QString()
                               << courses + QStringList{"ended canceled old time 1"};
    QTest::newRow("refused") << true << "refused" << QString()
                             << students + QStringList{"ended refused old time 1"};
    // The broken students page surfaces only after parents has loaded; the run throws
    // JSONException and keeps old time with 1 person.
    QTest::newRow("failed") << true << "fails" << "JSONException"
                            << students + QStringList{"progress 4", "loading parents", "progress 5",
                                                      "ended failed old time 1"};
    // With no earlier directory, the end carries Never, 0 and "nothing cached".
    QTest::newRow("cancelled, nothing cached before")
        << false << "cancel key" << QString() << courses + QStringList{"ended canceled Never 0 nothing cached"};
    QTest::newRow("failed, nothing cached before")
        << false << "fails" << "JSONException"
        << students + QStringList{"progress 4", "loading parents", "progress 5", "ended failed Never 0 nothing cached"};
}

void DirectorySyncEventsTest::eventOrder()
{
    QFETCH(bool, oldCache);
    QFETCH(QString, end);
    if (oldCache)
        fillOldCache();
    // Reset after fillOldCache so the log holds only this run's events.
    m_log = SyncEventLog();
    armEnd(end);
    QTEST(run(), "thrown");
    QTEST(m_log.events, "events");
}

void DirectorySyncEventsTest::armEnd(const QString &end)
{
    const QString studentsPage = "/abc/v2/students.json?option=2&count=1000&page=1";
    // "completes" arms nothing and leaves the school as it is.
    if (end == "cancel key") {
        connect(m_server.get(), &HttpsFakeServer::requestReceived, this, [this] {
            if (m_server->targets.last().contains("courses.json"))
                pressCancelKey(m_keyTarget);
        });
    } else if (end == "refused") {
        // A Status header of 401 with an empty-array body is a refusal.
        HttpsFakeServer::Response refused;
        refused.headers = {{"Status", "401 Unauthorized"}};
        refused.body = "[]";
        m_school.faults[studentsPage] = refused;
    } else if (end == "fails") {
        HttpsFakeServer::Response broken;
        broken.headers = {{"X-Total-Count", "1"}};
        // The total claims one record, but the body is not JSON.
        broken.body = "not a directory";
        m_school.faults[studentsPage] = broken;
    }

}

void DirectorySyncEventsTest::failingParty_othersHearOneEnd_data()
{
    QTest::addColumn<QString>("failsAt");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QStringList>("events");

    const QStringList students{"started 6", "loading facstaff", "progress 1", "progress 2", "loading students",
                               "progress 3"};
    // Nothing is asked or written: the run ends as a failure, keeping the directory.
    QTest::newRow("fails at the start") << "started" << "completes" << QStringList{"started 6", "ended failed old time 1"};
    // A party that fails at the end does not change which end the others hear.
    QTest::newRow("fails at a refused end") << "ended" << "refused" << students + QStringList{"ended refused old time 1"};
    QTest::newRow("fails at a failed end") << "ended" << "fails"
                                           << students + QStringList{"progress 4", "loading parents", "progress 5",
                                                                     "ended failed old time 1"};
}

void DirectorySyncEventsTest::failingParty_othersHearOneEnd()
{
    QFETCH(QString, failsAt);
    QFETCH(QString, end);
    fillOldCache();
    m_log = SyncEventLog();
    armEnd(end);
    FailingParty party;
    party.failsAt = failsAt;
    m_party = &party;

    // The party's failure goes on to the program's report; the parties after
    // it have heard every event, and the end once.
    const QString thrown = run();
    // Every row throws, even the refused end that normally throws nothing, because the party's
    // failure reaches run as an exception.
    QVERIFY(!thrown.isEmpty());
    QTEST(m_log.events, "events");
    // Despite the party's failure, the window hears one start and one end, and the directory keeps
    // its single person.
    QCOMPARE(m_window->startsHeard, 1);
    QCOMPARE(m_window->endsHeard, 1);
    QCOMPARE(rows("people"), 1);
}

TESSORIN_CORE_GUI_TEST_MAIN(DirectorySyncEventsTest)
#include "tst_directorysync_events.moc"
