// The end of a sync run around the store of its directory: the directory and
// its timestamp are stored together or not at all, and once they are stored
// the run has completed, whatever fails in the steps after (a party drawing
// the completed or the ended event). A count that fails there is reported and
// counts 0, as every count does.
#include "DirectorySyncFixture.h"

#include "core/errors/Exceptions.h"
#include "core/storage/Database.h"
#include "core/storage/PersonCount.h"
#include "support/CoreTestMain.h"
#include "support/FailingVfs.h"
#include "support/TemporaryDatabase.h"

#include <QScopeGuard>
#include <QTest>

class DirectorySyncAfterCommitTest : public DirectorySyncFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init() { startSchool(); }
    void cleanup();
    void failureAfterTheStore_endsTheRunCompleted_data();
    void failureAfterTheStore_endsTheRunCompleted();
    void storeThatFails_keepsTheDirectoryWithItsTimestamp();

private:
    // Every connection opened from here on goes through it.
    std::unique_ptr<FailingVfs> m_vfs;
};

void DirectorySyncAfterCommitTest::initTestCase()
{
    m_vfs = std::make_unique<FailingVfs>();
    openDirectory();
}

void DirectorySyncAfterCommitTest::cleanup()
{
    FailingVfs::setFailWrites(false);
    data()->SetPref("error_reporting", "True");
    stopSchool();
}

void DirectorySyncAfterCommitTest::failureAfterTheStore_endsTheRunCompleted_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("reporting");
    QTest::addColumn<QString>("thrown");
    // What the search window, after the failing party, shows of the run.
    QTest::addColumn<QString>("windowCount");
    // The ended events the log, last of the parties, hears.
    QTest::addColumn<QStringList>("logEnds");

    const QString time = "12/12/26, 9:30 PM";
    for (const char *reporting : {"True", "False"}) {
        const QString off = QString(reporting) == "True" ? "" : ", reporting off";
        // Every party hears the completion; the end, told after the failure,
        // carries the new directory too.
        QTest::newRow(qPrintable("the completed event" + off))
            << "completed" << reporting << "OutOfBoundsException" << "Person Records: 5"
            << QStringList{"ended completed " + time + " 5"};
        // The parties after the failing one hear the end all the same, once.
        QTest::newRow(qPrintable("the ended event" + off))
            << "ended" << reporting << "OutOfBoundsException" << "Person Records: 5"
            << QStringList{"ended completed"};
    }
}

void DirectorySyncAfterCommitTest::failureAfterTheStore_endsTheRunCompleted()
{
    QFETCH(QString, step);
    QFETCH(QString, reporting);
    QFETCH(QString, windowCount);
    QFETCH(QStringList, logEnds);
    fillOldCache();
    m_log = SyncEventLog();
    data()->SetPref("error_reporting", reporting);
    FailingParty party;
    party.failsAt = step;
    m_party = &party;

    // The failure goes on to the program's report, as it is.
    QTEST(run(), "thrown");
    // The new directory with its timestamp.
    QCOMPARE(rows("people"), 5);
    QCOMPARE(rows("courses"), 1);
    QCOMPARE(data()->GetPref("last_data_cache_timestamp"), QString("12/12/26, 9:30 PM"));
    // One end, completed, told as such: nothing says the directory was kept
    // or not updated.
    QCOMPARE(m_view->endings, 1);
    QStringList ends;
    for (const QString &event : std::as_const(m_log.events)) {
        if (event.startsWith("ended"))
            ends.append(event);
    }
    QCOMPARE(ends, logEnds);
    QCOMPARE(m_messages, QStringList());
    QCOMPARE(m_view->outcome, QString());
    QCOMPARE(m_view->dataCache, QString("Last data cached: 12/12/26, 9:30 PM"));
    QCOMPARE(m_window->dataCache, QString("Last data cached: 12/12/26, 9:30 PM"));
    QCOMPARE(m_window->recordCount, windowCount);
    QVERIFY(m_view->updateEnabled && !m_view->progressVisible && !m_view->wheelVisible);
    QCOMPARE(m_view->hint, QString());
    QVERIFY(!m_window->emptyShown);
    // Every party after the failing one hears the one end: the new directory.
    QCOMPARE(m_window->startsHeard, 1);
    QCOMPARE(m_window->endsReplaced, QList<bool>{true});
}

void DirectorySyncAfterCommitTest::storeThatFails_keepsTheDirectoryWithItsTimestamp()
{
    fillOldCache();
    m_log = SyncEventLog();
    DirectorySync::Environment env = environment();
    // The disk fills up as the run takes its time: nothing written after it
    // reaches the file.
    env.timestamp = [] {
        FailingVfs::setFailWrites(true);
        return QString("12/12/26, 9:30 PM");
    };
    QString thrown;
    try {
        sync(env, tuning());
    } catch (const AppException &e) {
        thrown = e.className();
    }
    FailingVfs::setFailWrites(false);

    QCOMPARE(thrown, QString("DatabaseException"));
    // Neither the new directory nor its time: the old ones, together.
    QCOMPARE(rows("people"), 1);
    QCOMPARE(rows("courses"), 1);
    QCOMPARE(data()->GetPref("last_data_cache_timestamp"), QString("old time"));
    QCOMPARE(m_log.events.last(), QString("ended failed old time 1"));
    QCOMPARE(m_view->outcome, QString("Update failed: the directory of old time is still in use."));
    QCOMPARE(m_window->endsReplaced, QList<bool>{false});
}

TESSORIN_CORE_GUI_TEST_MAIN(DirectorySyncAfterCommitTest)
#include "tst_directorysync_aftercommit.moc"
