#pragma once

namespace Theme {
// The three status tones the views speak of: good (forest), caution (gold), alarm (coral). Core models
// name a tone; the widgets map it to the theme's colours (toneColor, toneBackground in ui/Theme.h).
enum class Tone { Neutral, Good, Caution, Alarm };
} // namespace Theme
