#pragma once

#include "core/sync/SyncListener.h"

class QNetworkAccessManager;

// The search window's side of the directory sync, on the shared Window1: its
// status labels, search field and record actions drawn from the run's events.
class Window1SyncLink : public SyncListener
{
public:
    // The one link; it reaches the shared window, creating it on first use.
    static Window1SyncLink *instance();

    void SyncStarted(int steps) override;
    void ResourceLoading(const QString &resourceKey) override;
    void SyncCompleted(const QString &timestamp, qint64 personCount) override;
    void SyncEnded(const SyncEnd &end) override;

    // The search window's connection, that the directory requests go through.
    static QNetworkAccessManager *URLConnection1();

private:
    // Enables the search field, and gives it the keyboard focus when asked.
    static void EnableSearchField(bool focus);
    // The state without data: the search field and the record actions disabled,
    // the record button showing the course caption and picture.
    static void ShowEmptyCache();
};
