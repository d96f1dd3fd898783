/*
 * Builds a centred column of logo, a blank gap and the waiting text, with an equal stretch above
 * and below. Behind that column it paints a radial background and a grey ring with a green arc
 * that turns. A 30 ms timer moves the arc 12 degrees and asks for a repaint each time, so one full
 * turn takes 30 ticks, about 0.9 s.
 */
#include "host/StartupScreen.h"

#include "ui/Theme.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QRadialGradient>
#include <QVBoxLayout>

StartupScreen::StartupScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("startupScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("startupLogo"));
    logo->setPixmap(QPixmap(QStringLiteral(":/logo.png"))
                        .scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    logo->setAlignment(Qt::AlignCenter);
    logo->setAccessibleName(QStringLiteral("Korvane Logo"));
    layout->addWidget(logo);
    layout->addSpacing(72); // room for the ring drawn under the logo
    auto* text = new QLabel(waitingText(), this);
    text->setObjectName(QStringLiteral("startupText"));
    text->setAlignment(Qt::AlignCenter);
    text->setProperty("role", "secondary");
    layout->addWidget(text);
    layout->addStretch(1);
    m_timer = startTimer(30);
}

void StartupScreen::timerEvent(QTimerEvent*)
{
    // Wrapping at 360 keeps the angle in 0..348, and because 12 divides 360 the same 30 positions
    // repeat exactly.
    m_angle = (m_angle + 12) % 360;
    update();
}

void StartupScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient background(rect().center(), std::max(width(), height()) * 0.7);
    background.setColorAt(0, Theme::Color::goldLight);
    background.setColorAt(0.55, Theme::Color::paper2);
    background.setColorAt(1, Theme::Color::paper4);
    painter.fillRect(rect(), background);

    const QPoint centre(width() / 2, height() / 2 + 28);
    const QRect ring(centre.x() - 18, centre.y() - 18, 36, 36);
    painter.setPen(QPen(Theme::Color::paper4, 4));
    painter.drawEllipse(ring);
    painter.setPen(QPen(Theme::Color::forest, 4, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are in sixteenths of a degree, and positive angles run counter-clockwise.
    // Negating the angle makes the start of the 100-degree arc move clockwise as m_angle grows.
    painter.drawArc(ring, -m_angle * 16, 100 * 16);
}
