#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The recents of one run: the texts of the picked records, oldest first, a text
// picked twice listed twice, and for each text the key and kind of its latest pick.
class RecentItems
{
public:
    void Add(const QString &text, const QString &key, const QString &kind);

    const QStringList &Texts() const { return recentItemsText; }
    // The key and kind of the latest pick shown as text; empty for a text never picked.
    QString KeyOf(const QString &text) const { return recentItemsPK.value(text); }
    QString KindOf(const QString &text) const { return recentItemsRole.value(text); }

private:
    QStringList recentItemsText;
    QHash<QString, QString> recentItemsPK;
    QHash<QString, QString> recentItemsRole;
};
