/*
 * Add appends the text even when already listed, and overwrites its key and kind.
 */
#include "RecentItems.h"

void RecentItems::Add(const QString &text, const QString &key, const QString &kind)
{
    recentItemsText.append(text);
    recentItemsPK.insert(text, key);
    recentItemsRole.insert(text, kind);
}
