#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QString>

#include "ui/Tone.h"

class QApplication;

// The product's visual theme: warm paper, ink, forest, gold, coral; Manrope, Lora, IBM Plex Mono.
namespace Theme {
namespace Color {
inline const QColor paper{0xfd, 0xfc, 0xfa};
inline const QColor paper2{0xfa, 0xf8, 0xf4};
inline const QColor paper3{0xf5, 0xf2, 0xec};
inline const QColor paper4{0xec, 0xe6, 0xda};
inline const QColor inkDark{0x10, 0x15, 0x1b};
inline const QColor ink{0x3a, 0x45, 0x52};
inline const QColor inkSecondary{0x6b, 0x77, 0x84};
inline const QColor forest{0x1f, 0x5f, 0x4a};
inline const QColor forestHover{0x16, 0x3f, 0x32};
inline const QColor forestLight{0xe2, 0xef, 0xe9};
inline const QColor gold{0xb8, 0x89, 0x2f};
inline const QColor goldLight{0xf9, 0xf1, 0xdd};
inline const QColor coral{0xb1, 0x50, 0x3a};
inline const QColor coralLight{0xf7, 0xe4, 0xde};
} // namespace Color

QColor toneColor(Tone tone);
QColor toneBackground(Tone tone);

// The title of each view, in the display face.
inline constexpr int viewTitleSize = 15;
// The space around each view inside the workspace.
inline constexpr QMargins viewMargins{24, 24, 24, 24};

inline constexpr const char* textFamily = "Manrope";
inline constexpr const char* displayFamily = "Lora";
inline constexpr const char* monoFamily = "IBM Plex Mono";

// Loads the embedded typefaces; false when one of them could not be loaded.
bool loadFonts();
QFont displayFont(int pointSize, int weight = QFont::DemiBold);
QFont monoFont(int pointSize, int weight = QFont::Normal);
// Fonts, palette and style sheet for the whole application.
void apply(QApplication& app);
QString styleSheet();
} // namespace Theme
