/*
 * Parses one API reply body into a QJsonDocument and reads it as a list of records. Load rejects a
 * body whose first non-space character is neither "{" nor "[", and it reports parse errors with
 * their character offset. A body that is empty or all whitespace gives an empty page whose Count
 * is 0. Element reads arrays only.
 */
#include "JsonPage.h"

#include "app/Exceptions.h"

#include <QJsonArray>
#include <QJsonObject>

JsonPage JsonPage::Load(const QByteArray &body)
{
    JsonPage page;
    qsizetype first = 0;
    while (first < body.size() && QChar::isSpace(uchar(body.at(first))))
        ++first;
    // An empty page keeps a null document: Count gives 0 and Element throws OutOfBounds for every
    // index.
    if (first == body.size())
        return page;
    const char opening = body.at(first);
    if (opening != '{' && opening != '[')
        throw JSONException(QStringLiteral("The reply is not JSON: it starts with neither \"{\" nor \"[\"."));
    QJsonParseError error;
    page.m_document = QJsonDocument::fromJson(body, &error);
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
    // An object counts its keys here, while Element throws for any object.
    if (m_document.isObject())
        return m_document.object().size();
    return 0;
}

QJsonValue JsonPage::Element(qsizetype index) const
{
    if (m_document.isObject())
        throw JSONException(QStringLiteral("The reply is an object where a list of records was expected."));
    // A null document yields an empty array, so every index fails the bounds check.
    const QJsonArray array = m_document.array();
    if (index < 0 || index >= array.size())
        throw OutOfBoundsException(QStringLiteral("The reply has no element %1.").arg(index));
    return array.at(index);
}
