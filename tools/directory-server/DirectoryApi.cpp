/*
 * Turns a request target into a Route, then turns the method, the Route and the Authorization
 * header into a DirectoryReply. route() only parses the target, and reply() does the checking.
 * reply() checks the resource, then the method, then the credentials, then the query values. It
 * then asks DirectoryRecords which positions are selected and joins the cached JSON of one page
 * into an array. Each error carries the API's Status text and a small JSON body holding a message.
 */
#include "DirectoryApi.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

// A comma list of whole numbers ("1,2"); false when a piece is not one.
bool readNumbers(const QString &text, QSet<int> *numbers)
{
    // Empty pieces are skipped, so an absent key, "" and "1,,2" all succeed. " 2" reads as 2 after
    // trimming. On a bad piece, the numbers read before it stay in the set, but the caller answers
    // 400 anyway.
    for (const QString &piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int value = piece.trimmed().toInt(&ok);
        if (!ok)
            return false;
        numbers->insert(value);
    }
    return true;
}

// Compares two texts in time that does not depend on where they differ.
bool sameSecret(const QByteArray &a, const QByteArray &b)
{
    // Texts of different length return at once. Texts of equal length go through every byte, and
    // each XOR is folded into one accumulator with no early exit.
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

} // namespace

DirectoryReply DirectoryReply::error(int status, const QByteArray &reason, const QString &message)
{
    DirectoryReply reply;
    reply.status = status;
    reply.reason = reason;
    // For example, error(404, "Not Found", m) gives statusText "404 Not Found" and the body
    // {"message":m}.
    reply.statusText = QByteArray::number(status) + ' ' + reason;
    reply.body = QJsonDocument(QJsonObject{{"message", message}}).toJson(QJsonDocument::Compact);
    return reply;
}

// m_records indexes *m_school in the initializer list. This works only because m_school is
// declared before m_records, so the school is already owned when the records are built.
DirectoryApi::DirectoryApi(std::unique_ptr<SyntheticSchool> school, Credentials credentials)
    : m_school(std::move(school))
    , m_credentials(std::move(credentials))
    , m_records(*m_school)
{
}

DirectoryApi::Route DirectoryApi::route(const QByteArray &target) const
{
    Route route;
    const qsizetype question = target.indexOf('?');
    // Only the part before '?' is percent-decoded as the path. With short code "xy",
    // "/xy/v2/students.json" gives the resource "students", since the 5 strips ".json". A name not
    // in resources() leaves the resource empty.
    const QString path = QUrl::fromPercentEncoding(target.left(question < 0 ? target.size() : question));
    const QString prefix = QLatin1Char('/') + m_credentials.shortCode + QLatin1String("/v2/");
    if (path.startsWith(prefix) && path.endsWith(QLatin1String(".json"))) {
        const QString resource = path.mid(prefix.size(), path.size() - prefix.size() - 5);
        if (DirectoryRecords::resources().contains(resource))
            route.resource = resource;
    }
    if (question >= 0) {
        // Fields split by "&", each name "=" value; "courses.json?&count=…" has an empty first field.
        for (const QByteArray &field : target.mid(question + 1).split('&')) {
            if (field.isEmpty())
                continue;
            const qsizetype equals = field.indexOf('=');
            const QByteArray name = equals < 0 ? field : field.left(equals);
            const QByteArray value = equals < 0 ? QByteArray() : field.mid(equals + 1);
            // A field with no '=' is a key with an empty value. When a key repeats, its last value
            // wins.
            route.query.insert(QUrl::fromPercentEncoding(name), QUrl::fromPercentEncoding(value));
        }
    }
    // A missing or non-numeric page becomes 1 here, so route.page is always a number. reply()
    // parses page again and refuses such values.
    bool ok = false;
    const int page = route.query.value(QStringLiteral("page")).toInt(&ok);
    route.page = ok ? page : 1;
    return route;
}

