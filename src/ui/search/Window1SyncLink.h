#pragma once

#include "core/sync/SearchWindowLink.h"

class QNetworkAccessManager;

// The search window's side of the directory sync, on the shared Window1.
class Window1SyncLink : public SearchWindowLink
{
public:
    // The one link; it reaches the shared window, creating it on first use.
    static Window1SyncLink *instance();

    void SetDataCacheLabel(const QString &text) override;
    void SetRecordCountLabel(const QString &text) override;
    void EnableSearchField(bool focus) override;
    void ShowEmptyCache() override;
    // The search window's connection, that the directory requests go through.
    static QNetworkAccessManager *URLConnection1();
};
