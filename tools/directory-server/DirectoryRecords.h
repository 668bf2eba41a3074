#pragma once

#include "SyntheticSchool.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// The records of a synthetic school as the directory API sends them: one JSON
// object per record, and the records of a resource that a query's filters select.
class DirectoryRecords
{
public:
    // The query keys that select records; an absent or empty key selects all.
    struct Filter
    {
        QSet<int> roles; // facstaff: `roles`, indexes of SyntheticSchool::facStaffRoles()
        QSet<int> options; // students, parents, alumni: `option`
        int graduationYear = 0; // alumni: `graduation_year`, 0 for any
    };

    explicit DirectoryRecords(const SyntheticSchool &school);

    static const QStringList &resources();

    // Positions, in the resource's own order, of the records the filter selects;
    // the resource must be one of resources().
    QList<int> select(const QString &resource, const Filter &filter);
    // The compact JSON object of the record at a position of the resource.
    QByteArray json(const QString &resource, int position);

private:
    bool selects(const SyntheticSchool::Person &person, const QString &resource, const Filter &filter) const;
    static QByteArray personJson(const SyntheticSchool::Person &person);

    const SyntheticSchool &m_school;
    // Positions in m_school.people() by resource.
    QHash<QString, QList<int>> m_peopleByResource;
    QHash<QString, QList<int>> m_selections;
    QHash<QString, QList<QByteArray>> m_json;
};
