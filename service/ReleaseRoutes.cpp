// The updater's release endpoint and the demo packages it points to.
#include "Html.h"
#include "Http.h"
#include "Json.h"
#include "Routes.h"
#include "ServiceServer.h"

#include "VersionOrder.h"

#include <QFile>

#include <memory>

namespace {

// The public path of a package. The second route registered below serves the same prefix.
QString packageUrlPath(const QString& name)
{
    return QStringLiteral("/telecharger/paquets/") + name;
}

// No token: the client asks before (or without) any sign-in. 204 whenever nothing newer is offered
// to this platform.
void updaterEndpoint(ServiceServer& service, const httplib::Request& req, httplib::Response& res)
{
    // The three captures are the platform, the CPU architecture and the client's current version,
    // in path order.
    const QString target = QString::fromStdString(req.matches[1]);
    const QString arch = QString::fromStdString(req.matches[2]);
    const QString currentText = QString::fromStdString(req.matches[3]);
    const auto current = ReleaseVersion::read(currentText);
    // An unreadable current version is answered with 422 through http::fail.
    if (!current)
        http::fail(422, QStringLiteral("Version courante illisible : « %1 ».").arg(currentText));
    const auto offer = service.releases().current();
    const QStringList keys = Releases::platformKeys();
    // The platform is matched as target-arch against platformKeys(). For example, windows and
    // x86_64 form windows-x86_64, which is always in that list.
    if (!offer || !keys.contains(target + QLatin1Char('-') + arch)) {
        res.status = 204;
        return;
    }
    const auto offered = ReleaseVersion::read(offer->version);
    // An offered version that cannot be read, or that is not newer than the client's, also gets
    // 204.
    if (!offered || !offered->isNewerThan(*current)) {
        res.status = 204;
        return;
    }
    // The same entry is listed under every platform key. Its url is absolute from the request's
    // site root, and its signature is the .minisig text in base64.
    const QJsonObject entry{
        {QStringLiteral("url"), service.siteRoot(req) + packageUrlPath(offer->packageName)},
        {QStringLiteral("signature"), QString::fromLatin1(offer->signature.toBase64())},
    };
    QJsonObject platforms;
    for (const QString& key : keys)
        platforms.insert(key, entry);
    QJsonObject answer{
        {QStringLiteral("version"), offer->version},
        {QStringLiteral("pub_date"), offer->pubDate},
        {QStringLiteral("platforms"), platforms},
    };
    if (offer->notes)
        answer.insert(QStringLiteral("notes"), *offer->notes);
    http::sendJson(res, answer);
}

// Only a name this run wrote is served: the request never builds a file path.
void package(ServiceServer& service, const httplib::Request& req, httplib::Response& res)
{
    const QString name = QString::fromStdString(req.matches[1]);
    const auto path = service.releases().packagePath(name);
    QFile file(path.value_or(QString()));
    if (!path || !file.open(QIODevice::ReadOnly))
        return http::sendHtml(
            res,
            html::page(QStringLiteral("Paquet introuvable"),
                       html::paragraph(QStringLiteral("Aucun paquet « %1 » sur ce service.").arg(name))),
            404);
    // The file is read whole into a shared buffer. The chunk provider captures it and keeps it
    // alive after this function returns.
    auto data = std::make_shared<const std::string>(file.readAll().toStdString());
    const auto offer = service.releases().current();
    // Chunked sending follows the current offer, not the package that was asked for.
    if (!offer || !offer->chunked) {
        res.set_content(*data, "application/octet-stream");
        return;
    }
    // No Content-Length: the client cannot know the size before the end.
    res.set_chunked_content_provider("application/octet-stream", [data](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= data->size()) {
            sink.done();
            return true;
        }
        // Chunks are at most 64 KiB. A 1536 KiB package takes 24 writes, and the next call, at an
        // offset equal to the size, ends the stream.
        const std::size_t size = std::min<std::size_t>(64 * 1024, data->size() - offset);
        return sink.write(data->data() + offset, size);
    });
}

} // namespace

void registerReleaseRoutes(httplib::Server& http, ServiceServer& service)
{
    using Req = const httplib::Request&;
    using Res = httplib::Response&;
    // Every capture is [^/]+, so no part of these paths can hold a slash.
    http.Get(R"(/api/v1/desktop/updater/([^/]+)/([^/]+)/([^/]+))",
             [&service](Req req, Res res) { updaterEndpoint(service, req, res); });
    http.Get(R"(/telecharger/paquets/([^/]+))", [&service](Req req, Res res) { package(service, req, res); });
}
