/*
 * Callers pass either one of these constants or an icon string from the service to pixmap(), along
 * with a colour, a logical size and a device pixel ratio. The path data is expressed in the 24 ×
 * 24 view box that pixmap() scales to the requested size.
 */
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

// 24 × 24 outline icons drawn from SVG path data (stroke 2, round caps and joins): the menu's
// icons come from the service, the frame's own are below.
namespace OutlineIcon {
// size is in logical pixels. ratio multiplies the backing pixels, and the views here pass 2.0.
QPixmap pixmap(const QString& pathData, const QColor& color, int size, qreal ratio = 1.0);

// These are C++17 inline variables, so every file that includes this header shares one QString
// instead of having a copy per translation unit. Several entries chain subpaths with a new M
// command.
inline const QString eye = QStringLiteral("M2 12s3-7 10-7 10 7 10 7-3 7-10 7-10-7-10-7Z M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6");
inline const QString signOut = QStringLiteral("M9 21H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h4 M16 17l5-5-5-5 M21 12H9");
inline const QString chat = QStringLiteral("M21 15a2 2 0 0 1-2 2H7l-4 4V5a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2z");
inline const QString clock = QStringLiteral("M12 2a10 10 0 1 0 0 20a10 10 0 1 0 0-20 M12 6v6l4 2");
inline const QString pencil = QStringLiteral("M12 20h9 M16.5 3.5a2.1 2.1 0 0 1 3 3L7 19l-4 1 1-4Z");
inline const QString calendar = QStringLiteral("M3 5h18v16H3z M16 3v4 M8 3v4 M3 11h18");
inline const QString book = QStringLiteral("M4 19.5A2.5 2.5 0 0 1 6.5 17H20V3H6.5A2.5 2.5 0 0 0 4 5.5z");
inline const QString check = QStringLiteral("M20 6 9 17l-5-5");
inline const QString file = QStringLiteral("M14 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V8z M14 2v6h6");
inline const QString exit = QStringLiteral("M10 3H6a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h4 M14 7l5 5-5 5 M19 12H9");
inline const QString cross = QStringLiteral("M12 4v16 M4 12h16");
inline const QString sync = QStringLiteral("M21 12a9 9 0 1 1-3-6.7L21 8 M21 3v5h-5");
inline const QString compass = QStringLiteral("M12 2a10 10 0 1 0 0 20a10 10 0 1 0 0-20 M16 8l-2 6-6 2 2-6z");
inline const QString close = QStringLiteral("M18 6 6 18 M6 6l12 12");
inline const QString send = QStringLiteral("M22 2 11 13 M22 2l-7 20-4-9-9-4z");
inline const QString search = QStringLiteral("M11 3a8 8 0 1 0 0 16a8 8 0 1 0 0-16 M21 21l-4.3-4.3");
inline const QString sliders = QStringLiteral("M4 21v-7 M4 10V3 M12 21v-9 M12 8V3 M20 21v-5 M20 12V3 M1 14h6 M9 8h6 M17 16h6");
} // namespace OutlineIcon