DirectoryReply DirectoryApi::reply(const QByteArray &method, const Route &route, const QByteArray &authorization)
{
    // The checks run in this order, so an unknown resource gets 404 even without credentials, and
    // a wrong method gets 405 before the credentials are looked at.
    if (route.resource.isEmpty())
        return DirectoryReply::error(404, "Not Found", QStringLiteral("No such resource."));
    if (method != "GET") {
        DirectoryReply reply = DirectoryReply::error(405, "Method Not Allowed", QStringLiteral("Only GET is served."));
        reply.headers.append({QByteArray("Allow"), QByteArray("GET")});
        return reply;
    }
    if (!authorized(authorization)) {
        DirectoryReply reply = DirectoryReply::error(401, "Unauthorized", QStringLiteral("Invalid credentials."));
        reply.headers.append(
            {QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"directory\", charset=\"UTF-8\"")});
        return reply;
    }

    DirectoryRecords::Filter filter;
    const QString &resource = route.resource;
    if (resource == QLatin1String("facstaff")
        && !readNumbers(route.query.value(QStringLiteral("roles")), &filter.roles))
        return DirectoryReply::error(400, "Bad Request", QStringLiteral("roles must list role numbers."));
    if ((resource == QLatin1String("students") || resource == QLatin1String("parents")
         || resource == QLatin1String("alumni"))
        && !readNumbers(route.query.value(QStringLiteral("option")), &filter.options))
        return DirectoryReply::error(400, "Bad Request", QStringLiteral("option must list option numbers."));
    const QString year = route.query.value(QStringLiteral("graduation_year"));
    // graduation_year is read only for alumni. 0 and negatives are refused because 0 means "any
    // year" in the filter.
    if (resource == QLatin1String("alumni") && !year.isEmpty()) {
        bool ok = false;
        filter.graduationYear = year.toInt(&ok);
        if (!ok || filter.graduationYear <= 0)
            return DirectoryReply::error(400, "Bad Request", QStringLiteral("graduation_year must be a year."));
    }

    bool countOk = true;
    bool pageOk = true;
    const QString countText = route.query.value(QStringLiteral("count"));
    const QString pageText = route.query.value(QStringLiteral("page"));
    // An absent count means 100 and an absent page means 1. Values such as "0", "-3" or "x" are
    // refused.
    const int count = countText.isEmpty() ? 100 : countText.toInt(&countOk);
    const int page = pageText.isEmpty() ? 1 : pageText.toInt(&pageOk);
    if (!countOk || count < 1 || !pageOk || page < 1)
        return DirectoryReply::error(400, "Bad Request",
                                     QStringLiteral("count and page must be whole numbers from 1."));
    // A count above maxPageSize is served as maxPageSize records, not refused.
    const qint64 size = qMin(count, maxPageSize);

    const QList<int> selected = m_records.select(resource, filter);
    DirectoryReply reply;
    reply.headers.append({QByteArray("X-Total-Count"), QByteArray::number(selected.size())});
    // For example, count=250 and page=3 with 600 selected gives first=500 and end=600, so 100
    // records. page=5 gives first=1000, which is past end, so the body is "[]" and records is 0.
    // qint64 keeps (page-1)*size from overflowing.
    const qint64 first = (qint64(page) - 1) * size;
    const qint64 end = qMin<qint64>(first + size, selected.size());
    reply.body.reserve(end > first ? (end - first) * 300 : 2);
    reply.body.append('[');
    for (qint64 i = first; i < end; ++i) {
        if (i > first)
            reply.body.append(',');
        reply.body.append(m_records.json(resource, selected.at(i)));
    }
    reply.body.append(']');
    reply.records = qMax<qint64>(0, end - first);
    reply.total = selected.size();
    return reply;
}

bool DirectoryApi::authorized(const QByteArray &authorization) const
{
    // The scheme is compared ignoring case and must be followed by a space. Invalid base64 makes
    // decoded false. Otherwise the decoded text must equal user ":" password in UTF-8.
    const QByteArray value = authorization.trimmed();
    const qsizetype blank = value.indexOf(' ');
    if (blank < 0 || value.left(blank).toLower() != "basic")
        return false;
    const auto decoded =
        QByteArray::fromBase64Encoding(value.mid(blank + 1).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray expected = (m_credentials.user + QLatin1Char(':') + m_credentials.password).toUtf8();
    return decoded && sameSecret(*decoded, expected);
}
