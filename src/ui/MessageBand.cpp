/*
 * Shows a styled message in a label that stays hidden until there is text. A single-shot timer
 * clears the message after an optional delay.
 */
#include "ui/MessageBand.h"

MessageBand::MessageBand(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("messageBand"));
    setWordWrap(true);
    setVisible(false);
    m_timer.setSingleShot(true);
    connect(&m_timer, &ClockTimer::timeout, this, &MessageBand::clearMessage);
}

void MessageBand::showMessage(const QString& text, Theme::Tone tone, int clearAfterMs)
{
    // Stopping first keeps an earlier message's delay from clearing this new message.
    m_timer.stop();
    setText(text);
    // A new style sheet re-polishes the band: set only when the tone changes (every tap shows one).
    if (!m_tone || *m_tone != tone) {
        m_tone = tone;
        setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border: 1px solid %2; border-radius: 8px; "
                                     "padding: 8px 12px; font-weight: 600; }")
                          .arg(Theme::toneBackground(tone).name(), Theme::toneColor(tone).name()));
    }
    // An empty text hides the band whatever the tone.
    setVisible(!text.isEmpty());
    if (clearAfterMs > 0)
        m_timer.start(clearAfterMs);
}

void MessageBand::clearMessage()
{
    m_timer.stop();
    clear();
    setVisible(false);
}
