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

private:
    enum class Answer { TryAgain, Quit, SetAside };
    // Takes the start-up lock and finishes a set-aside cut short.
    static StartupFault LockDataFolder(StartupLock &lock, const QString &path);
    bool SetAsideDatabase(const QString &path, const QByteArray &failedFile, const QByteArray &key);
    Answer AskAboutFault(const QString &path, const StartupFault &fault);

    SecretStore *m_store;
    ErrorSink *m_sink;
};
