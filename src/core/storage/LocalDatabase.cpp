/*
 * Gives where the local database lives and what it holds as fixed texts: the folder path, seven
 * schema statements run in order, a repair form of the same script, the table names and the
 * settings each connection runs.
 */
#include "LocalDatabase.h"

#include <QDir>
#include <QStandardPaths>

QString LocalDatabase::DataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(QStringLiteral("Tessorin"));
}

const QStringList &LocalDatabase::SchemaTexts()
{
    // Built once on first use. The first text makes its unique index without IF NOT EXISTS, so
    // running this plain script on a file that already has the index fails.
    static const QStringList texts = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS preferences ( id INTEGER PRIMARY KEY, key TEXT NOT NULL, value TEXT); "
                       "CREATE UNIQUE INDEX idx_preferences_key ON preferences (key);"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS people ( id INTEGER  PRIMARY KEY, person_pk TEXT, first_name TEXT, "
                       "last_name TEXT, preferred_name TEXT, username TEXT, email_1 TEXT, current_grade TEXT, role TEXT, "
                       "display_string TEXT );"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS courses ( id INTEGER  PRIMARY KEY, internal_course_id TEXT, "
                       "course_id TEXT, course_name TEXT, subject TEXT, display_string TEXT );"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS classes ( id INTEGER  PRIMARY KEY, class_pk TEXT, class_id TEXT, "
                       "school_level TEXT, course TEXT, description TEXT, display_string TEXT );"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS quick_links ( id INTEGER  PRIMARY KEY, path TEXT, title TEXT );"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS find_query_links ( id INTEGER  PRIMARY KEY, path TEXT, title TEXT );"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS new_query_links ( id INTEGER  PRIMARY KEY, path TEXT, title TEXT );"),
    };
    return texts;
}

QString LocalDatabase::SchemaScript()
{
    // Nothing is needed between the texts because each already ends in a semicolon, e.g.
    // "...(key);CREATE TABLE IF NOT EXISTS people..." still reads as separate statements.
    return SchemaTexts().join(QString());
}

QString LocalDatabase::RepairScript()
{
    QString script = SchemaScript();
    // The index is the only statement lacking IF NOT EXISTS; after this replacement every
    // statement is skipped when its object exists, so the script can run over a partly made file.
    script.replace(QStringLiteral("CREATE UNIQUE INDEX idx_preferences_key"),
                   QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_preferences_key"));
    return script;
}

QStringList LocalDatabase::TableNames()
{
    // The same seven tables, in the same order, as SchemaTexts makes.
    return {QStringLiteral("preferences"), QStringLiteral("people"),           QStringLiteral("courses"),
            QStringLiteral("classes"),     QStringLiteral("quick_links"),      QStringLiteral("find_query_links"),
            QStringLiteral("new_query_links")};
}

QString LocalDatabase::TuningScript()
{
    // A negative cache_size counts KiB, not pages: -65536 is 65536 KiB, i.e. 64 MiB.
    return QStringLiteral("PRAGMA cache_size = -65536;");
}
