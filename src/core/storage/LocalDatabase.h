#pragma once

#include <QString>
#include <QStringList>

// Where the local database lives and what it holds.
class LocalDatabase
{
public:
    // "Tessorin" in the user's application-data folder.
    static QString DataFolder();
    static QString FileName() { return QStringLiteral("TessorinV1.sqlite"); }

    // The seven schema texts, in order.
    static const QStringList &SchemaTexts();
    // The seven texts joined with nothing between them: what a new file runs,
    // and what a report of its failure shows.
    static QString SchemaScript();
    // Creates whatever an existing file lacks (an interrupted first start).
    static QString RepairScript();
    static QStringList TableNames();
    // Settings of every connection: room for the whole directory cache decrypted
    // in memory (64 MiB). (How long a connection waits for another's lock is
    // Database::busyTimeout(), set when the connection opens.)
    static QString TuningScript();
};
