#pragma once

#include "StartupFault.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class Database;
class DatabaseContents;
class ErrorSink;
class SecretStore;

// Opens or creates the local database at start-up. The caller holds the
// start-up lock (see App::OpenDatabase), so no other copy of the program
// creates, repairs or sets aside the same files meanwhile.
class DatabaseOpener
{
public:
    // contents: what each file holds besides its tables (the settings). publish,
    // when given, receives each connection as soon as it is made.
    using Publish = std::function<void(const std::shared_ptr<Database> &)>;
    DatabaseOpener(SecretStore *store, ErrorSink *sink, const DatabaseContents &contents, Publish publish = {});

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
    // made, missing contents added, where its key lives noted. Only the
    // engine's "not a database" means a wrong key: a key that opens the file
    // and meets damage shows the file damaged, whatever the store can say.
    Result openExisting(const QString &path);
    // A new file with its key, schema and contents, in one transaction:
    // on any failure nothing is left behind.
    Result create(const QString &path);
    // The store's item is the key of a database set aside that no key at hand
    // opens (its keyring did not give it): a new file keeps its key in the key
    // file, and the item is left as it is.
    void keepStoreItem() { m_keepStoreItem = true; }

    // An identity of the file at the path (device, inode, size, time), to tell
    // whether it is still the one that failed. Empty when there is no file.
    static QByteArray fileIdentity(const QString &path);

    // The platform's word for the secret store, for messages.
    static QString storeName();

private:
    bool initialize(Result &result, bool existing);
    // A file that is a plain, unencrypted SQLite database: no key opens it.
    static bool isPlainDatabase(const QString &path);
    void report(const QString &detail, const DatabaseException &e);

    std::shared_ptr<Database> newConnection();

    SecretStore *m_store;
    ErrorSink *m_sink;
    const DatabaseContents *m_contents;
    Publish m_publish;
    bool m_keepStoreItem = false;
};
