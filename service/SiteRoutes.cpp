// The site root: the web-portal hand-over, the policy and account pages,
// the manual download pages, and a small portal to hand over to.
#include "Accounts.h"
#include "Html.h"
#include "Http.h"
#include "Routes.h"
#include "Security.h"
#include "ServiceServer.h"
#include "Text.h"

#include <QCoreApplication>
#include <QUrl>

namespace {

// desktopBridge sets these cookie names and portal reads them back. The first holds the raw login
// token; the second holds the return address, percent-encoded.
const QString kPortalCookie = QStringLiteral("korvane_portal");
const QString kReturnCookie = QStringLiteral("korvane_return");

// Returns the first cookie whose name matches exactly. Appending '=' keeps a name from matching a
// longer cookie name that starts with it. Gives an empty string when the header or the cookie is
// absent.
QString cookie(const httplib::Request& req, const QString& name)
{
    for (const QString& part : http::header(req, "Cookie").split(QLatin1Char(';'))) {
        const QString trimmed = part.trimmed();
        if (trimmed.startsWith(name + QLatin1Char('=')))
            return QUrl::fromPercentEncoding(trimmed.mid(name.size() + 1).toLatin1());
    }
    return {};
}

// Portal pages the menus point to (web_path) and the two marketing pages of the client's routes.
struct PortalPage
{
    // Compared exactly against the request path by portalPage, and also used as the link target in
    // the navigation.
    const char* path;
    // Used as the page title and as the navigation link label.
    const char* title;
    // Shown as the first paragraph of the page body.
    const char* text;
};
// Array order sets the order of the navigation links. Only entries under /portail appear in the
// navigation; the /marketing entries are reached only by their exact path.
const PortalPage kPortalPages[] = {
    {"/portail", "Portail de l'établissement", "Accueil du portail web : toutes les fonctions en ligne de Korvane."},
    {"/portail/rapports", "Rapports détaillés", "Rapports d'activité, de recouvrement et de résultats, exportables."},
    {"/portail/parametres-etablissement", "Paramètres de l'établissement",
     "Identité de l'établissement, année scolaire, niveaux, frais et comptes du personnel."},
    {"/portail/eleves", "Dossiers complets des élèves",
     "Dossiers, pièces justificatives et historique de chaque élève."},
    {"/portail/finances/rapprochement", "Rapprochement bancaire",
     "Relevés bancaires et Wave rapprochés des encaissements."},
    {"/portail/pedagogie/ressources", "Ressources pédagogiques",
     "Progressions, sujets d'examens blancs et supports de cours."},
    {"/portail/messagerie", "Messagerie parents", "Messages et convocations envoyés aux familles par SMS et WhatsApp."},
    {"/portail/site-web", "Site de l'établissement",
     "Pages publiques de l'établissement et formulaire de préinscription."},
    {"/marketing/agent/community-manager", "Agence IA — community manager",
     "Publications des réseaux sociaux de l'établissement préparées par l'assistant."},
    {"/marketing/organizations", "Portefeuille d'établissements", "Les établissements du groupe et leurs indicateurs."},
};

// Matching is exact, so "/portail/" with a trailing slash finds nothing, and portal answers it
// with a 404.
const PortalPage* portalPage(const std::string& path)
{
    for (const PortalPage& page : kPortalPages)
        if (path == page.path)
            return &page;
    return nullptr;
}

// An empty token returns early, before any hashing or query. Only the token's SHA-256 hex digest
// is looked up. The token must not be revoked and its user must be active; otherwise the result is
// nullopt.
std::optional<Account> portalAccount(ServiceServer& service, SqliteConnection& db, const QString& token)
{
    if (token.isEmpty())
        return std::nullopt;
    const QVariant userId =
        sql::scalar(db,
                    QStringLiteral("SELECT t.user_id FROM tokens t JOIN users u ON u.id = t.user_id "
                                   "WHERE t.token_hash = $1 AND t.revoked = 0 AND u.active = 1"),
                    {security::sha256Hex(token)});
    // scalar returns an invalid QVariant when no row matches.
    if (!userId.isValid())
        return std::nullopt;
    return accounts::byId(db, userId.toLongLong());
}

// The return link comes from the request cookie, so it is HTML-escaped before it goes into the
// href. With no return address, only the school, name and role are shown.
QString portalHeader(const Account& account, const QString& returnUrl)
{
    QString back;
    if (!returnUrl.isEmpty())
        back = QStringLiteral(" · <a id=\"retour\" href=\"%1\">Revenir à Korvane Desktop</a>")
                   .arg(html::escape(returnUrl));
    return QStringLiteral("<span>%1 — %2 (%3)%4</span>")
        .arg(html::escape(account.etablissementNom), html::escape(account.fullName()),
             html::escape(accounts::roleLabel(account.role)), back);
}

// Both figures are counted again on every request. A debtor is any balances row below zero.
QString portalBody(SqliteConnection& db, const PortalPage& page)
{
    const qint64 pupils = sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM students")).toLongLong();
    const qint64 debtors =
        sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM balances WHERE balance < 0")).toLongLong();
    QString nav = QStringLiteral("<nav>");
    // The prefix test on the raw path keeps the /marketing entries out of the navigation.
    for (const PortalPage& other : kPortalPages)
        if (QByteArray(other.path).startsWith("/portail"))
            nav += QStringLiteral("<a href=\"%1\">%2</a>")
                       .arg(QString::fromUtf8(other.path), html::escape(QString::fromUtf8(other.title)));
    nav += QStringLiteral("</nav>");
    return nav + html::paragraph(QString::fromUtf8(page.text)) +
           QStringLiteral(
               "<div class=\"card\"><span class=\"muted\">Élèves inscrits</span><div class=\"figure\">%1</div>"
               "<span class=\"muted\">Élèves avec un reste à payer</span><div class=\"figure\">%2</div></div>")
               .arg(pupils)
               .arg(debtors) +
           QStringLiteral("<p class=\"muted\">Page de démonstration servie par korvane-service, le remplaçant de "
                          "développement du service Korvane.</p>");
}

// Checks the target, checks the token, sets the session and return cookies, then redirects. The
// target must be a local path: a leading "/" is required, "//" is refused because browsers read it
// as another host, and backslashes are refused. For example, "/portail/eleves" is accepted and
// "//example.com" gets a 400. An empty target defaults to the portal home.
void desktopBridge(ServiceServer& service, const httplib::Request& req, httplib::Response& res)
{
    const QString token = http::param(req, "token");
    const QString returnUrl = http::param(req, "return_url");
    QString target = http::param(req, "target");
    if (target.isEmpty())
        target = QStringLiteral("/portail");
    if (!target.startsWith(QLatin1Char('/')) || target.startsWith(QLatin1String("//")) ||
        target.contains(QLatin1Char('\\')))
        return http::sendHtml(
            res,
            html::page(QStringLiteral("Adresse refusée"),
                       html::paragraph(QStringLiteral("La page demandée doit être un chemin du portail."))),
            400);
    // The store lock is held from here until the handler returns, including while the response is
    // built.
    auto access = service.store().access();
    const auto account = portalAccount(service, access.db(), token);
    // An invalid or revoked token gives a 401 page. That page offers the return link when one was
    // passed, so the user can go back and log in again.
    if (!account) {
        QString body =
            html::paragraph(QStringLiteral("Votre session a expiré ou le lien de connexion n'est pas valide. "
                                           "Reconnectez-vous depuis Korvane Desktop."));
        if (!returnUrl.isEmpty())
            body += QStringLiteral("<p><a class=\"button\" href=\"%1\">Revenir à Korvane Desktop</a></p>")
                        .arg(html::escape(returnUrl));
        return http::sendHtml(res, html::page(QStringLiteral("Session expirée"), body), 401);
    }
    // The token cookie is HttpOnly, so page scripts cannot read it. Lax keeps it on top-level
    // navigation from other sites.
    res.set_header(
        "Set-Cookie",
        (kPortalCookie + QLatin1Char('=') + token + QStringLiteral("; Path=/; HttpOnly; SameSite=Lax")).toStdString());
    // The return address is percent-encoded so characters such as ';' or spaces cannot break the
    // cookie header. An empty address still sets an empty cookie, and portal then shows no back
    // link.
    res.set_header("Set-Cookie", (kReturnCookie + QLatin1Char('=') + http::urlEncode(returnUrl) +
                                  QStringLiteral("; Path=/; SameSite=Lax"))
                                     .toStdString());
    res.set_redirect(target.toStdString(), 302);
}

void portal(ServiceServer& service, const httplib::Request& req, httplib::Response& res)
{
    auto access = service.store().access();
    // Only the cookie is used here; a token query parameter is ignored on portal pages.
    const auto account = portalAccount(service, access.db(), cookie(req, kPortalCookie));
    if (!account)
        return http::sendHtml(res,
                              html::page(QStringLiteral("Connexion requise"),
                                         html::paragraph(QStringLiteral("Ouvrez le portail depuis Korvane Desktop pour "
                                                                        "vous connecter."))),
                              401);
    const QString returnUrl = cookie(req, kReturnCookie);
    // The route patterns accept any subpath, so a path that is not in the table still gets the
    // logged-in header, but with a 404.
    const PortalPage* page = portalPage(req.path);
    if (!page)
        return http::sendHtml(
            res,
            html::page(QStringLiteral("Page du portail indisponible"),
                       html::paragraph(QStringLiteral("Cette page du portail n'existe pas dans le service "
                                                      "de démonstration.")),
                       portalHeader(*account, returnUrl)),
            404);
    http::sendHtml(res, html::page(QString::fromUtf8(page->title), portalBody(access.db(), *page),
                                   portalHeader(*account, returnUrl)));
}

// Pages written with this helper carry no portal header and need no login.
void staticPage(httplib::Response& res, const QString& title, const QString& body)
{
    http::sendHtml(res, html::page(title, body));
}

// The heading is escaped. The text goes to html::paragraph as it is.
QString section(const QString& heading, const QString& text)
{
    return QStringLiteral("<h2>%1</h2>").arg(html::escape(heading)) + html::paragraph(text);
}

void confidentialite(const httplib::Request&, httplib::Response& res)
{
    staticPage(
        res, QStringLiteral("Politique de confidentialité"),
        section(QStringLiteral("Données traitées"),
                QStringLiteral("Korvane traite les données d'identité, de scolarité, de présence et de paiement des "
                               "élèves, ainsi que les comptes du personnel, pour le compte de l'établissement.")) +
            section(
                QStringLiteral("Postes Korvane Desktop"),
                QStringLiteral("Le logiciel de bureau conserve une copie de travail dans une base locale chiffrée "
                               "par le système ; un poste révoqué par l'établissement efface ses données sensibles.")) +
            section(QStringLiteral("Vos droits"),
                    QStringLiteral("Vous pouvez demander l'accès, la rectification ou la suppression de vos données "
                                   "auprès de l'établissement ou de privacy@korvane.com.")));
}

void conditions(const httplib::Request&, httplib::Response& res)
{
    staticPage(
        res, QStringLiteral("Conditions d'utilisation"),
        section(QStringLiteral("Objet"),
                QStringLiteral("Korvane est un logiciel de gestion scolaire mis à la disposition des établissements "
                               "privés et de leur personnel.")) +
            section(QStringLiteral("Comptes"),
                    QStringLiteral("Chaque compte est personnel. Les montants sont tenus en francs CFA entiers ; les "
                                   "reçus sont numérotés par carnets attribués à chaque poste.")) +
            section(QStringLiteral("Responsabilités"),
                    QStringLiteral("L'établissement reste responsable des données qu'il saisit et des accès qu'il "
                                   "accorde à son personnel.")));
}

void supprimerCompte(const httplib::Request&, httplib::Response& res)
{
    staticPage(
        res, QStringLiteral("Supprimer mon compte"),
        html::paragraph(QStringLiteral("Pour désactiver votre accès tout de suite, ouvrez « Mon profil » dans Korvane "
                                       "Desktop et utilisez « Désactiver mon compte » avec votre mot de passe.")) +
            html::paragraph(QStringLiteral("Pour supprimer définitivement votre compte et vos données personnelles, "
                                           "écrivez à l'administration de votre établissement ou à "
                                           "privacy@korvane.com ; la demande est traitée sous 30 jours. Les pièces "
                                           "comptables (reçus, journaux de caisse) sont conservées le temps exigé "
                                           "par la loi.")));
}

// Shows the version set on QCoreApplication.
void download(const QString& platform, httplib::Response& res)
{
    staticPage(
        res, QStringLiteral("Télécharger Korvane Desktop pour %1").arg(platform),
        html::paragraph(QStringLiteral("Version publiée : %1.").arg(QCoreApplication::applicationVersion())) +
            html::paragraph(QStringLiteral("Le service de démonstration ne distribue pas de paquet d'installation : "
                                           "installez Korvane Desktop depuis le paquet signé que vous remet votre "
                                           "administrateur, puis laissez-le se mettre à jour.")));
}

void home(const httplib::Request& req, httplib::Response& res)
{
    staticPage(res, QStringLiteral("korvane-service"),
               html::paragraph(QStringLiteral("Remplaçant de développement du service de gestion scolaire Korvane. "
                                              "L'interface REST est servie sous /api/v1.")) +
                   QStringLiteral("<ul><li><a href=\"/confidentialite\">Confidentialité</a></li>"
                                  "<li><a href=\"/conditions-utilisation\">Conditions d'utilisation</a></li>"
                                  "<li><a href=\"/supprimer-compte\">Supprimer mon compte</a></li>"
                                  "<li><a href=\"/telecharger/windows\">Télécharger pour Windows</a></li>"
                                  "<li><a href=\"/telecharger/mac\">Télécharger pour Mac</a></li></ul>"));
}

} // namespace

// Handlers with no state are passed as plain functions. The others capture service by reference,
// so service must outlive the server.
void registerSiteRoutes(httplib::Server& http, ServiceServer& service)
{
    using Req = const httplib::Request&;
    using Res = httplib::Response&;
    http.Get("/", home);
    http.Get("/desktop-bridge", [&service](Req req, Res res) { desktopBridge(service, req, res); });
    http.Get("/confidentialite", confidentialite);
    http.Get("/conditions-utilisation", conditions);
    http.Get("/supprimer-compte", supprimerCompte);
    http.Get("/telecharger/windows", [](Req, Res res) { download(QStringLiteral("Windows"), res); });
    http.Get("/telecharger/mac", [](Req, Res res) { download(QStringLiteral("Mac"), res); });
    // The optional group matches both "/portail" and any subpath. The handler then picks the page
    // by exact path.
    http.Get(R"(/portail(/.*)?)", [&service](Req req, Res res) { portal(service, req, res); });
    // Marketing paths share the portal handler and need the same session cookie.
    http.Get(R"(/marketing/.*)", [&service](Req req, Res res) { portal(service, req, res); });
}
