#pragma once

#include "core/storage/DatabaseOpener.h"

#include <QByteArray>
#include <QString>
#include <memory>

class Database;
class ErrorSink;
class SecretStore;
class StartupLock;

// Start-up's part with the local database: opens or creates it under a lock
// that other copies of the program respect, and asks the user what to do when
// that fails: Try Again or Quit when the file is only out of reach, Set Aside
// and Start Over or Quit when it cannot be used, and all three when its key is
// in a keyring that is gone. Nothing is ever deleted.
class StartupDatabase
{
public:
    StartupDatabase(SecretStore *store, ErrorSink *sink);

    // The longest the start waits, with no window yet, for the secret store to
    // answer a call: past it the box says the store is not answering.
    static constexpr int StoreWaitMs = 10000;

    struct Outcome
    {
        bool opened = false;   // false: the user chose Quit, or setting aside failed
        bool existing = false; // an existing file was opened
    };
    // path: the database file, in the data folder. db is set to each connection
    // as it is made (reports made meanwhile read their setting through it);
    // afterwards it holds a connection, connected only when opened.
    Outcome Open(const QString &path, std::shared_ptr<Database> &db);

    // Damage the engine met once the program runs (cause: its message; key: the
    // key in use): offers the set-aside of start-up in the same box, whose other
    // button carries on with the file as it is. True when the user chose to set
    // it aside.
    static bool OfferSetAside(const QString &path, const QString &cause, const QByteArray &key);
    // Sets the database aside, its key (the one given, when it opens the file)
    // kept beside the copy. Nothing may use the file any more. False, once the
    // user has been told why, when nothing was set aside.
    bool SetAside(const QString &path, const QByteArray &key);

private:
    enum class Answer { TryAgain, Quit, SetAside };
    // Takes the start-up lock and finishes a set-aside cut short.
    static StartupFault LockDataFolder(StartupLock &lock, const QString &path);
    // copy, when given, is set to the copy's path (empty when nothing was set aside).
    bool SetAsideDatabase(const QString &path, const QByteArray &failedFile, const QByteArray &key,
                          QString *copy = nullptr);
    Answer AskAboutFault(const QString &path, const StartupFault &fault);
    // How setting the file aside treats it and its key, for the box.
    static QString SetAsideText(const StartupFault &fault);

    SecretStore *m_store;
    ErrorSink *m_sink;
};
