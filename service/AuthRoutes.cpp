// Sign-in and client marking; profile, photo, password and deactivation.
#include "Accounts.h"
#include "Http.h"
#include "Routes.h"
#include "Security.h"
#include "ServiceServer.h"
#include "Text.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace {

// Upload ceiling in bytes: 2 × 1024 × 1024 = 2,097,152. It is compared with the raw multipart
// content size before any type check, so a 2,097,153-byte file is refused even when it is a valid
// image.
constexpr qsizetype kMaxAvatarBytes = 2 * 1024 * 1024;

// Schools where a teacher teaches; the client stores it as sent.
QJsonArray ecolesEnseignant(const Account& account)
{
    // Holds at most one entry, the account's own school, and only for the role "enseignant" with a
    // nonzero etablissementId. Every other account gets an empty array, which login still sends.
    QJsonArray schools;
    if (account.role == QLatin1String("enseignant") && account.etablissementId != 0)
        schools.append(accounts::etablissementJson(account));
    return schools;
}

// Turns a session into its account: a token whose user row no longer exists is answered 401, so
// the dereference below is reached only when a row was found.
Account currentAccount(SqliteConnection& db, const Session& session)
{
    auto account = accounts::byId(db, session.userId);
    if (!account)
        http::fail(401, QStringLiteral("Session expirée ou invalide. Veuillez vous reconnecter."));
    return *account;
}

