#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonValue>

// One page of a directory reply: a JSON array of records. An empty or blank
// reply is a page without records; any other reply must be JSON that starts
// with "{" or "[" (after a UTF-8 byte-order mark, if any). Failures throw
// JSONException.
class JsonPage
{
public:
    static JsonPage Load(const QByteArray &body);

    qsizetype Count() const;
    // The element at index (from 0). An object with names has no elements to
    // take by index (JSONException); an index past the end throws
    // OutOfBoundsException.
    QJsonValue Element(qsizetype index) const;

private:
    QJsonDocument m_document;
};
