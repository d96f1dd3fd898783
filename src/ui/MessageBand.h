#pragma once

#include "ui/Theme.h"

#include <QLabel>

#include <optional>
#include "host/platform/ClockTimer.h"

// A one-line message band above a form: success or error style, optionally cleared after a delay.
class MessageBand final : public QLabel
{
    Q_OBJECT
public:
    explicit MessageBand(QWidget* parent = nullptr);

    // Shows the text; clearAfterMs <= 0 keeps it until the next message.
    void showMessage(const QString& text, Theme::Tone tone, int clearAfterMs = 0);
    void showSuccess(const QString& text, int clearAfterMs = 5000) { showMessage(text, Theme::Tone::Good, clearAfterMs); }
    void showError(const QString& text) { showMessage(text, Theme::Tone::Alarm, 0); }
    void clearMessage();

private:
    ClockTimer m_timer;
    std::optional<Theme::Tone> m_tone;
};
