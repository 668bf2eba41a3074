#pragma once

#include "FaultPlan.h"

#include <QHash>
#include <QString>

class SyntheticSchool;

// How the directory server's start-up banner shows an armed fault: which
// requests it spoils, and a warning when the program's sync would not make one.
class FaultBanner
{
public:
    // "page 2 of students, once", "every page of every resource, every time"
    static QString scope(const FaultPlan::Fault &fault);

    // What the program asks of this school: pageSize records a page, and with
    // its default sync choices the records of each resource those select (a
    // resource they do not fetch is absent).
    struct Sync
    {
        qint64 pageSize = 1000;
        QHash<QString, qint64> defaultRecords;
    };
    // Why the fault never fires (a resource the school does not have, a page
    // past the last of all its records), or fires only once the preferences
    // choose more (a resource or page the default choices do not reach); empty
    // when a sync with the default choices meets it.
    static QString warning(const FaultPlan::Fault &fault, const SyntheticSchool &school, const Sync &sync);
};
