/*
 * Builds the start-up configuration from the arguments and the environment, then checks the
 * service address. Defaults are filled first, the environment address is read, and options
 * override both. Any option lacking its value, any bad network mode or any refused address makes
 * the whole parse fail with a French message.
 */
#include "host/AppConfig.h"

#include "host/platform/AppPaths.h"

#include <QDir>
#include <QHostAddress>
#include <QUrl>

QString normalizedApiBase(QString base)
{
    base = base.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QString siteRootOf(const QString& apiBase)
{
    QString root = normalizedApiBase(apiBase);
    if (root.endsWith(QLatin1String("/api/v1")))
        root.chop(int(qstrlen("/api/v1")));
    return root;
}

std::optional<QString> apiBaseRefusal(const QString& apiBase)
{
    const QUrl url(normalizedApiBase(apiBase));
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") || url.host().isEmpty())
        return QStringLiteral("adresse du service invalide : %1").arg(apiBase);
    if (url.scheme() == "https")
        return std::nullopt;
    const QString host = url.host().toLower();
    const QHostAddress address(host);
    if (host == "localhost" || host.endsWith(".localhost") || (!address.isNull() && address.isLoopback()))
        return std::nullopt;
    return QStringLiteral("adresse du service refusée : %1 — une adresse HTTPS est obligatoire hors de ce poste "
                          "(le jeton et le mot de passe circuleraient en clair).")
        .arg(apiBase);
}

std::expected<AppConfig, QString> parseAppConfig(const QStringList& arguments)
{
    AppConfig config;
    config.networkMode = QStringLiteral("auto");
    config.updaterPublicKey = QString::fromLatin1(KORVANE_UPDATER_PUBKEY);
    QString apiBase = qEnvironmentVariable("KORVANE_API_BASE");
    QString dataDir;

    for (int i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        // Accepts both "--network=offline" and "--network offline"; in the second form it advances
        // the outer loop's index so the value is not read again as an argument.
        auto takeValue = [&](const QString& name) -> std::expected<QString, QString> {
            if (arg.startsWith(name + '='))
                return arg.mid(name.size() + 1);
            if (i + 1 >= arguments.size())
                return std::unexpected(QStringLiteral("option %1 : valeur manquante").arg(name));
            return arguments.at(++i);
        };
        if (arg == "--data-dir" || arg.startsWith("--data-dir=")) {
            auto v = takeValue("--data-dir");
            if (!v)
                return std::unexpected(v.error());
            dataDir = *v;
        } else if (arg == "--api-base" || arg.startsWith("--api-base=")) {
            auto v = takeValue("--api-base");
            if (!v)
                return std::unexpected(v.error());
            apiBase = *v;
        } else if (arg == "--network" || arg.startsWith("--network=")) {
            auto v = takeValue("--network");
            if (!v)
                return std::unexpected(v.error());
            if (*v != "auto" && *v != "online" && *v != "offline")
                return std::unexpected(QStringLiteral("option --network : online, offline ou auto attendu"));
            config.networkMode = *v;
        } else {
            // Anything unrecognised, including a command's own flags such as "--json", is kept in
            // order for the headless command.
            config.positional.append(arg);
        }
    }

    // An empty or blank address from both the environment and the options falls back to the
    // address fixed at build time.
    if (apiBase.trimmed().isEmpty())
        apiBase = QString::fromLatin1(KORVANE_DEFAULT_API_BASE);
    config.apiBase = normalizedApiBase(apiBase);
    if (auto refused = apiBaseRefusal(config.apiBase))
        return std::unexpected(*refused);

    // The override must be set before AppPaths::dataDir() is read on the next line, or the default
    // folder would be reported.
    if (!dataDir.isEmpty())
        AppPaths::setDataDirOverride(dataDir);
    config.dataDir = AppPaths::dataDir();
    return config;
}
