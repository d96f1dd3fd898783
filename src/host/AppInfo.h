#pragma once

#include <QSize>
#include <QString>

// Identity of the program, fixed at build time.
namespace AppInfo {
inline constexpr const char* productName = "Korvane Desktop";
inline constexpr const char* version = "1.2.10";
inline constexpr const char* identifier = "com.korvane.desktop";
inline constexpr const char* description = "Korvane Desktop Client";
inline constexpr const char* companyName = "korvane";

inline constexpr const char* windowLabel = "main";
inline constexpr const char* windowTitle = "Korvane";
inline constexpr QSize initialWindowSize{1280, 800};
inline constexpr QSize minimumWindowSize{1024, 640};

// Sent as the User-Agent of every request; it names a Macintosh on every platform on purpose,
// because the service recognises the desktop client by it.
inline constexpr const char* userAgent = "Mozilla/5.0 (Macintosh; Intel Mac OS X) AppleWebKit/605.1.15 (KHTML, like "
                                         "Gecko) KorvaneDesktop/1.2.10 Safari/605.1.15";

// The application-version service.
inline QString applicationVersion()
{
    return QString::fromLatin1(version);
}
} // namespace AppInfo
