/*
 * Builds the update request address by plain joining, with no escaping. Sorts a reply body into
 * failed, current or update available.
 */
#include "UpdateCheck.h"

#include <QStringList>

QString UpdateCheck::RequestUrl(const QString &serviceUrl, const QString &version, int stageCode, const QString &os)
{
    return serviceUrl + QStringLiteral("/versionUpdateCheck/?version=") + version + QStringLiteral("&stagecode=")
        + QString::number(stageCode) + QStringLiteral("&os=") + os;
}

UpdateCheck::Reply UpdateCheck::Parse(const QString &body)
{
    const QString keyword = body.trimmed();
    if (keyword.compare(QLatin1String("update_check_error"), Qt::CaseInsensitive) == 0)
        return {Reply::CheckFailed, {}, {}};
    if (keyword.compare(QLatin1String("no_update_needed"), Qt::CaseInsensitive) == 0)
        return {Reply::NoUpdateNeeded, {}, {}};
    // Splits the untrimmed body, so white space around the parts stays. "2.0|fixes|x" gives
    // version "2.0" and explanation "fixes".
    const QStringList parts = body.split(QLatin1Char('|'));
    if (parts.size() < 2)
        return {Reply::CheckFailed, {}, {}};
    return {Reply::UpdateAvailable, parts.at(0), parts.at(1)};
}