// Finds the image type from the leading bytes rather than from the file name or the declared
// content type. starts() checks the length first, so a short upload is never read past its end.
// WebP needs "RIFF" at offset 0 and "WEBP" at offset 8. Anything unmatched yields an empty string,
// which postAvatar refuses.
QString imageType(const std::string& bytes)
{
    auto starts = [&](std::string_view magic, std::size_t at = 0) {
        return bytes.size() >= at + magic.size() && bytes.compare(at, magic.size(), magic) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("image/png");
    if (starts("\xFF\xD8\xFF"))
        return QStringLiteral("image/jpeg");
    if (starts("GIF87a") || starts("GIF89a"))
        return QStringLiteral("image/gif");
    if (starts("RIFF") && starts("WEBP", 8))
        return QStringLiteral("image/webp");
    return {};
}

// The login checks run in order: credentials, then the active flag, then whether the device was
// revoked, and only then is a token issued. An unknown login and a wrong password both get the
// same 401. The disabled-account 403 is shown only to a caller who gave the right password.
void login(ServiceServer& service, const httplib::Request& req, httplib::Response& res)
{
    const QJsonObject body = http::objectBody(req);
    const QString loginText = http::textField(body, QStringLiteral("login"), QStringLiteral("Email ou Téléphone"));
    const QString password = http::textField(body, QStringLiteral("password"), QStringLiteral("Mot de passe"));
    const QString deviceName =
        http::textField(body, QStringLiteral("device_name"), QStringLiteral("device_name"), false);
    // The device id is optional. When the header is absent it stays empty, the token row gets NULL
    // for device_id and no devices row is written.
    const QString deviceId = http::header(req, "X-Device-ID");

    auto access = service.store().access();
    SqliteConnection& db = access.db();
    const auto account = accounts::byLogin(db, loginText);
    if (!account || !security::verifyPassword(password, account->passwordHash))
        http::fail(401, QStringLiteral("Identifiants incorrects."));
    if (!account->active)
        http::fail(403, QStringLiteral("Ce compte est désactivé. Contactez l'administration de l'établissement."));
    if (ServiceServer::isRevoked(db, deviceId))
        http::fail(403, QStringLiteral("Terminal révoqué : ce poste a été retiré par l'établissement."));

    // Only the SHA-256 hex of this token is written to the tokens table. The plain token is sent
    // to the client in this response alone.
    const QString token = security::newToken();
    // The token and device rows are written in one transaction, so a failure leaves neither
    // behind. On insert the upsert reuses $4 for both seen columns. Its update clause leaves
    // first_seen_at untouched and moves the device to the account now signing in.
    sql::transaction(db, [&] {
        sql::exec(db,
                  QStringLiteral("INSERT INTO tokens (token_hash, user_id, device_id, device_name, created_at) "
                                 "VALUES ($1, $2, $3, $4, $5)"),
                  {security::sha256Hex(token), account->id, deviceId.isEmpty() ? QVariant() : QVariant(deviceId),
                   deviceName, text::nowSql()});
        if (!deviceId.isEmpty())
            sql::exec(
                db,
                QStringLiteral("INSERT INTO devices (id, user_id, device_name, first_seen_at, last_seen_at) "
                               "VALUES ($1, $2, $3, $4, $4) ON CONFLICT(id) DO UPDATE SET user_id = excluded.user_id, "
                               "device_name = excluded.device_name, last_seen_at = excluded.last_seen_at"),
                {deviceId, account->id, deviceName, text::nowSql()});
    });

    // userJson is built once and its etablissement member is copied into data, so the two places
    // carry the same value.
    const QJsonObject user = accounts::userJson(*account, service.siteRoot(req));
    http::sendJson(res, QJsonObject{
                            {QStringLiteral("success"), true},
                            {QStringLiteral("message"), QStringLiteral("Connexion réussie.")},
                            {QStringLiteral("data"),
                             QJsonObject{
                                 {QStringLiteral("token"), token},
                                 {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                                 {QStringLiteral("user"), user},
                                 {QStringLiteral("role"), account->role},
                                 {QStringLiteral("etablissement"), user.value(QStringLiteral("etablissement"))},
                                 {QStringLiteral("profiles"), accounts::profilesJson(*account)},
                                 {QStringLiteral("ecoles_enseignant"), ecolesEnseignant(*account)},
                             }},
                        });
}

// Stamps client_marked_at on the device bound to the token, if there is one. The cookie is set in
// every case, including tokens issued without a device id. return_url is echoed back unchanged.
void markClient(ServiceServer& service, const httplib::Request& req, httplib::Response& res)
{
    const QJsonObject body = http::objectBody(req, true);
    const QString returnUrl = http::textField(body, QStringLiteral("return_url"), QStringLiteral("return_url"), false);
    auto access = service.store().access();
    SqliteConnection& db = access.db();
    const Session session = service.authenticate(db, req);
    if (!session.tokenDeviceId.isEmpty())
        sql::exec(db, QStringLiteral("UPDATE devices SET client_marked_at = $1 WHERE id = $2"),
                  {text::nowSql(), session.tokenDeviceId});
    res.set_header("Set-Cookie", "korvane_desktop_client=1; Path=/; SameSite=Lax");
    http::sendJson(res, QJsonObject{{QStringLiteral("success"), true},
                                    {QStringLiteral("message"), QStringLiteral("Poste Korvane Desktop reconnu.")},
                                    {QStringLiteral("data"), QJsonObject{{QStringLiteral("return_url"), returnUrl}}}});
}

void getMe(ServiceServer& service, const httplib::Request& req, httplib::Response& res)
{
    auto access = service.store().access();
    const Session session = service.authenticate(access.db(), req);
    const Account account = currentAccount(access.db(), session);
    http::sendJson(res, QJsonObject{{QStringLiteral("success"), true},
                                    {QStringLiteral("data"), accounts::userJson(account, service.siteRoot(req))}});
}

// Partial update: only the members present in the body are replaced, the others keep their stored
// values, and the whole row is written back at the end. A body naming none of the four members is
// refused with 422.
void patchMe(ServiceServer& service, const httplib::Request& req, httplib::Response& res)
{
    const QJsonObject body = http::objectBody(req);
    auto access = service.store().access();
    SqliteConnection& db = access.db();
    const Session session = service.authenticate(db, req);
    Account account = currentAccount(db, session);

    bool any = false;
    if (body.contains(QStringLiteral("prenom"))) {
        account.prenom = http::textField(body, QStringLiteral("prenom"), QStringLiteral("Prénom")).trimmed();
        any = true;
    }
    if (body.contains(QStringLiteral("nom"))) {
        account.nom = http::textField(body, QStringLiteral("nom"), QStringLiteral("Nom")).trimmed();
        any = true;
    }
    // Checked after both names are applied, so it also catches a stored name longer than 80 when
    // only the other name is sent. size() counts UTF-16 code units, not visible characters.
    if (account.prenom.size() > 80 || account.nom.size() > 80)
        http::fail(422, QStringLiteral("Le prénom et le nom comptent au plus 80 caractères."));
    if (body.contains(QStringLiteral("email"))) {
        const QString email = http::textField(body, QStringLiteral("email"), QStringLiteral("E-mail")).trimmed();
        static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
        if (!pattern.match(email).hasMatch())
            http::fail(422, QStringLiteral("L'adresse e-mail n'est pas valide."),
                       QJsonObject{{QStringLiteral("errors"),
                                    QJsonObject{{QStringLiteral("email"), QStringLiteral("invalide")}}}});
        // The uniqueness check is case-insensitive and excludes the account itself, so sending
        // one's own address again, even with different case, passes.
        if (sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM users WHERE lower(email) = lower($1) AND id <> $2"),
                        {email, account.id})
                .toLongLong() > 0)
            http::fail(422, QStringLiteral("Cette adresse e-mail est déjà utilisée par un autre compte."));
        account.email = email;
        any = true;
    }
    if (body.contains(QStringLiteral("telephone"))) {
        // Spaces are stripped before validation: "+12 3456 7890" becomes "+1234567890", ten
        // digits, which matches the 8-to-15-digit pattern. An empty value skips both checks and
        // clears the number.
        QString phone = http::textField(body, QStringLiteral("telephone"), QStringLiteral("Téléphone"), false)
                            .remove(QLatin1Char(' '));
        static const QRegularExpression pattern(QStringLiteral("^\\+?[0-9]{8,15}$"));
        if (!phone.isEmpty() && !pattern.match(phone).hasMatch())
            http::fail(422, QStringLiteral("Le numéro de téléphone n'est pas valide (8 à 15 chiffres)."));
        // Unlike the email check, this duplicate test compares the stripped number exactly, with
        // no case or format folding.
        if (!phone.isEmpty() &&
            sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM users WHERE telephone = $1 AND id <> $2"),
                        {phone, account.id})
                    .toLongLong() > 0)
            http::fail(422, QStringLiteral("Ce numéro de téléphone est déjà utilisé par un autre compte."));
        account.telephone = phone;
        any = true;
    }
    if (!any)
        http::fail(422, QStringLiteral("Aucune information à mettre à jour."));
    // An empty telephone is stored as NULL rather than as an empty string.
    sql::exec(db, QStringLiteral("UPDATE users SET prenom = $1, nom = $2, email = $3, telephone = $4 WHERE id = $5"),
              {account.prenom, account.nom, account.email,
               account.telephone.isEmpty() ? QVariant() : QVariant(account.telephone), account.id});
    http::sendJson(res, QJsonObject{{QStringLiteral("success"), true},
                                    {QStringLiteral("message"), QStringLiteral("Profil mis à jour.")},
                                    {QStringLiteral("data"), accounts::userJson(account, service.siteRoot(req))}});
}

