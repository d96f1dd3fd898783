/*
 * Builds the hand-over address to the web portal and maps addresses back to native routes by
 * comparing them with Session's interface origin.
 */
#include "workspace/PortalAddress.h"

#include "session/Session.h"

namespace {
QByteArray encoded(const QString& value)
{
    return QUrl::toPercentEncoding(value);
}
} // namespace

QString PortalAddress::interfaceUrl(const QString& path)
{
    return Session::interfaceOrigin() + path;
}

QUrl PortalAddress::bridgeUrl(const QString& siteRoot, const QString& token, const QString& returnUrl,
                              const std::optional<QString>& target)
{
    // The token is encoded like the other values: raw, a token holding "&" or "#" would change the address.
    QByteArray address = siteRoot.toUtf8() + "/desktop-bridge?token=" + encoded(token) +
                         "&return_url=" + encoded(returnUrl);
    if (target)
        address += "&target=" + encoded(*target);
    // fromEncoded takes the bytes as already encoded, so the values escaped above are not encoded
    // a second time.
    return QUrl::fromEncoded(address, QUrl::StrictMode);
}

std::optional<QString> PortalAddress::nativeRouteOf(const QUrl& url)
{
    const QUrl origin(Session::interfaceOrigin());
    // Scheme, host and port must all match. port() is -1 when no port is given, so an explicit
    // default port differs from an omitted one.
    if (url.scheme() != origin.scheme() || url.host() != origin.host() || url.port() != origin.port())
        return std::nullopt;
    QString route = url.path(QUrl::FullyDecoded);
    if (route.isEmpty())
        route = QStringLiteral("/");
    // The query stays encoded: origin + "/finances?x=1" gives "/finances?x=1", and the bare origin
    // gives "/".
    if (url.hasQuery())
        route += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    return route;
}
