/*
 * Animates a ring of twelve spokes while the widget is visible. The widget's own timer advances
 * m_step every 80 ms and asks for a repaint. showEvent starts the timer and hideEvent stops it, so
 * a hidden wheel does no work. paintEvent reads m_step to set how opaque each spoke is.
 */
#include "BusyWheel.h"

#include <QPainter>
#include <QTimer>

namespace {
constexpr int Spokes = 12;
}

BusyWheel::BusyWheel(QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // The step wraps modulo Spokes, so after 11 it returns to 0, and a full turn takes 12 × 80
        // = 960 ms.
        m_step = (m_step + 1) % Spokes;
        update();
    });
}

void BusyWheel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer->start();
}

void BusyWheel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

void BusyWheel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QColor colour = palette().color(QPalette::WindowText);
    QPen pen;
    pen.setWidthF(side / 9.0);
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < Spokes; ++i) {
        // The spoke at the current step is darkest; the ones behind it fade.
        const int age = (m_step - i + Spokes) % Spokes;
        // Age 0 gives alpha 1.0, while age 11 gives 1 − 0.75·11/12 = 0.3125.
        colour.setAlphaF(1.0 - 0.75 * age / Spokes);
        pen.setColor(colour);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.45));
        // Rotations accumulate: 12 turns of 30° bring the painter back to its start.
        painter.rotate(360.0 / Spokes);
    }
}
