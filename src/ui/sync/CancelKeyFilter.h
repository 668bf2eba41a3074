#pragma once

#include "core/sync/CancelInput.h"

#include <QObject>
#include <functional>
#include <memory>

class QKeyEvent;

// While it exists the program takes no input but the cancel keys: an
// application-wide filter that swallows keys, mouse, wheel, touch, drag and
// close events (so no window closes, no setting changes and no second sync
// starts), and the activation changes that make windows refresh their status
// labels; it lets everything else through (painting, timers, sockets, queued
// calls). A cancel key is remembered until asked for, and announced at once
// (CancelKeyPressed) for a wait that must end. Open the run's own message boxes
// inside a Suspend scope so that they can be answered.
class CancelKeyFilter : public QObject, public CancelInput
{
    Q_OBJECT

public:
    CancelKeyFilter();
    ~CancelKeyFilter() override;

    // A filter for one sync run; cancelled is called at once when a cancel key
    // comes (see DirectorySync::Environment::cancelInput).
    static std::unique_ptr<CancelInput> Start(std::function<void()> cancelled);

    // Delivers the input waiting in the queue, then tells whether a cancel key
    // came since the run began.
    bool Pressed() override;

    // Esc and Ctrl+period (Command-period on macOS).
    static bool IsCancelKey(const QKeyEvent *event);

Q_SIGNALS:
    void CancelKeyPressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_pressed = false;
};
