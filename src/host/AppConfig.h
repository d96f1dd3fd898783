#pragma once

#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

// The application context built at start-up from the command line and the environment.
struct AppConfig
{
    QString dataDir;        // folder of offline.db and the settings file
    QString apiBase;        // REST root of the service, without trailing slash
    QString networkMode;    // "auto", "online" or "offline"
    QString updaterPublicKey;
    QStringList positional; // headless command and its own arguments
};

// Reads --data-dir DIR, --api-base URL, --network MODE (anywhere on the line) and the
// environment variable KORVANE_API_BASE. Unknown options stay in `positional`.
std::expected<AppConfig, QString> parseAppConfig(const QStringList& arguments);

// Removes trailing slashes from a service address.
QString normalizedApiBase(QString base);
// Why a service address may not be used, or nothing: outside this machine only HTTPS is allowed,
// since the token and the password would otherwise travel in clear.
std::optional<QString> apiBaseRefusal(const QString& apiBase);
// The service's site root: the API base without its "/api/v1" tail.
QString siteRootOf(const QString& apiBase);
