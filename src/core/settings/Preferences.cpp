/*
 * Reads and writes rows of the settings table through parameterized statements on a borrowed
 * Database, and fills in default rows from the SettingKeys table. Each operation pairs the SQL it
 * runs with a separate report text. On a DatabaseException, the report text of the failing
 * statement goes to the error sink with an origin tag. The caller then gets empty text (reads),
 * nothing (SetPref, CheckPref) or the exception (the private set and check and the bulk default
 * routines). The default lists are built once from SettingKeys::Defaults and then shared. An
 * object holds only the two pointers, so DefaultSettings makes one per call.
 */
#include "Preferences.h"

#include "SettingKeys.h"

#include "core/errors/ErrorSink.h"
#include "core/errors/Exceptions.h"
#include "core/storage/Database.h"
#include "core/storage/ReportedStatement.h"

#include <iterator>

namespace {

// Each statement and the text that a report of its failure shows.
ReportedStatement selectStatement(const QString &key)
{
    // Only the first text is executed, with the key bound as ?1; the second text is only shown in
    // reports and is never run.
    return {QStringLiteral("SELECT value FROM preferences WHERE key = ?1"),
            QStringLiteral("SELECT * FROM Preferences WHERE Key = '") + key + QStringLiteral("';")};
}

ReportedStatement replaceStatement(const QString &key, const QString &value)
{
    // For report_smtp_password the report shows "********" in place of the value; the value that
    // is bound and stored is unchanged.
    const QString shown = Preferences::isSecret(key) ? QStringLiteral("********") : value;
    return {QStringLiteral("REPLACE INTO preferences (key, value) VALUES (?1, ?2)"),
            QStringLiteral("REPLACE INTO Preferences ('Key','Value') VALUES ( '") + key + QStringLiteral("', '") + shown
                + QStringLiteral("' );")};
}

ReportedStatement checkStatement(const QString &key)
{
    return {QStringLiteral("SELECT id FROM preferences WHERE key = ?1"),
            QStringLiteral("SELECT id FROM Preferences WHERE Key = '") + key + QStringLiteral("';")};
}

// A default's text; an empty default is the null text, not set.
QString valueText(const char *value)
{
    return *value ? QString::fromLatin1(value) : QString();
}

} // namespace

Preferences::Preferences(Database *db, ErrorSink *sink)
    : m_db(db)
    , m_sink(sink)
{
}

Database &Preferences::database() const
{
    // This is called before each try block, so this exception is not handled by the catch clauses
    // below.
    if (!m_db)
        throw NilObjectException(QStringLiteral("The local database is absent."));
    return *m_db;
}

bool Preferences::isSecret(const QString &key)
{
    return key == SettingKeys::ReportSmtpPassword.name();
}

QString Preferences::selectText(const QString &key)
{
    return selectStatement(key).reportText;
}

QString Preferences::replaceText(const QString &key, const QString &value)
{
    return replaceStatement(key, value).reportText;
}

QString Preferences::checkText(const QString &key)
{
    return checkStatement(key).reportText;
}

QString Preferences::GetPref(const QString &key) const
{
    Database &db = database();
    const ReportedStatement select = selectStatement(key);
    try {
        Statement statement = db.prepare(select.sql);
        statement.bindText(1, key);
        // Only the first row's first column counts; a key with no row gives the null text.
        return statement.step() ? statement.text(0) : QString();
    } catch (const DatabaseException &e) {
        if (m_sink)
            m_sink->HandleError(QStringLiteral("DatabaseException"), select.reportText, QStringLiteral("App.GetPref"), &e);
        return QString();
    }
}

// The returned failure is dropped here; set() has already reported it to the sink.
void Preferences::SetPref(const QString &key, const QString &value) const
{
    set(key, value);
}

