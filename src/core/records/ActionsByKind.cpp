/*
 * Maps a selected record's kind, compared without regard to letter case, to its record actions and
 * menu state. IsPersonKind decides which kinds count as people. Both For and MenuItemsFor rely on
 * it.
 */
#include "ActionsByKind.h"

#include <QStringList>

namespace {

bool same(const QString &a, const char *b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

} // namespace

bool ActionsByKind::IsPersonKind(const QString &kind)
{
    for (const char *person : {"Nursery", "None", "student", "K", "PK", "facstaff", "parents", "students", "alumni"}) {
        if (same(kind, person))
            return true;
    }
    // Any kind holding "grade" in any case counts, so "Grade 5" is a person kind.
    return kind.contains(QLatin1String("Grade"), Qt::CaseInsensitive);
}

std::optional<ActionsByKind::Settings> ActionsByKind::For(const QString &key, const QString &kind)
{
    // An empty key gives none before the kind is looked at.
    if (key.isEmpty())
        return std::nullopt;
    Settings s;
    s.record = true;
    s.copy = true;
    // Courses and classes get only the record and copy actions, with a file picture.
    if (same(kind, "course") || same(kind, "class")) {
        const bool course = same(kind, "course");
        s.recordCaption = course ? QStringLiteral("Course Record") : QStringLiteral("Class Record");
        s.recordMenuText = course ? QStringLiteral("Go to Course Record") : QStringLiteral("Go to Class Record");
        s.recordPicture = RecordPicture::File;
        return s;
    }
    if (!IsPersonKind(kind))
        return std::nullopt;
    s.recordCaption = QStringLiteral("Person Record");
    s.recordMenuText = QStringLiteral("Go to Person Record");
    s.recordPicture = RecordPicture::Person;
    s.iam = s.portal = s.email = s.impersonate = true;
    return s;
}

ActionsByKind::MenuItems ActionsByKind::MenuItemsFor(const QString &key, const QString &kind)
{
    // The kind is checked before the key, so a person kind with an empty key still gives every
    // item, where For would give none.
    if (IsPersonKind(kind))
        return MenuItems::AllRecordItems;
    if (!key.isEmpty())
        return MenuItems::RecordPageOnly;
    return MenuItems::Unchanged;
}
