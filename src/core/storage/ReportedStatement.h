#pragma once

#include <QString>

// A statement as it runs, with its values bound, and as a failure's report
// names it, with the values written in. Each statement the reports name is
// made in one place that gives both, so that neither changes without the other.
struct ReportedStatement
{
    QString sql;
    QString reportText;
};
