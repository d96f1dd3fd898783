/*
 * Draws a fixed-size ring with a coloured arc that advances 15 degrees every 40 ms. The timer
 * starts in showEvent and stops in hideEvent, so a hidden spinner causes no repaints.
 */
#include "ui/Spinner.h"

#include "ui/Theme.h"

#include <QPainter>
#include <QTimerEvent>

#include <algorithm>

Spinner::Spinner(int diameter, QWidget* parent) : QWidget(parent)
{
    setFixedSize(diameter, diameter);
}

void Spinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer.start(40, this);
}

void Spinner::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

void Spinner::timerEvent(QTimerEvent* event)
{
    // Timers other than this one go to the base class.
    if (event->timerId() != m_timer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    // Each turn takes 24 ticks, or 960 ms.
    m_angle = (m_angle + 15) % 360;
    update();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke is a tenth of the width, but never under 2. The ring is inset by the stroke so
    // the pen stays inside the widget.
    const qreal stroke = std::max(2.0, width() / 10.0);
    const QRectF ring = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    painter.setPen(QPen(Theme::Color::paper4, stroke));
    painter.drawEllipse(ring);
    painter.setPen(QPen(Theme::Color::forest, stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt measures arcs in sixteenths of a degree, counterclockwise when positive. Negating the
    // angle makes the 100-degree arc turn clockwise.
    painter.drawArc(ring, -m_angle * 16, 100 * 16);
}
