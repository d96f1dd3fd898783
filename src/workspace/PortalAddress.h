#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The addresses of the hand-over to the service's web portal and of the way back.
namespace PortalAddress {
// The client's own interface, as the portal must address it to send the user back.
QString interfaceUrl(const QString& path);
// siteRoot + "/desktop-bridge?token=…&return_url=…[&target=…]", every value percent-encoded.
QUrl bridgeUrl(const QString& siteRoot, const QString& token, const QString& returnUrl,
               const std::optional<QString>& target);
// The native route ("/finances?x=1") that an address of the interface's origin names; none otherwise.
std::optional<QString> nativeRouteOf(const QUrl& url);
} // namespace PortalAddress