std::optional<DatabaseException> Preferences::set(const QString &key, const QString &value) const
{
    Database &db = database();
    const ReportedStatement replace = replaceStatement(key, value);
    try {
        Statement statement = db.prepare(replace.sql);
        statement.bindText(1, key);
        statement.bindText(2, value);
        statement.execute();
    } catch (const DatabaseException &e) {
        if (m_sink)
            m_sink->HandleError(QStringLiteral("DatabaseException"), replace.reportText, QStringLiteral("App.SetPref"),
                                &e);
        return e;
    }
    return std::nullopt;
}

void Preferences::CheckPref(const QString &key, const QString &defaultValue) const
{
    check(key, defaultValue);
}

std::optional<DatabaseException> Preferences::check(const QString &key, const QString &defaultValue) const
{
    Database &db = database();
    const ReportedStatement checkOne = checkStatement(key);
    // Tracks the statement in flight, so that the report names whichever of the lookup or the
    // replace threw.
    QString running = checkOne.reportText;
    try {
        Statement check = db.prepare(checkOne.sql);
        check.bindText(1, key);
        // Any existing row, whatever its value, leaves the key untouched.
        if (check.step())
            return std::nullopt;
        const ReportedStatement replace = replaceStatement(key, defaultValue);
        running = replace.reportText;
        Statement insert = db.prepare(replace.sql);
        insert.bindText(1, key);
        insert.bindText(2, defaultValue);
        insert.execute();
    } catch (const DatabaseException &e) {
        if (m_sink)
            m_sink->HandleError(QStringLiteral("DatabaseException"), running, QStringLiteral("App.CheckPref"), &e);
        return e;
    }
    return std::nullopt;
}

bool Preferences::IsOn(const FlagKey &key) const
{
    // The FlagKey converts to its name for the lookup; the key's own rule then reads the text.
    return key.isOn(GetPref(key));
}

bool Preferences::BoxChecked(const FlagKey &key) const
{
    return key.boxChecked(GetPref(key));
}

void Preferences::Probe() const
{
    // Unlike GetPref, nothing is caught here and the step's result is ignored: only whether
    // preparing or stepping throws matters.
    Statement statement = database().prepare(selectStatement(SettingKeys::EulaAccept).sql);
    statement.bindText(1, SettingKeys::EulaAccept);
    statement.step();
}

const QList<Preferences::Default> &Preferences::newFileDefaults()
{
    // Built once, on the first call, in table order.
    static const QList<Default> defaults = [] {
        QList<Default> list;
        list.reserve(qsizetype(std::size(SettingKeys::Defaults)));
        for (const SettingKeys::Default &row : SettingKeys::Defaults)
            list.append({row.key, valueText(row.newFile)});
        return list;
    }();
    return defaults;
}

const QList<Preferences::Default> &Preferences::existingFileDefaults()
{
    static const QList<Default> defaults = [] {
        // The list is sized first so that each row can be written at its place; the static_assert
        // in SettingKeys requires places 0..n-1 once each, so every slot is filled. For example,
        // ParentOptions (7) and PortalSuffixes (8) are checked before AlumniOptions (9), even
        // though the table lists them after it.
        QList<Default> list(qsizetype(std::size(SettingKeys::Defaults)));
        for (const SettingKeys::Default &row : SettingKeys::Defaults)
            list[row.existingFilePlace] = {row.key, valueText(row.existingFile)};
        return list;
    }();
    return defaults;
}

std::optional<DatabaseException> Preferences::WriteNewFileDefaults() const
{
    std::optional<DatabaseException> first;
    // A failure does not stop the loop: if rows 3 and 5 fail, both are reported and row 3's
    // exception is returned.
    for (const Default &d : newFileDefaults()) {
        auto failure = set(d.key, d.value);
        if (failure && !first)
            first = std::move(failure);
    }
    return first;
}

std::optional<DatabaseException> Preferences::CheckExistingFileDefaults() const
{
    std::optional<DatabaseException> first;
    for (const Default &d : existingFileDefaults()) {
        auto failure = check(d.key, d.value);
        if (failure && !first)
            first = std::move(failure);
    }
    return first;
}
