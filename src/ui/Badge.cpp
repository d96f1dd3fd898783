/*
 * Makes a centred, rounded label whose background and text colours come from a theme tone, and
 * restyles it in full whenever the tone changes.
 */
#include "ui/Badge.h"

Badge::Badge(const QString& text, Theme::Tone tone, QWidget* parent) : QLabel(text, parent), m_tone(tone)
{
    setAlignment(Qt::AlignCenter);
    setTone(tone);
}

void Badge::setTone(Theme::Tone tone)
{
    m_tone = tone;
    setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 10px; padding: 2px 10px; "
                                 "font-weight: 600; font-size: 9pt; }")
                      .arg(Theme::toneBackground(tone).name(), Theme::toneColor(tone).name()));
}
