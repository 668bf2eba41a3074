#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// How the preferences window turns its pages into stored settings and back.
// Widget-free; every rule here is one a stored value depends on.
namespace PrefLists {

// Boxes 0..count-1 of a group from a stored list such as "1,2": a box is checked
// when its index, in decimal, occurs anywhere in the stored text (so "12" checks
// boxes 1 and 2). Every index of a group is one digit.
QList<bool> CheckedFromStored(const QString &stored, int count);
// The indexes of the checked boxes, ascending, joined by "," without blanks; the
// empty text when none is checked.
QString JoinChecked(const QList<bool> &checked);

// The rows of the portal suffix list from `portal_sufixes`: none for the empty
// text, else every piece between commas, empty pieces included.
QStringList SuffixesFromStored(const QString &stored);
// The rows joined by "," as they stand.
QString JoinSuffixes(const QStringList &suffixes);

// What a domain field stores for its text: the text unchanged when it is longer
// than one character, else the empty text.
QString DomainToStore(const QString &text);

// The alumni menu's row for a stored `alumni_options`: its whole-number value,
// 0 for an empty or unreadable one.
int AlumniRow(const QString &stored);

} // namespace PrefLists
