#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class Database;
class DatabaseException;
class ErrorSink;
class SecretStore;

// Why the local database could not be opened or created at start-up, sorted by
// what the user can do about it.
struct StartupFault
{
    enum class Kind {
        None,
        // Nothing is wrong with the file: it is locked, its key cannot be reached
        // now, the disk is full. Trying again later may succeed; the file must
        // never be set aside for it.
        Passing,
        // The file cannot be used as it is (not a database, malformed, the key
        // does not open it, the settings table is unusable).
        Damage,
    };
    Kind kind = Kind::None;
    QString cause;         // for the user, naming the file or the store at fault
    bool creating = false; // a new database could not be made

    bool failed() const { return kind != Kind::None; }
    static StartupFault passing(QString cause, bool creating = false);
    static StartupFault damage(QString cause);
    // Sorted by the engine's result code.
    static StartupFault of(const DatabaseException &e, bool creating = false);
};

// Opens or creates the local database at start-up. The caller holds the
// start-up lock (see App::OpenDatabase), so no other copy of the program
// creates, repairs or sets aside the same files meanwhile.
class DatabaseOpener
{
public:
    // publish, when given, receives each connection as soon as it is made.
    using Publish = std::function<void(const std::shared_ptr<Database> &)>;
    DatabaseOpener(SecretStore *store, ErrorSink *sink, Publish publish = {});

    struct Result
    {
        // Always set; connected only when there is no fault.
        std::shared_ptr<Database> db;
        StartupFault fault;
        // The key tried on the file; set aside with it when the file is damaged.
        QByteArray key;
        // An existing file was opened (not created).
        bool existing = false;
    };

    // An existing file: its key (the key file, then the secret store), the
    // connection, a first start that was cut short completed, missing tables
    // made, missing settings added.
    Result openExisting(const QString &path);
    // A new file with its key, schema and default settings, in one transaction:
    // on any failure nothing is left behind.
    Result create(const QString &path);

    // An identity of the file at the path (device, inode, size, time), to tell
    // whether it is still the one that failed. Empty when there is no file.
    static QByteArray fileIdentity(const QString &path);

    // The platform's word for the secret store, for messages.
    static QString storeName();

private:
    bool initialize(Result &result, bool existing);
    void report(const QString &detail, const DatabaseException &e);

    std::shared_ptr<Database> newConnection();

    SecretStore *m_store;
    ErrorSink *m_sink;
    Publish m_publish;
};
