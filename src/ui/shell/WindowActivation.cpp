#include "WindowActivation.h"

#include "core/errors/Guard.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

namespace {

// Windows and dialogs take the keyboard; menus, tool tips and the like do not.
bool takesTheKeyboard(const QWidget *widget)
{
    if (!widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

} // namespace

WindowActivation::WindowActivation(QObject *parent)
    : QObject(parent)
    , m_handOver(&WindowActivation::bringToFront)
{
}

void WindowActivation::setHandOver(HandOver handOver)
{
    m_handOver = handOver ? std::move(handOver) : HandOver(&WindowActivation::bringToFront);
}

void WindowActivation::bringToFront(QWidget *window)
{
    window->raise();
    window->activateWindow();
}

bool WindowActivation::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    const bool watchedEvent = type == QEvent::WindowActivate || type == QEvent::Show || type == QEvent::Hide;
    if (watchedEvent && watched->isWidgetType() && takesTheKeyboard(static_cast<QWidget *>(watched))) {
        auto *widget = static_cast<QWidget *>(watched);
        Guard::run([&] {
            if (type == QEvent::WindowActivate) {
                m_activated.removeAll(widget);
                m_activated.append(widget);
            } else if (event->spontaneous()) {
                // A window the system minimised or restored is the desktop's business.
            } else if (type == QEvent::Show) {
                ++m_shown;
            } else {
                closed(widget);
            }
        });
    }
    return QObject::eventFilter(watched, event);
}

void WindowActivation::closed(QWidget *window)
{
    m_activated.removeAll(nullptr);
    const bool wasActive = !m_activated.isEmpty() && m_activated.last() == window;
    m_activated.removeAll(window);
    if (!wasActive)
        return;
    // Once the platform and Qt are done with the closing (a message box leaves
    // its modal loop, a window manager makes its choice).
    QTimer::singleShot(0, this, Guard::slot([this, closedWindow = QPointer<QWidget>(window), shown = m_shown] {
        handBack(closedWindow, shown);
    }));
}

void WindowActivation::handBack(const QPointer<QWidget> &closedWindow, quint64 shownAtClose)
{
    // A window the program showed since takes the keyboard itself.
    if (m_shown != shownAtClose)
        return;
    // Something has the keyboard already: the desktop chose.
    QWidget *active = QApplication::activeWindow();
    if (active && active != closedWindow && active->isVisible())
        return;
    m_activated.removeAll(nullptr);
    for (auto it = m_activated.crbegin(); it != m_activated.crend(); ++it) {
        QWidget *window = it->data();
        if (window != closedWindow && window->isVisible()) {
            m_handOver(window);
            return;
        }
    }
}
