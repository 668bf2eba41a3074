/*
 * Turns a reply body into a page of records: Load drops a leading byte-order mark, treats a blank
 * body as an empty page, rejects text not opening with "{" or "[", and parses the rest. Count and
 * Element then read the parsed document; an object counts its names, but Element refuses it, so a
 * loop over Count fails on its first element.
 */
#include "JsonPage.h"

#include "core/errors/Exceptions.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {
constexpr QByteArrayView Utf8Bom("\xEF\xBB\xBF");
} // namespace

JsonPage JsonPage::Load(const QByteArray &body)
{
    JsonPage page;
    // A byte-order mark some servers put before UTF-8 text is not part of the JSON.
    const QByteArray text = body.startsWith(Utf8Bom)
        ? QByteArray::fromRawData(body.constData() + Utf8Bom.size(), body.size() - Utf8Bom.size())
        : body;
    qsizetype first = 0;
    // Whitespace is skipped only to find the opening character; the parser still gets the whole
    // text. "  \n" ends with first == size, an empty page.
    while (first < text.size() && QChar::isSpace(uchar(text.at(first))))
        ++first;
    if (first == text.size())
        return page;
    const char opening = text.at(first);
    if (opening != '{' && opening != '[')
        throw JSONException(QStringLiteral("The reply is not JSON: it starts with neither \"{\" nor \"[\"."));
    QJsonParseError error;
    page.m_document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        throw JSONException(QStringLiteral("The reply is not valid JSON: %1 at character %2.")
                                .arg(error.errorString())
                                .arg(error.offset));
    return page;
}

qsizetype JsonPage::Count() const
{
    if (m_document.isArray())
        return m_document.array().size();
    if (m_document.isObject())
        return m_document.object().size();
    // A page from a blank body holds no document, so it counts 0 and a loop over it maps nothing.
    return 0;
}

QJsonValue JsonPage::Element(qsizetype index) const
{
    if (m_document.isObject())
        throw JSONException(QStringLiteral("The reply is an object where a list of records was expected."));
    const QJsonArray array = m_document.array();
    if (index < 0 || index >= array.size())
        throw OutOfBoundsException(QStringLiteral("The reply has no element %1.").arg(index));
    return array.at(index);
}
