#pragma once

#include <QString>

// Where the program keeps offline.db and its settings: the per-user roaming data folder
// named after the application identifier, unless --data-dir gives another folder.
namespace AppPaths {
// The platform's folder: %APPDATA%\com.korvane.desktop on Windows, the XDG data home elsewhere.
QString defaultDataDir();
// The folder in use: the override when set, otherwise defaultDataDir().
QString dataDir();
void setDataDirOverride(const QString& dir);
} // namespace AppPaths
