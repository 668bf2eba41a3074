#pragma once

#include "core/errors/Exceptions.h"

#include <QList>
#include <QString>
#include <optional>

class Database;
class ErrorSink;
class FlagKey;

// The settings store: text values under text keys in the table `preferences`.
// Keys match exactly, letter case included. Nothing is cached: every read sees
// the last write. Database failures are handed to the error sink, with the
// statement as the program has always reported it, and then read as "not set".
class Preferences
{
public:
    struct Default
    {
        QString key;
        QString value;
    };

    Preferences(Database *db, ErrorSink *sink);

    // The stored value, or the empty text when the key has no row or the read failed.
    QString GetPref(const QString &key) const;
    // Stores the value under the key, replacing any earlier one.
    void SetPref(const QString &key, const QString &value) const;
    // Stores the default only when the key has no row yet.
    void CheckPref(const QString &key, const QString &defaultValue) const;

    // A yes/no setting, read by its key's own rules (SettingKeys): whether the
    // program acts on it as on, and whether its check box shows it checked. A
    // failed read reads as the empty text does.
    bool IsOn(const FlagKey &key) const;
    bool BoxChecked(const FlagKey &key) const;

    // The settings every file holds, as a new file receives them and in that
    // order: the rows of SettingKeys::Defaults.
    static const QList<Default> &newFileDefaults();
    // The same keys in the order an existing file is checked, with the defaults
    // that an existing file gets for a missing key.
    static const QList<Default> &existingFileDefaults();

    // Every key is processed and each failure reported; the first failure is
    // returned, so that start-up can tell a settings store that cannot be used.
    std::optional<DatabaseException> WriteNewFileDefaults() const;
    std::optional<DatabaseException> CheckExistingFileDefaults() const;
    // Throws when the settings cannot be read (the table lacks a column, say).
    void Probe() const;

    // Settings whose values never appear in a report or a log.
    static bool isSecret(const QString &key);

    // The statement texts that reports show for each operation.
    static QString selectText(const QString &key);
    static QString replaceText(const QString &key, const QString &value);
    static QString checkText(const QString &key);

private:
    Database &database() const;
    std::optional<DatabaseException> set(const QString &key, const QString &value) const;
    std::optional<DatabaseException> check(const QString &key, const QString &defaultValue) const;

    Database *m_db;
    ErrorSink *m_sink;
};
