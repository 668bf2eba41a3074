#pragma once

#include "support/CurrentTestApp.h"
#include "support/TestHooks.h"

#include "core/storage/Database.h"

#include <QByteArray>
#include <QLockFile>
#include <QMap>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// The program stopped dead while moving files.
struct Killed
{
};

// What goes wrong around a start, by name: the secret store out of reach or not
// answering, key files lost or overwritten, databases locked, damaged or moved
// away, start-up lock files left behind, a full disk, another copy starting.
// Everything set up here is undone by endFaults.
class StartupFaultActions
{
public:
    static QString dbPath();
    static QByteArray readFile(const QString &path);
    // Every encrypted database starts with its own random salt.
    static QByteArray saltOf(const QString &path);
    // The key the program keeps for the database at path.
    static QByteArray keyOf(const QString &path);

protected:
    // For the start and the end of each test.
    void beginFaults();
    void endFaults();

    // Does the actions, joined by "+", in turn.
    void act(const QString &actions);
    void makeHotJournal();
    // A plain SQLite file, as a tool or a copy by hand leaves it, holding one
    // row that tells it apart.
    void writePlainDatabase();
    // Cuts the database short: its key still opens its first page, and the
    // engine finds it malformed.
    void truncateDatabase();

    // Hooks of the current test.
    std::optional<TestHooks> m_hooks;
    std::unique_ptr<Database> m_locker;
    // Another copy of the program, started by "peer starts at once".
    std::unique_ptr<QProcess> m_peer;
    std::unique_ptr<QLockFile> m_heldLock;
    QString m_hiddenKey;
    // Databases the user moved out of the data folder, and the store's item then.
    QStringList m_movedOut;
    QString m_storeBefore;
    // Keys the test itself destroyed, by the salt of their database.
    QMap<QByteArray, QByteArray> m_lostKeys;
    // The ends the test cut off databases, by their salt: put back, they open
    // whole again.
    QMap<QByteArray, QByteArray> m_cutTails;
    // The bytes the test overwrote in databases, by their salt: their offset and
    // what was there.
    QMap<QByteArray, QPair<qint64, QByteArray>> m_overwritten;
    // Plain, unencrypted databases the test put in the program's place.
    int m_plainFiles = 0;

private:
    void breakPreferences();
    // Overwrites the middle of the first page of the courses table, which the
    // start-up never reads.
    void damageCoursesPage();
    // Reads the directory as the search window does when it opens: the index
    // is loaded, or its load fails and is reported.
    void readDirectory();
    // Puts something other than a note where the note of the key's home goes.
    void replaceNote(const QString &with);
};
