#pragma once

#include <QString>
#include <functional>
#include <optional>

class Database;

// The table `quick_links`: named paths that the user keeps. Every value goes
// into its statement as a bound parameter. Failures throw DatabaseException; the
// statement texts below are what reports show.
namespace QuickLinks {

struct Link
{
    qint64 id = 0;
    QString path;
    QString title;
};

QString selectAllText();
// The lookup of one link as reports name it, with the id written in.
QString selectOneText(const QString &id);
QString insertText();
QString replaceText();
QString deleteText();

// Every link in the order the database returns them; rows handed over before a
// failure stay handed over.
void ForEach(Database &db, const std::function<void(const Link &)> &take);
// The link with that id (decimal text); none when no row has it.
std::optional<Link> Get(Database &db, const QString &id);
// A new link; the database gives it its id, which is returned.
qint64 Insert(Database &db, const QString &path, const QString &title);
// Replaces the link with that id, which it keeps.
void Replace(Database &db, qint64 id, const QString &path, const QString &title);
void Delete(Database &db, qint64 id);

} // namespace QuickLinks