// Authentication runs before the upload is inspected, so a request without a valid session is
// refused whatever it carries. The checks then run in order: a multipart "avatar" part, non-empty,
// at most kMaxAvatarBytes, and a recognised signature.
void postAvatar(ServiceServer& service, const httplib::Request& req, httplib::Response& res)
{
    auto access = service.store().access();
    SqliteConnection& db = access.db();
    const Session session = service.authenticate(db, req);
    if (!req.is_multipart_form_data() || !req.has_file("avatar"))
        http::fail(422,
                   QStringLiteral(
                       "Aucune image reçue : envoyez la photo dans le champ « avatar » d'un formulaire multipart."));
    const httplib::MultipartFormData file = req.get_file_value("avatar");
    if (file.content.empty())
        http::fail(422, QStringLiteral("Le fichier de la photo est vide."));
    if (qsizetype(file.content.size()) > kMaxAvatarBytes)
        http::fail(422, QStringLiteral("La photo dépasse 2 Mo."));
    const QString type = imageType(file.content);
    if (type.isEmpty())
        http::fail(422, QStringLiteral("Le fichier doit être une image PNG, JPEG, GIF ou WebP."));
    // The image write and the avatar_version increment share one transaction, so the version moves
    // only together with the stored bytes. The account is read again afterwards, so the returned
    // user carries the new version.
    sql::transaction(db, [&] {
        sql::exec(
            db,
            QStringLiteral(
                "INSERT OR REPLACE INTO avatars (user_id, content_type, bytes, updated_at) VALUES ($1, $2, $3, $4)"),
            {session.userId, type, QByteArray::fromStdString(file.content), text::nowSql()});
        sql::exec(db, QStringLiteral("UPDATE users SET avatar_version = avatar_version + 1 WHERE id = $1"),
                  {session.userId});
    });
    const Account account = currentAccount(db, session);
    http::sendJson(res, QJsonObject{{QStringLiteral("success"), true},
                                    {QStringLiteral("message"), QStringLiteral("Photo de profil mise à jour.")},
                                    {QStringLiteral("data"), accounts::userJson(account, service.siteRoot(req))}});
}

