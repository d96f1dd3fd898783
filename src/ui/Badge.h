#pragma once

#include "ui/Theme.h"

#include <QLabel>

// A small rounded label in one of the status tones.
class Badge final : public QLabel
{
    Q_OBJECT
public:
    explicit Badge(const QString& text = {}, Theme::Tone tone = Theme::Tone::Neutral, QWidget* parent = nullptr);
    void setTone(Theme::Tone tone);
    Theme::Tone tone() const { return m_tone; }

private:
    Theme::Tone m_tone;
};
