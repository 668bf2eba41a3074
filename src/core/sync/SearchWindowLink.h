#pragma once

#include <QString>

// What the directory sync tells the search window: notifications only, never a
// question. The panel gets the search window's side from the composition root,
// so the sync needs none of the window's headers.
class SearchWindowLink
{
public:
    virtual ~SearchWindowLink() = default;

    virtual void SetDataCacheLabel(const QString &text) = 0;
    virtual void SetRecordCountLabel(const QString &text) = 0;
    // Enables the search field, and gives it the keyboard focus when asked.
    virtual void EnableSearchField(bool focus) = 0;
    // The state without data: the search field and the record actions disabled,
    // the record button showing the course caption and picture.
    virtual void ShowEmptyCache() = 0;
};
