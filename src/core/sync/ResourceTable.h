#pragma once

#include <QList>
#include <QString>
#include <functional>

// The resources one sync fetches, in order, each with the part of its request
// address that follows "/v2/" (without the page key).
class ResourceTable
{
public:
    // Records asked for per request.
    static constexpr qint64 PageSize = 1000;

    struct Entry
    {
        QString key;         // "facstaff", "students", "parents", "alumni", "courses" or "classes"
        QString relativeUrl; // for example "students.json?option=2&count=1000"
        bool operator==(const Entry &) const = default;
    };

    // Built from the sync settings, read through pref when each entry is made.
    // Setting values go into the addresses as they are stored.
    static QList<Entry> Build(const std::function<QString(const QString &key)> &pref);
};
