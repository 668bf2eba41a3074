/*
 * Parses the written fault forms into Fault entries and hands them out per request. add()
 * validates each part and appends one fault only when all parts read, so faults keep the order
 * they were given in. take() then matches them against each request and counts down their limited
 * uses.
 */
#include "FaultPlan.h"

#include <QStringList>

bool FaultPlan::add(const QString &written, QString *error)
{
    auto fail = [&](const QString &reason) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(written, reason);
        return false;
    };
    // Splitting on ':' means no part can hold a colon: "status-text=a:b" reads "b" as TIMES.
    const QStringList parts = written.split(QLatin1Char(':'));
    if (parts.size() < 3 || parts.size() > 4)
        return fail(QStringLiteral("expected RESOURCE:PAGE:KIND[:TIMES]"));

    Fault fault;
    fault.resource = parts.at(0);
    if (fault.resource.isEmpty())
        return fail(QStringLiteral("no resource"));
    bool ok = true;
    // A written 0 parses like "*" and so matches any page.
    fault.page = parts.at(1) == QLatin1String("*") ? 0 : parts.at(1).toInt(&ok);
    if (!ok || fault.page < 0)
        return fail(QStringLiteral("the page must be a number or *"));
    if (parts.size() == 4) {
        // Without a fourth part, times stays -1, meaning unlimited.
        fault.times = parts.at(3).toInt(&ok);
        if (!ok || fault.times < 1)
            return fail(QStringLiteral("TIMES must be a number from 1"));
    }

    // The kind is the text before the first '=', and the argument is everything after it, so
    // "status-text=a=b" gives the text "a=b".
    const QString kind = parts.at(2).section(QLatin1Char('='), 0, 0);
    const QString argument = parts.at(2).section(QLatin1Char('='), 1);
    if (kind == QLatin1String("status")) {
        fault.kind = Fault::Kind::Status;
        fault.status = argument.toInt(&ok);
        if (!ok || fault.status < 100 || fault.status > 599)
            return fail(QStringLiteral("status needs an HTTP status code"));
    } else if (kind == QLatin1String("status-text")) {
        fault.kind = Fault::Kind::StatusText;
        // Empty text is allowed here; it stands for no Status header.
        fault.text = argument.toUtf8();
        if (fault.text.contains('\r') || fault.text.contains('\n'))
            return fail(QStringLiteral("status-text must be one line"));
    } else if (kind == QLatin1String("body")) {
        fault.kind = Fault::Kind::Body;
        fault.text = argument.toUtf8();
        if (fault.text != "html" && fault.text != "empty" && fault.text != "object")
            return fail(QStringLiteral("body must be html, empty or object"));
    } else if (kind == QLatin1String("drop") && argument.isEmpty()) {
        fault.kind = Fault::Kind::Drop;
    } else if (kind == QLatin1String("stall") && argument.isEmpty()) {
        fault.kind = Fault::Kind::Stall;
    } else if (kind == QLatin1String("cut") && argument.isEmpty()) {
        fault.kind = Fault::Kind::Cut;
    } else if (kind == QLatin1String("short") && argument.isEmpty()) {
        fault.kind = Fault::Kind::Short;
    } else if (kind == QLatin1String("bad-gzip") && argument.isEmpty()) {
        // bad-gzip is the encoding kind with its name fixed to gzip.
        fault.kind = Fault::Kind::Encoding;
        fault.text = "gzip";
    } else if (kind == QLatin1String("encoding")) {
        fault.kind = Fault::Kind::Encoding;
        fault.text = argument.toUtf8();
        if (fault.text.isEmpty() || fault.text.contains('\r') || fault.text.contains('\n'))
            return fail(QStringLiteral("encoding needs a name on one line"));
    } else {
        return fail(QStringLiteral("unknown kind (status=, status-text=, body=, drop, stall, cut, short, bad-gzip, "
                                   "encoding=)"));
    }
    m_faults.append(fault);
    return true;
}

QList<FaultPlan::Fault> FaultPlan::take(const QString &resource, int page)
{
    QList<Fault> spoiling;
    for (Fault &fault : m_faults) {
        // A fault whose times has reached 0 is used up; it stays in the list but never matches
        // again.
        if (fault.times == 0 || (fault.resource != QLatin1String("*") && fault.resource != resource)
            || (fault.page != 0 && fault.page != page))
            continue;
        // Example: "students:2:drop:2" spoils the first two requests for page 2 of students, with
        // times going 2, 1, 0; each returned copy carries the count left after its use.
        if (fault.times > 0)
            --fault.times;
        spoiling.append(fault);
    }
    return spoiling;
}
