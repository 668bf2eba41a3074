/*
 * Turns an armed fault into the banner's text: scope() words which requests it matches, and
 * warning() checks it against the synthetic school and what the program's sync fetches with its
 * default choices. warning() tests in order: an unknown resource, then a resource the default
 * choices do not fetch. For a fault on a single page, it then checks whether that page exists
 * among all of the resource's records and among those the default choices select, using the
 * largest resource when the fault names "*".
 */
#include "FaultBanner.h"

#include "DirectoryRecords.h"
#include "SyntheticSchool.h"

#include <QLocale>
#include <QStringList>

namespace {

const QString anyResource = QStringLiteral("*");

// Courses and classes are counted directly; any other name counts the people whose role maps to
// it, so an unknown name gives 0.
qint64 recordsOf(const SyntheticSchool &school, const QString &resource)
{
    if (resource == QLatin1String("courses"))
        return school.courses().size();
    if (resource == QLatin1String("classes"))
        return school.classes().size();
    qint64 records = 0;
    for (const SyntheticSchool::Person &person : school.people())
        records += SyntheticSchool::resourceKey(person.role) == resource ? 1 : 0;
    return records;
}

// The pages the program asks for; page 1 always, for the record count.
qint64 pagesOf(qint64 records, qint64 pageSize)
{
    // Example: 1125 records at 1000 a page give 1124 / 1000 + 1 = 2 pages; 0 records still give
    // one page.
    return records <= pageSize ? 1 : (records - 1) / pageSize + 1;
}

QString number(qint64 value)
{
    // English digit grouping, so 1125 prints as "1,125".
    return QLocale(QLocale::English).toString(value);
}

QString pagesText(qint64 pages)
{
    return pages == 1 ? QStringLiteral("one page") : QStringLiteral("%1 pages").arg(pages);
}

// The option that makes the resource larger.
QString largerOption(const QString &resource)
{
    if (resource == QLatin1String("courses") || resource == QLatin1String("classes"))
        return QStringLiteral("a larger --") + resource;
    return resource == anyResource ? QStringLiteral("a larger school") : QStringLiteral("a larger --people");
}

} // namespace

QString FaultBanner::scope(const FaultPlan::Fault &fault)
{
    // Page 0 and resource "*" are the plan's wildcards.
    const QString page = fault.page == 0 ? QStringLiteral("every page") : QStringLiteral("page %1").arg(fault.page);
    const QString resource = fault.resource == anyResource ? QStringLiteral("every resource") : fault.resource;
    QString times;
    // A negative count means unlimited; the parser stores only -1 or a count from 1.
    if (fault.times < 0)
        times = QStringLiteral("every time");
    else if (fault.times == 1)
        times = QStringLiteral("once");
    else
        times = QStringLiteral("the first %1 times").arg(fault.times);
    return page + QStringLiteral(" of ") + resource + QStringLiteral(", ") + times;
}

QString FaultBanner::warning(const FaultPlan::Fault &fault, const SyntheticSchool &school, const Sync &sync)
{
    const QStringList &resources = DirectoryRecords::resources();
    const bool any = fault.resource == anyResource;
    if (!any && !resources.contains(fault.resource))
        return QStringLiteral("there is no resource %1 (%2): this fault never fires.")
            .arg(fault.resource, resources.join(QStringLiteral(", ")));
    // A resource absent from defaultRecords is one the default sync never requests.
    if (!any && !sync.defaultRecords.contains(fault.resource))
        return QStringLiteral("the program's default sync choices fetch no %1: this fault fires only once its "
                              "preferences choose some.")
            .arg(fault.resource);
    // A fault on every page meets page 1, which is always fetched, so no page check is needed.
    if (fault.page == 0)
        return {};

    // The largest resource the fault names: all its records, and those the default choices select.
    qint64 all = 0;
    qint64 chosen = 0;
    // With "*", the largest count of any resource decides, since a page that exists for one
    // resource is fetched for that one.
    for (const QString &resource : any ? resources : QStringList{fault.resource}) {
        all = qMax(all, recordsOf(school, resource));
        chosen = qMax(chosen, sync.defaultRecords.value(resource));
    }
    const QString subject = any ? QStringLiteral("the largest resource") : fault.resource;
    const qint64 allPages = pagesOf(all, sync.pageSize);
    // Example: page 3 of students in a school with 1125 students at 1000 a page: allPages is 2, so
    // the fault never fires.
    if (fault.page > allPages)
        return QStringLiteral("%1 has %2 records, %3 at the program's %4 records a page: page %5 is never asked "
                              "for, so this fault never fires (%6 gives more pages).")
            .arg(subject, number(all), pagesText(allPages), number(sync.pageSize), QString::number(fault.page),
                 largerOption(fault.resource));
    const qint64 chosenPages = pagesOf(chosen, sync.pageSize);
    // Example: 1125 students but default choices that select 900: chosenPages is 1, so page 2
    // waits for wider preferences.
    if (fault.page > chosenPages)
        return QStringLiteral("the program's default sync choices select %1 records of %2, %3: page %4 is asked "
                              "for only once its preferences choose more (or with %5).")
            .arg((any ? QStringLiteral("at most ") : QString()) + number(chosen),
                 any ? QStringLiteral("a resource") : fault.resource, pagesText(chosenPages),
                 QString::number(fault.page), largerOption(fault.resource));
    return {};
}
