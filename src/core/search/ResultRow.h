#pragma once

#include <QString>

// One row of the result list: the text shown and three cells stored with it.
struct ResultRow
{
    QString text;   // cell 0: what the list shows
    QString detail; // cell 1: e-mail of a person, course id, class description
    QString kind;   // cell 2: grade or role of a person, "course" or "class"
    QString key;    // cell 3: the record key

    bool operator==(const ResultRow &other) const = default;
};
