/*
 * Blocks user input for as long as the object lives, except the cancel keys. Construction installs
 * the object as an application-wide event filter and destruction removes it, so the unique_ptr
 * that Start returns decides how long input stays blocked. eventFilter records the first cancel
 * key and emits CancelKeyPressed once. Pressed pumps the event queue so that pending keys reach
 * eventFilter before m_pressed is read.
 */
#include "CancelKeyFilter.h"

#include <QCoreApplication>
#include <QKeyEvent>

CancelKeyFilter::CancelKeyFilter()
{
    QCoreApplication::instance()->installEventFilter(this);
}

CancelKeyFilter::~CancelKeyFilter()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

std::unique_ptr<CancelInput> CancelKeyFilter::Start(std::function<void()> cancelled)
{
    auto filter = std::make_unique<CancelKeyFilter>();
    if (cancelled)
        QObject::connect(filter.get(), &CancelKeyFilter::CancelKeyPressed, filter.get(), std::move(cancelled));
    return filter;
}

bool CancelKeyFilter::Pressed()
{
    // Without this, keys still waiting in the queue would never reach eventFilter while the run
    // keeps the loop busy.
    QCoreApplication::processEvents();
    return m_pressed;
}

bool CancelKeyFilter::IsCancelKey(const QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        return true;
    // Qt reports the Command key of macOS as the control modifier.
    return event->key() == Qt::Key_Period && (event->modifiers() & Qt::ControlModifier);
}

bool CancelKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    // While suspended, every event goes to the default handling, so message boxes can be answered.
    if (Suspended())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (IsCancelKey(key)) {
            // Taken here: no shortcut bound to the key fires.
            event->accept();
            // Only the first cancel key emits the signal. Later presses leave m_pressed true and
            // stay silent.
            const bool first = !m_pressed;
            m_pressed = true;
            if (first)
                Q_EMIT CancelKeyPressed();
        }
        // Every key press and shortcut override is swallowed here, whether or not it is a cancel
        // key.
        return true;
    }
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
    case QEvent::Close:
    case QEvent::Quit:
    case QEvent::FileOpen:
    // A window brought to the front would refresh its status labels from the
    // settings over the sync's progress.
    case QEvent::ActivationChange:
        // Returning true stops delivery, so no window sees the event.
        event->ignore();
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}
