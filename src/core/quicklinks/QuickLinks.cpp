/*
 * Runs the quick_links statements against a Database. Each xxxText function returns a statement
 * text, and the operations prepare that same text and bind every value. selectOneStatement pairs
 * the parameterised lookup with a report text that has the id written in. Get binds the parsed id
 * and never writes it into the SQL.
 */
#include "QuickLinks.h"

#include "core/storage/Database.h"
#include "core/storage/ReportedStatement.h"

namespace QuickLinks {

QString selectAllText()
{
    return QStringLiteral("SELECT * FROM quick_links");
}

namespace {

// The lookup of one link, and the text that a report of its failure shows.
ReportedStatement selectOneStatement(const QString &id)
{
    // The first text is what gets prepared; the second, with the id quoted in, is only for
    // reports.
    return {QStringLiteral("SELECT * FROM quick_links WHERE id = ?"),
            QStringLiteral("SELECT * FROM quick_links WHERE id = '") + id + QStringLiteral("';")};
}

} // namespace

QString selectOneText(const QString &id)
{
    return selectOneStatement(id).reportText;
}

QString insertText()
{
    // The id is left out, so the database assigns it; Insert then reads it back.
    return QStringLiteral("Insert INTO quick_links ('path','title') VALUES (?,?)");
}

QString replaceText()
{
    return QStringLiteral("REPLACE INTO quick_links ('id','path','title') VALUES (?,?,?)");
}

QString deleteText()
{
    return QStringLiteral("DELETE from quick_links WHERE id = ?");
}

namespace {

Link linkOf(const Statement &row)
{
    Link link;
    // Columns are found by name, so the column order that SELECT * returns does not matter.
    link.id = row.int64(row.columnIndex(QStringLiteral("id")));
    link.path = row.text(row.columnIndex(QStringLiteral("path")));
    link.title = row.text(row.columnIndex(QStringLiteral("title")));
    return link;
}

} // namespace

void ForEach(Database &db, const std::function<void(const Link &)> &take)
{
    Statement rows = db.prepare(selectAllText());
    while (rows.step())
        take(linkOf(rows));
}

std::optional<Link> Get(Database &db, const QString &id)
{
    bool ok = false;
    // The id is trimmed before parsing: " 12 " gives 12, while "abc" returns none without touching
    // the database.
    const qint64 key = id.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // The id is bound, not written into the statement.
    Statement row = db.prepare(selectOneStatement(id).sql);
    row.bindInt64(1, key);
    // No matching row gives none, just as an id that cannot be parsed does.
    if (!row.step())
        return std::nullopt;
    return linkOf(row);
}

qint64 Insert(Database &db, const QString &path, const QString &title)
{
    Statement insert = db.prepare(insertText());
    insert.bindText(1, path);
    insert.bindText(2, title);
    insert.execute();
    // Read right after execute on the same Database, so it gives this insert's row id.
    return db.lastInsertRowId();
}

void Replace(Database &db, qint64 id, const QString &path, const QString &title)
{
    Statement replace = db.prepare(replaceText());
    replace.bindInt64(1, id);
    replace.bindText(2, path);
    replace.bindText(3, title);
    replace.execute();
}

void Delete(Database &db, qint64 id)
{
    Statement remove = db.prepare(deleteText());
    remove.bindInt64(1, id);
    remove.execute();
}

} // namespace QuickLinks
