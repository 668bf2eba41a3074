/*
 * Builds the ordered request list for one sync. The three person resources always come first,
 * alumni only when chosen, then courses and classes. Every address ends in the page-size count.
 */
#include "ResourceTable.h"

#include "core/settings/SettingKeys.h"

QList<ResourceTable::Entry> ResourceTable::Build(const std::function<QString(const QString &)> &pref)
{
    // With PageSize at 1000 this is "&count=1000".
    const QString count = QStringLiteral("&count=") + QString::number(PageSize);
    QList<Entry> entries;
    entries.append({QStringLiteral("facstaff"),
                    QStringLiteral("facstaff.json?roles=") + pref(SettingKeys::FacStaffApiRoles) + count});
    entries.append({QStringLiteral("students"),
                    QStringLiteral("students.json?option=") + pref(SettingKeys::StudentOptions) + count});
    entries.append({QStringLiteral("parents"),
                    QStringLiteral("parents.json?option=") + pref(SettingKeys::ParentOptions) + count});

    // The settings page stores the index of the chosen row; 0 means no alumni.
    const qint64 alumni = pref(SettingKeys::AlumniOptions).trimmed().toLongLong();
    if (alumni > 0) {
        // The stored index is one past the API option: a stored 3 sends option=2.
        const QString option = QString::number(alumni - 1);
        const QString year = pref(SettingKeys::AlumniGradYear);
        // Only a four-character year is sent. Any other text, including an empty one, drops the
        // year filter.
        if (year.size() == 4)
            entries.append({QStringLiteral("alumni"), QStringLiteral("alumni.json?graduation_year=") + year
                                                          + QStringLiteral("&option=") + option + count});
        else
            entries.append({QStringLiteral("alumni"), QStringLiteral("alumni.json?option=") + option + count});
    }
    // The "?" is followed straight by the count, giving "courses.json?&count=1000".
    entries.append({QStringLiteral("courses"), QStringLiteral("courses.json?") + count});
    entries.append({QStringLiteral("classes"), QStringLiteral("classes.json?") + count});
    return entries;
}
