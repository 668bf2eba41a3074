#include "Preferences.h"

#include "SettingKeys.h"

#include "core/errors/ErrorSink.h"
#include "core/errors/Exceptions.h"
#include "core/storage/Database.h"

#include <iterator>

namespace {

const QString kSelect = QStringLiteral("SELECT value FROM preferences WHERE key = ?1");
const QString kReplace = QStringLiteral("REPLACE INTO preferences (key, value) VALUES (?1, ?2)");
const QString kCheck = QStringLiteral("SELECT id FROM preferences WHERE key = ?1");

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
    return QStringLiteral("SELECT * FROM Preferences WHERE Key = '") + key + QStringLiteral("';");
}

QString Preferences::replaceText(const QString &key, const QString &value)
{
    const QString shown = isSecret(key) ? QStringLiteral("********") : value;
    return QStringLiteral("REPLACE INTO Preferences ('Key','Value') VALUES ( '") + key + QStringLiteral("', '") + shown
        + QStringLiteral("' );");
}

QString Preferences::checkText(const QString &key)
{
    return QStringLiteral("SELECT id FROM Preferences WHERE Key = '") + key + QStringLiteral("';");
}

QString Preferences::GetPref(const QString &key) const
{
    Database &db = database();
    try {
        Statement statement = db.prepare(kSelect);
        statement.bindText(1, key);
        return statement.step() ? statement.text(0) : QString();
    } catch (const DatabaseException &e) {
        if (m_sink)
            m_sink->HandleError(QStringLiteral("DatabaseException"), selectText(key), QStringLiteral("App.GetPref"), &e);
        return QString();
    }
}

void Preferences::SetPref(const QString &key, const QString &value) const
{
    set(key, value);
}

std::optional<DatabaseException> Preferences::set(const QString &key, const QString &value) const
{
    Database &db = database();
    try {
        Statement statement = db.prepare(kReplace);
        statement.bindText(1, key);
        statement.bindText(2, value);
        statement.execute();
    } catch (const DatabaseException &e) {
        if (m_sink)
            m_sink->HandleError(QStringLiteral("DatabaseException"), replaceText(key, value), QStringLiteral("App.SetPref"),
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
    QString running = checkText(key);
    try {
        Statement check = db.prepare(kCheck);
        check.bindText(1, key);
        if (check.step())
            return std::nullopt;
        running = replaceText(key, defaultValue);
        Statement insert = db.prepare(kReplace);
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

void Preferences::Probe() const
{
    Statement statement = database().prepare(kSelect);
    statement.bindText(1, SettingKeys::EulaAccept);
    statement.step();
}

const QList<Preferences::Default> &Preferences::newFileDefaults()
{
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
