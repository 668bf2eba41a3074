#include "StartupFaultsFixture.h"

#include "core/errors/Exceptions.h"
#include "core/secrets/SecretStore.h"
#include "core/storage/DatabaseKeyStore.h"
#include "core/storage/LocalDatabase.h"
#include "support/MemorySecretStore.h"
#include "ui/firstrun/EULAWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

const QMap<QString, QString> kBoxText = {
    {"passing", "Tessorin cannot open its database right now."},
    {"create", "Tessorin cannot create its database."},
    {"damage", "Tessorin cannot open its database."},
    // Its key is in a keyring that does not answer: try again, or set it aside.
    {"keyring", "Tessorin cannot open its database right now."},
    // Its key is in a key file that is gone: the same.
    {"keyfile", "Tessorin cannot open its database right now."},
    // Damage met once the program runs: the box of damage at start-up.
    {"damage found", "Tessorin cannot open its database."},
};

const QString kSetAside = "Set Aside and Start Over";
const QString kEscape = "Esc";

// Once the box that is opening has the keyboard, Esc is typed, as on a keyboard:
// to the window that has it (the key is handled before keyClick returns). A box
// that takes no keyboard, or that Esc leaves open, is answered with its default
// button, which no row expects of Esc.
void pressEscapeOnTheBox()
{
    QTimer::singleShot(0, qApp, [] {
        QMessageBox *box = nullptr;
        const bool active = QTest::qWaitFor([&box] {
            box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            return box && QApplication::activeWindow() == box && QGuiApplication::focusWindow();
        });
        if (active)
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
        if (box && box->isVisible() && box->defaultButton())
            box->defaultButton()->click();
    });
}

// A copy of the file with what the test cut off or overwrote put back.
QString mended(const QString &path, const QByteArray &tail, const QPair<qint64, QByteArray> &patch)
{
    const QString whole = path + ".mended";
    QFile::remove(whole);
    QFile file(whole);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QByteArray bytes = StartupFaultActions::readFile(path) + tail;
    if (!patch.second.isEmpty())
        bytes.replace(patch.first, patch.second.size(), patch.second);
    file.write(bytes);
    return whole;
}

} // namespace

Start StartupFaultsFixture::start(const QString &before, const QList<Box> &boxes, int exit, const QString &message)
{
    return {before, boxes, {}, exit, message};
}

Start StartupFaultsFixture::startAndUse(const QString &before, const QString &after, const QList<Box> &boxes)
{
    return {before, boxes, after, -1, {}};
}

QString StartupFaultsFixture::boxText(const QString &kind)
{
    return kBoxText.value(kind);
}

void StartupFaultsFixture::initRun()
{
    m_vfs = std::make_unique<FailingVfs>();
    // A lock held by the test is met at once, not after seconds.
    m_runHooks.emplace();
    m_runHooks->setBusyTimeout(200);
}

void StartupFaultsFixture::initTest()
{
    // One recorder at a time: the one going away uninstalls itself.
    m_dialogs.reset();
    m_dialogs = std::make_unique<RecordingDialogs>();
    app()->removeData();
    m_written.clear();
    beginFaults();
}

void StartupFaultsFixture::cleanupTest()
{
    endFaults();
    app()->restart();
}

void StartupFaultsFixture::addMarker()
{
    const QString marker = QString("marker-%1").arg(++m_markers);
    // A whole row, as a sync writes it: the directory can be read with it.
    Statement insert = app()->DB->prepare(
        "INSERT INTO people (person_pk, first_name, last_name, preferred_name, username, email_1, current_grade, "
        "role, display_string) VALUES (?1, 'Ada', 'Marker', 'Ada', 'amarker', 'a@example.org', '9', 'students', ?1)");
    insert.bindText(1, marker);
    insert.execute();
    m_written[saltOf(dbPath())].append(marker);
}

