/*
 * Pure conversions between the preferences pages' widget states and the comma-separated or single
 * texts stored as settings; each stored form is read back by its partner function here.
 */
#include "PrefLists.h"

#include "core/text/TextLength.h"

namespace PrefLists {

QList<bool> CheckedFromStored(const QString &stored, int count)
{
    QList<bool> checked;
    checked.reserve(count);
    for (int index = 0; index < count; ++index)
        checked.append(stored.contains(QString::number(index)));
    return checked;
}

QString JoinChecked(const QList<bool> &checked)
{
    QString joined;
    for (int index = 0; index < checked.size(); ++index) {
        if (!checked.at(index))
            continue;
        if (!joined.isEmpty())
            joined += QLatin1Char(',');
        joined += QString::number(index);
    }
    return joined;
}

QStringList SuffixesFromStored(const QString &stored)
{
    // Splitting the empty text would give one empty row, so it gives none instead.
    if (stored.isEmpty())
        return {};
    return stored.split(QLatin1Char(','));
}

QString JoinSuffixes(const QStringList &suffixes)
{
    return suffixes.join(QLatin1Char(','));
}

QString DomainToStore(const QString &text)
{
    // Characters, not UTF-16 units.
    return TextLength::Characters(text) > 1 ? text : QString();
}

int AlumniRow(const QString &stored)
{
    bool ok = false;
    // Surrounding blanks are ignored: " 3 " gives 3, while "x" fails to parse and gives 0.
    const int value = stored.trimmed().toInt(&ok);
    return ok ? value : 0;
}

} // namespace PrefLists
