// The files of the program changed under it: databases damaged or replaced,
// the note of the key's home replaced, the directory read as a window does.
#include "StartupFaultActions.h"

#include "core/search/DirectoryIndexHolder.h"
#include "core/storage/DatabaseKeyStore.h"
#include "core/storage/LocalDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <sys/stat.h>

void StartupFaultActions::breakPreferences()
{
    Database db;
    db.connect(dbPath(), keyOf(dbPath()));
    // A settings table that lacks its value column.
    db.execute("ALTER TABLE preferences RENAME TO preferences_old;"
               "CREATE TABLE preferences (id INTEGER PRIMARY KEY, key TEXT NOT NULL);");
}

void StartupFaultActions::makeHotJournal()
{
    // A transaction cut short by a crash: pages of it already in the file, the
    // journal that undoes them beside it.
    const QString path = dbPath();
    const QString snapshot = path + ".snapshot";
    {
        Database db;
        db.connect(path, keyOf(path));
        db.execute("BEGIN;");
        Statement insert = db.prepare("INSERT INTO people (person_pk, display_string) VALUES ('bulk', ?1)");
        for (int i = 0; i < 2000; ++i) {
            insert.bindText(1, QString(400, QChar('a' + i % 26)));
            insert.execute();
            insert.reset();
        }
        db.execute("COMMIT;");
        // Changes to pages already in the file, too many for the page cache: some
        // of them are written to the file before the commit.
        db.execute("PRAGMA cache_size = 10; BEGIN;"
                   "UPDATE people SET display_string = 'uncommitted ' || display_string;");
        QVERIFY(QFileInfo(path + "-journal").size() > 0);
        QVERIFY(QFile::copy(path, snapshot));
        QVERIFY(QFile::copy(path + "-journal", snapshot + "-journal"));
        db.execute("ROLLBACK;");
    }
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(snapshot, path));
    QVERIFY(QFile::rename(snapshot + "-journal", path + "-journal"));
}

void StartupFaultActions::writePlainDatabase()
{
    QDir().mkpath(LocalDatabase::DataFolder());
    // Without a key the engine reads and writes plain SQLite files.
    Database db;
    db.create(dbPath(), {});
    db.execute("CREATE TABLE made_elsewhere (note TEXT); INSERT INTO made_elsewhere VALUES ('plain');");
    db.close();
    QVERIFY(readFile(dbPath()).startsWith("SQLite format 3"));
    ++m_plainFiles;
}

void StartupFaultActions::truncateDatabase()
{
    const QByteArray whole = readFile(dbPath());
    // The first two pages stay: the header, and enough to be read with its key.
    const qsizetype keep = 2048;
    QVERIFY(whole.size() > keep + 1024);
    m_cutTails[saltOf(dbPath())] = whole.mid(keep);
    QFile file(dbPath());
    QVERIFY(file.resize(keep));
}

void StartupFaultActions::damageCoursesPage()
{
    qint64 offset = 0;
    {
        Database db;
        db.connect(dbPath(), keyOf(dbPath()));
        const qint64 pageSize = db.scalar("PRAGMA page_size;").toLongLong();
        const qint64 root = db.scalar("SELECT rootpage FROM sqlite_master WHERE name = 'courses'").toLongLong();
        QVERIFY(pageSize > 0 && root > 1);
        offset = (root - 1) * pageSize + pageSize / 2;
    }
    QFile file(dbPath());
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(offset));
    m_overwritten[saltOf(dbPath())] = {offset, file.read(32)};
    QVERIFY(file.seek(offset));
    QCOMPARE(file.write(QByteArray(32, '\x5a')), qint64(32));
}

void StartupFaultActions::readDirectory()
{
    DirectoryIndexHolder holder([] { return app()->DB; }, app());
    QSignalSpy ready(&holder, &DirectoryIndexHolder::ready);
    QSignalSpy failed(&holder, &DirectoryIndexHolder::loadFailed);
    holder.Load();
    QTRY_VERIFY_WITH_TIMEOUT(ready.size() + failed.size() == 1, 30000);
}

void StartupFaultActions::replaceNote(const QString &with)
{
    const QString note = DatabaseKeyStore::keyHomePath(dbPath());
    QVERIFY(QFile::remove(note));
    if (with == "pipe") {
        QVERIFY(::mkfifo(QFile::encodeName(note).constData(), 0600) == 0);
    } else if (with == "folder") {
        QVERIFY(QDir().mkdir(note));
    } else if (with == "link to a pipe") {
        // Outside the data folder, where the program never looks.
        const QString pipe = QDir(LocalDatabase::DataFolder()).filePath("../note-pipe");
        QFile::remove(pipe);
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        QVERIFY(QFile::link(pipe, note));
    } else if (with == "large file") {
        // A note that says "key file" in its first bytes, and goes on for 2 MiB.
        QFile file(note);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("key file" + QByteArray(2 * 1024 * 1024, ' '));
    }
}