void StartupFaultsFixture::verifyEveryDatabase()
{
    app()->restart();
    QMap<QByteArray, QStringList> found;
    const QDir dir(LocalDatabase::DataFolder());
    QStringList paths = m_movedOut;
    for (const QString &name : dir.entryList({"*.sqlite"}, QDir::Files)) {
        // An empty file holds nothing to lose.
        if (QFileInfo(dir.filePath(name)).size() > 0)
            paths.append(dir.filePath(name));
    }
    int plainFiles = 0;
    for (const QString &path : std::as_const(paths)) {
        const QString name = QFileInfo(path).fileName();
        if (readFile(path).startsWith("SQLite format 3")) {
            // Not the program's: kept as it was.
            Database plain;
            plain.connect(path, {});
            QCOMPARE(plain.scalar("SELECT note FROM made_elsewhere"), QString("plain"));
            ++plainFiles;
            continue;
        }
        const QByteArray salt = saltOf(path);
        const QString whole = m_cutTails.contains(salt) || m_overwritten.contains(salt)
            ? mended(path, m_cutTails.value(salt), m_overwritten.value(salt))
            : path;
        QVERIFY(!whole.isEmpty());
        const auto removeMended = qScopeGuard([&] {
            if (whole != path)
                QFile::remove(whole);
        });
        // The key beside the file first; any other key the program kept may be it.
        QList<QByteArray> keys = {m_lostKeys.value(saltOf(path), keyOf(path))};
        for (const QString &keyFile : dir.entryList({"*.key"}, QDir::Files))
            keys.append(readFile(dir.filePath(keyFile)).trimmed());
        keys.append(app()->memoryStore()->items.value(SecretStore::databaseKeyKey()).toLatin1());
        Database db;
        for (const QByteArray &key : keys) {
            try {
                if (Database::isValidRawKey(key)) {
                    db.connect(whole, key);
                    break;
                }
            } catch (const DatabaseException &) {
            }
        }
        QVERIFY2(db.isConnected(), qPrintable("no key kept opens " + name));
        // A key file beside a copy is the copy's key, never another.
        const QString keyFile = DatabaseKeyStore::keyFilePath(path);
        if (path != dbPath() && QFileInfo::exists(keyFile))
            QVERIFY2(Database::keyOpens(path, readFile(keyFile).trimmed()),
                     qPrintable("the key file beside " + name + " does not open it"));
        try {
            QCOMPARE(db.scalar("PRAGMA integrity_check;"), QString("ok"));
            QCOMPARE(db.scalar("SELECT count(*) FROM people WHERE display_string LIKE 'uncommitted%'"), QString("0"));
            Statement rows = db.prepare("SELECT person_pk FROM people WHERE person_pk LIKE 'marker-%'");
            QStringList markers;
            while (rows.step())
                markers.append(rows.text(0));
            found[saltOf(path)] = markers;
        } catch (const DatabaseException &e) {
            QFAIL(qPrintable(name + " cannot be opened with its key: " + e.message()));
        }
    }
    QCOMPARE(plainFiles, m_plainFiles);
    for (auto it = m_written.cbegin(); it != m_written.cend(); ++it) {
        QVERIFY2(found.contains(it.key()), "a database the program made is gone");
        for (const QString &marker : it.value())
            QVERIFY2(found.value(it.key()).contains(marker), qPrintable(marker + " is lost"));
    }
}