// All checks run before any write. The current password is verified first, then the length (at
// least 8 UTF-16 code units), then the confirmation, then that the new password differs from the
// current one.
void changePassword(ServiceServer& service, const httplib::Request& req, httplib::Response& res)
{
    const QJsonObject body = http::objectBody(req);
    const QString current =
        http::textField(body, QStringLiteral("current_password"), QStringLiteral("Mot de passe actuel"));
    const QString password = http::textField(body, QStringLiteral("password"), QStringLiteral("Nouveau mot de passe"));
    const QString confirmation =
        http::textField(body, QStringLiteral("password_confirmation"), QStringLiteral("Confirmation"));
    auto access = service.store().access();
    SqliteConnection& db = access.db();
    const Session session = service.authenticate(db, req);
    const Account account = currentAccount(db, session);
    if (!security::verifyPassword(current, account.passwordHash))
        http::fail(422, QStringLiteral("Le mot de passe actuel est incorrect."));
    if (password.size() < 8)
        http::fail(422, QStringLiteral("Le nouveau mot de passe doit contenir au moins 8 caractères."));
    if (password != confirmation)
        http::fail(422, QStringLiteral("La confirmation ne correspond pas au nouveau mot de passe."));
    if (password == current)
        http::fail(422, QStringLiteral("Le nouveau mot de passe doit être différent de l'actuel."));
    sql::transaction(db, [&] {
        // password_changed is set to 1 on every change. Other sessions are ended by the revoked
        // flag, not by deleting their rows.
        sql::exec(db, QStringLiteral("UPDATE users SET password_hash = $1, password_changed = 1 WHERE id = $2"),
                  {security::hashPassword(password), account.id});
        // The other sessions end; the one that changed the password goes on.
        sql::exec(db, QStringLiteral("UPDATE tokens SET revoked = 1 WHERE user_id = $1 AND token_hash <> $2"),
                  {account.id, session.tokenHash});
    });
    http::sendJson(res, QJsonObject{{QStringLiteral("success"), true},
                                    {QStringLiteral("message"), QStringLiteral("Mot de passe mis à jour.")}});
}

// Asks for the password again, then clears active and revokes every token of the account,
// including the one making this request. The caller is therefore signed out by the same call, and
// login then refuses the account with 403.
void deactivate(ServiceServer& service, const httplib::Request& req, httplib::Response& res)
{
    const QJsonObject body = http::objectBody(req);
    const QString password = http::textField(body, QStringLiteral("password"), QStringLiteral("Mot de passe"));
    auto access = service.store().access();
    SqliteConnection& db = access.db();
    const Session session = service.authenticate(db, req);
    const Account account = currentAccount(db, session);
    if (!security::verifyPassword(password, account.passwordHash))
        http::fail(422, QStringLiteral("Mot de passe incorrect."));
    sql::transaction(db, [&] {
        sql::exec(db, QStringLiteral("UPDATE users SET active = 0 WHERE id = $1"), {account.id});
        sql::exec(db, QStringLiteral("UPDATE tokens SET revoked = 1 WHERE user_id = $1"), {account.id});
    });
    http::sendJson(res, QJsonObject{{QStringLiteral("success"), true},
                                    {QStringLiteral("message"), QStringLiteral("Compte désactivé.")}});
}

// Serves a user's photo with no session check, keyed by the numeric path segment. An id too large
// for a 64-bit integer converts to 0 and finds no row, which gives 404. The content type stored at
// upload, taken from the matched signature, becomes the response type.
void avatarImage(ServiceServer& service, const httplib::Request& req, httplib::Response& res)
{
    auto access = service.store().access();
    const auto row =
        sql::selectOne(access.db(), QStringLiteral("SELECT content_type, bytes FROM avatars WHERE user_id = $1"),
                       {QString::fromStdString(req.matches[1]).toLongLong()});
    if (!row)
        http::fail(404, QStringLiteral("Photo introuvable."));
    const QByteArray bytes = row->value(QStringLiteral("bytes")).toByteArray();
    res.set_content(bytes.constData(), std::size_t(bytes.size()),
                    row->value(QStringLiteral("content_type")).toString().toStdString());
}

} // namespace

// Each handler captures service by reference, so the ServiceServer must outlive the httplib
// server.
void registerAuthRoutes(httplib::Server& http, ServiceServer& service)
{
    using Req = const httplib::Request&;
    using Res = httplib::Response&;
    http.Post("/api/v1/auth/login", [&service](Req req, Res res) { login(service, req, res); });
    http.Post("/api/v1/desktop/mark-client", [&service](Req req, Res res) { markClient(service, req, res); });
    http.Get("/api/v1/me", [&service](Req req, Res res) { getMe(service, req, res); });
    http.Patch("/api/v1/me", [&service](Req req, Res res) { patchMe(service, req, res); });
    http.Post("/api/v1/me/avatar", [&service](Req req, Res res) { postAvatar(service, req, res); });
    http.Post("/api/v1/auth/change-password", [&service](Req req, Res res) { changePassword(service, req, res); });
    http.Post("/api/v1/me/desactiver", [&service](Req req, Res res) { deactivate(service, req, res); });
    http.Get(R"(/media/avatars/(\d+))", [&service](Req req, Res res) { avatarImage(service, req, res); });
}
