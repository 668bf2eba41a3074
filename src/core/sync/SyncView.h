#pragma once

#include <QString>

// The status controls of the API settings panel, as the sync drives them.
class SyncView
{
public:
    virtual ~SyncView() = default;

    virtual void SetUpdateButtonEnabled(bool enabled) = 0;
    virtual void SetDataCacheText(const QString &text) = 0;
    virtual void SetRecordCountText(const QString &text) = 0;
    virtual void SetCancelHint(const QString &text) = 0;
    virtual void SetProgressVisible(bool visible) = 0;
    // The value may pass the maximum; the bar then shows itself full.
    virtual void SetProgressValue(double value) = 0;
    virtual double ProgressValue() const = 0;
    virtual void SetProgressMaximum(int maximum) = 0;
    virtual void SetWheelVisible(bool visible) = 0;
    // The line that says how the last run ended when it did not complete (the
    // directory kept in use); empty during a run and after a completed one. A
    // view without such a line shows nothing.
    virtual void SetOutcomeText(const QString &text) { Q_UNUSED(text); }
};