void StartupFaultsFixture::runStarts(const QList<Start> &starts)
{
    m_hooks->observeDebugLog([this](const QString &text) { m_debugLog.append(text); });
    for (int n = 0; n < starts.size(); ++n) {
        const Start &s = starts[n];
        const QString where = QString("start %1").arg(n + 1);
        m_debugLog.clear();
        m_dialogs.reset();
        m_dialogs = std::make_unique<RecordingDialogs>();
        app()->restart();
        act(s.before);
        if (QTest::currentTestFailed())
            return;

        int asked = 0;
        // Each box is answered in its turn, after what happens while it is up.
        m_dialogs->onChoose = [&](const Dialogs::Choice &choice) {
            if (asked < s.boxes.size()) {
                const Box &box = s.boxes[asked];
                if (!box.then.isEmpty())
                    act(box.then);
                if (box.answer == kEscape) {
                    m_dialogs->showRealBox = true;
                    pressEscapeOnTheBox();
                } else {
                    m_dialogs->answers = {box.answer.isEmpty() ? choice.buttons.value(choice.defaultButton)
                                                               : box.answer};
                }
            }
            ++asked;
        };

        bool killed = false;
        try {
            app()->Event_Open();
        } catch (const Killed &) {
            killed = true;
        }
        if (!killed && !s.after.isEmpty()) {
            act(s.after);
            if (QTest::currentTestFailed())
                return;
        }
        if (m_peer) {
            QVERIFY(m_peer->waitForFinished(30000));
            QVERIFY2(m_peer->exitCode() == 0, m_peer->readAllStandardError().constData());
            m_peer.reset();
        }
        // No window, no report, nothing reads a setting from a database that
        // is not connected (a failed read would be reported to the debug log).
        for (const QString &text : std::as_const(m_debugLog))
            QVERIFY2(!text.contains("the database is not connected"), qPrintable(where + ":\n" + text));

        QCOMPARE(m_dialogs->choices.size(), s.boxes.size());
        for (int b = 0; b < s.boxes.size(); ++b) {
            const Dialogs::Choice &choice = m_dialogs->choices[b];
            const QString kind = s.boxes[b].kind;
            QVERIFY2(choice.text == kBoxText.value(kind), qPrintable(where + ": " + choice.text));
            QVERIFY2(choice.informativeText.contains(s.boxes[b].says),
                     qPrintable(where + ": " + choice.informativeText));
            const bool damage = kind == "damage" || kind == "damage found";
            const QString expectedDefault = damage ? kSetAside : "Try Again";
            QCOMPARE(choice.buttons.value(choice.defaultButton), expectedDefault);
            // Only a file that cannot be used, or whose key is gone, may be set aside.
            QCOMPARE(choice.buttons.contains(kSetAside), damage || kind == "keyring" || kind == "keyfile");
            // Once the program runs, the other way is to go on with the file as it is.
            QCOMPARE(choice.buttons.value(choice.escapeButton), QString(kind == "damage found" ? "Continue" : "Quit"));
            // A key noted to be in its key file never sends the user to a keyring;
            // a keyring that is gone is not said to be missing from the computer.
            if (kind == "keyfile")
                QVERIFY2(!choice.informativeText.contains("keyring"),
                         qPrintable(where + ": " + choice.informativeText));
            if (kind == "keyring")
                QVERIFY2(!choice.informativeText.contains("on this computer"),
                         qPrintable(where + ": " + choice.informativeText));
        }
        if (s.message.isEmpty()) {
            QVERIFY2(m_dialogs->messages.isEmpty(), qPrintable(where + ": " + m_dialogs->messages.join('|')));
        } else {
            QCOMPARE(m_dialogs->messages.size(), 1);
            QVERIFY(m_dialogs->messages[0].contains(s.message));
        }

        if (s.exit == -2) {
            QVERIFY2(killed, qPrintable(where + " was not stopped"));
            continue;
        }
        QVERIFY(!killed);
        if (s.exit >= 0) {
            QVERIFY2(app()->quitRequested(), qPrintable(where + " runs on"));
            QCOMPARE(app()->requestedExitCode(), s.exit);
            QVERIFY(!EULAWindow::exists() || !EULAWindow::instance()->isVisible());
            continue;
        }
        QVERIFY2(!app()->quitRequested(), qPrintable(where + " quit"));
        QVERIFY(app()->DB->isConnected());
        QCOMPARE(app()->DB->scalar("SELECT count(*) FROM preferences"), QString("20"));
        addMarker();
        if (QTest::currentTestFailed())
            return;
    }
    verifyEveryDatabase();
    // Nothing is left half done.
    const QStringList leftovers = QDir(LocalDatabase::DataFolder()).entryList({"*.new", "*.set-aside", "*.lock"});
    QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(", ")));
}
