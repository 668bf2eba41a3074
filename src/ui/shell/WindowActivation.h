#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

// Gives the keyboard back when the program's active window closes. A window
// manager activates another window then; where the desktop leaves that to the
// program (no window manager, some Wayland compositors) none would be active and
// typing would go nowhere. So the window that was active before the closed one
// (the window that opened it, as a rule) is raised and activated again.
//
// Installed as an event filter of the application: it watches windows becoming
// active and being hidden. Main thread only.
class WindowActivation : public QObject
{
    Q_OBJECT

public:
    // How a window takes the keyboard back.
    using HandOver = std::function<void(QWidget *window)>;

    explicit WindowActivation(QObject *parent = nullptr);

    // Replaces the default, which raises and activates the window.
    void setHandOver(HandOver handOver);

    // Raises the window above the program's others and asks to make it active.
    static void bringToFront(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void closed(QWidget *window);
    void handBack(const QPointer<QWidget> &closedWindow, quint64 shownAtClose);

    // Windows in the order they were last active, the latest last.
    QList<QPointer<QWidget>> m_activated;
    HandOver m_handOver;
    // Windows shown so far.
    quint64 m_shown = 0;
};
