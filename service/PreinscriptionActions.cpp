/*
 * Handles pre-registration files: the checks and storage behind the online family sign-up and
 * behind pushed "preinscription" entries, the two tables they use, and the HTTP routes that expose
 * them. Both paths go through submit, which validates the payload, finds or creates the parent
 * account keyed by phone digits, and either returns the pupil's earlier file or writes a new
 * numbered one. A failed rule is thrown as Refused and becomes a "rejected" result for pushed
 * entries or a 422 for HTTP callers. Demo parent accounts are seeded once, guarded by a setting,
 * before any lookup by phone.
 */
#include "PreinscriptionActions.h"

#include "Http.h"
#include "Json.h"
#include "Security.h"
#include "ServiceServer.h"
#include "ServiceStore.h"
#include "Text.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace preinscriptionactions {

namespace {

// Carries a French message for the caller; submit and its helpers throw it, and only apply and the
// sign-up route catch it.
struct Refused
{
    QString message;
};

[[noreturn]] void refuse(const QString& message)
{
    throw Refused{message};
}

// Phones compare on their digits, with or without the country code.
QString phoneKey(const QString& phone)
{
    // Keeps every digit and drops spaces, dots, dashes and the plus sign. Example: "+225 07 11 22
    // 33 44" gives "2250711223344".
    QString digits;
    for (const QChar c : phone)
        if (c.isDigit())
            digits.append(c);
    // The prefix is removed only when more than 10 digits remain, so "+225 07 11 22 33 44" and "07
    // 11 22 33 44" share the key "0711223344", while a 10-digit number that begins with 225 keeps
    // it.
    if (digits.startsWith(QLatin1String("225")) && digits.size() > 10)
        digits.remove(0, 3);
    return digits;
}

bool isPhone(const QString& phone)
{
    // The shape is an optional leading plus followed by digits, spaces, dots or dashes. The second
    // test needs at least 8 digits after the prefix is stripped, so "+225 1234" fails.
    static const QRegularExpression shape(QStringLiteral("^\\+?[0-9 .\\-]+$"));
    return shape.match(phone.trimmed()).hasMatch() && phoneKey(phone).size() >= 8;
}

QString text(const QJsonObject& payload, const QString& name)
{
    const QJsonValue value = payload.value(name);
    // Numeric values go through json::identifier rather than toString, which would yield an empty
    // string for a number. Any other non-string value yields an empty string, which required
    // treats as missing.
    if (value.isDouble())
        return json::identifier(value);
    return value.toString().trimmed();
}

QString required(const QJsonObject& payload, const QString& name)
{
    const QString value = text(payload, name);
    // Names the missing field in the message, e.g. "Champ obligatoire manquant : nom.".
    if (value.isEmpty())
        refuse(QStringLiteral("Champ obligatoire manquant : %1.").arg(name));
    return value;
}

QVariant orNull(const QString& value)
{
    // An empty string becomes a null QVariant, so optional columns are stored as NULL rather than
    // as "".
    return value.isEmpty() ? QVariant() : QVariant(value);
}

void seedFamilies(SqliteConnection& db, const QString& demoPassword)
{
    // The setting makes the seed run once per database. The check runs on every call, so every
    // caller can call this before a phone lookup.
    if (sql::setting(db, QStringLiteral("familles_seeded")) == QLatin1String("1"))
        return;
    struct Family
    {
        const char* telephone;
        const char* nom;
        const char* prenom;
    };
    static const Family families[] = {{"+225 07 11 22 33 44", "Kouassi", "Jean"},
                                      {"05 44 55 66 77", "Traoré", "Mariam"},
                                      {"+225 01 23 45 67 89", "Yao", "Aimé"}};
    // INSERT OR IGNORE leaves any family that already owns one of these phone keys untouched.
    // Every seeded family gets the hash of the same demo password.
    for (const Family& family : families)
        sql::exec(db,
                  QStringLiteral("INSERT OR IGNORE INTO familles (telephone_key, telephone, nom, prenom, password_hash, "
                                 "created_at) VALUES ($1, $2, $3, $4, $5, $6)"),
                  {phoneKey(QString::fromUtf8(family.telephone)), QString::fromUtf8(family.telephone),
                   QString::fromUtf8(family.nom), QString::fromUtf8(family.prenom),
                   security::hashPassword(demoPassword), text::nowSql()});
    sql::setSetting(db, QStringLiteral("familles_seeded"), QStringLiteral("1"));
}

QJsonObject fees(SqliteConnection& db, qint64 levelId)
{
    // Takes the lowest registration and yearly fees among the classes of the level. Because of the
    // LEFT JOIN, a level with no classes still returns a row; its null minima become 0 through
    // toLongLong.
    const auto row = sql::selectOne(db,
                                    QStringLiteral("SELECT n.libelle, MIN(c.frais_inscription) AS inscription, "
                                                   "MIN(c.scolarite_annuelle) AS scolarite FROM niveaux n "
                                                   "LEFT JOIN classes c ON c.niveau_id = n.id WHERE n.id = $1 GROUP BY n.id"),
                                    {levelId});
    // An unknown level gives an empty object, not an error.
    if (!row)
        return {};
    return QJsonObject{
        {QStringLiteral("libelle_inscription"),
         QStringLiteral("Frais d'inscription — %1").arg(row->value(QStringLiteral("libelle")).toString())},
        {QStringLiteral("montant_inscription"), row->value(QStringLiteral("inscription")).toLongLong()},
        {QStringLiteral("montant_scolarite"), row->value(QStringLiteral("scolarite")).toLongLong()}};
}

QJsonObject fileAnswer(SqliteConnection& db, const DbRow& file)
{
    // Builds the answer both for a new file and for an earlier one. The payment URL is always null
    // here; a separate call to the paiement-wave route creates it.
    return QJsonObject{
        {QStringLiteral("preinscription"),
         QJsonObject{{QStringLiteral("id"), file.value(QStringLiteral("id")).toLongLong()},
                     {QStringLiteral("numero_dossier"), file.value(QStringLiteral("numero_dossier")).toString()},
                     {QStringLiteral("school_relation"), file.value(QStringLiteral("school_relation")).toString()},
                     {QStringLiteral("statut"), file.value(QStringLiteral("statut")).toString()}}},
        {QStringLiteral("facturation"), fees(db, file.value(QStringLiteral("niveau_id")).toLongLong())},
        {QStringLiteral("wave_url"), QJsonValue(QJsonValue::Null)},
        {QStringLiteral("options_paiement"), QJsonObject{{QStringLiteral("wave_actif"), true}}}};
}

// Applies the rules and records the file (or finds the same pupil's earlier one). Throws Refused.
QJsonObject submit(SqliteConnection& db, const QString& demoPassword, const QJsonObject& payload,
                   const QString& origin)
{
    // Seeding happens before the family lookup, so a demo parent is found as an existing account.
    // Pushed entries pass an empty password and never seed.
    if (!demoPassword.isEmpty())
        seedFamilies(db, demoPassword);
    // The surname is stored upper-case, so the duplicate search compares nom exactly and compares
    // only prenom case-insensitively.
    const QString nom = required(payload, QStringLiteral("nom")).toUpper();
    const QString prenom = required(payload, QStringLiteral("prenom"));
    const QString birth = required(payload, QStringLiteral("date_naissance"));
    if (!QDate::fromString(birth, Qt::ISODate).isValid())
        refuse(QStringLiteral("Date de naissance invalide."));
    const auto level = json::wholeNumber(payload.value(QStringLiteral("niveau_id")));
    if (!level)
        refuse(QStringLiteral("Champ obligatoire manquant : niveau_id."));
    // The level must exist, so the later fee lookup and the NOT NULL niveau_id refer to a real
    // row.
    if (!sql::scalar(db, QStringLiteral("SELECT 1 FROM niveaux WHERE id = $1"), {qint64(*level)}).isValid())
        refuse(QStringLiteral("Niveau inconnu : %1.").arg(*level));
    const QString ecole = required(payload, QStringLiteral("ecole_precedente"));
    const QString classe = required(payload, QStringLiteral("classe_precedente"));
    const QString statut = required(payload, QStringLiteral("statut_eleve"));
    if (statut != QLatin1String("AFF") && statut != QLatin1String("NAFF"))
        refuse(QStringLiteral("Statut de l'élève inconnu : %1.").arg(statut));
    // The DESPS number is required only for status AFF; for NAFF it is kept if given and may be
    // empty.
    const QString matricule = text(payload, QStringLiteral("matricule_desps")).toUpper();
    if (statut == QLatin1String("AFF") && matricule.isEmpty())
        refuse(QStringLiteral("Matricule DESPS requis pour un élève affecté."));
    const bool etat = payload.value(QStringLiteral("preinscription_etat_faite")).toBool();
    const QString reference = text(payload, QStringLiteral("reference_inscription_etat"));
    // The state reference is required only when the flag is true. The insert below drops it when
    // the flag is false, even if one was sent.
    if (etat && reference.isEmpty())
        refuse(QStringLiteral("Référence pré-inscription État requise."));
    const QString nomParent = required(payload, QStringLiteral("nom_parent"));
    const QString prenomParent = required(payload, QStringLiteral("prenom_parent"));
    const QString telephone = required(payload, QStringLiteral("telephone_parent"));
    if (!isPhone(telephone))
        refuse(QStringLiteral("Téléphone du tuteur invalide."));
    const QString key = phoneKey(telephone);
    const QString password = payload.value(QStringLiteral("password")).toString();
    if (password.isEmpty())
        refuse(QStringLiteral("Champ obligatoire manquant : password."));

    // The family is matched on the phone key, so differently written forms of the same number
    // reach the same account.
    const auto family = sql::selectOne(db, QStringLiteral("SELECT id, password_hash FROM familles WHERE telephone_key = $1"),
                                       {key});
    qint64 familyId = 0;
    QString relation;
    if (family) {
        // An existing account needs its own password, and the file is "confirmed" at once. The
        // length and confirmation rules apply only to a new account, whose file stays "pending".
        if (!security::verifyPassword(password, family->value(QStringLiteral("password_hash")).toString()))
            refuse(QStringLiteral("Mot de passe du compte parent incorrect."));
        familyId = family->value(QStringLiteral("id")).toLongLong();
        relation = QStringLiteral("confirmed");
    } else {
        if (password.size() < 8)
            refuse(QStringLiteral("Mot de passe minimum 8 caractères."));
        if (payload.value(QStringLiteral("password_confirmation")).toString() != password)
            refuse(QStringLiteral("Les mots de passe ne correspondent pas."));
        relation = QStringLiteral("pending");
    }

    // The same pupil again (a retry, or the push of a file already sent online): the first file.
    if (const auto earlier = sql::selectOne(
            db,
            QStringLiteral("SELECT * FROM preinscriptions WHERE nom = $1 AND lower(prenom) = lower($2) "
                           "AND date_naissance = $3 AND telephone_key = $4 ORDER BY id LIMIT 1"),
            {nom, prenom, birth, key}))
        return fileAnswer(db, *earlier);

    // The family is created only after the duplicate search has found no earlier file. This sits
    // inside the caller's transaction, so the family row is written in the same transaction as the
    // file row.
    if (!family) {
        familyId = sql::exec(db,
                             QStringLiteral("INSERT INTO familles (telephone_key, telephone, nom, prenom, password_hash, "
                                            "created_at) VALUES ($1, $2, $3, $4, $5, $6)"),
                             {key, telephone, nomParent, prenomParent, security::hashPassword(password), text::nowSql()})
                       .lastInsertId;
    }
    const int year = QDate::currentDate().year();
    // Counts this year's files and adds one. Example: with two files already numbered PRE-Y-…, the
    // new one becomes PRE-Y-0003, padded to four digits.
    const qint64 sequence =
        sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM preinscriptions WHERE numero_dossier LIKE $1"),
                    {QStringLiteral("PRE-%1-%").arg(year)})
            .toLongLong() +
        1;
    const QString number = QStringLiteral("PRE-%1-%2").arg(year).arg(sequence, 4, 10, QLatin1Char('0'));
    // The school id is optional and is stored as NULL when absent or not a whole number.
    const auto school = json::wholeNumber(payload.value(QStringLiteral("etablissement_id")));
    // The status is fixed to 'en_attente' in the SQL text. origin records whether the file came
    // from "online" or "push". Placeholders $1 to $23 follow the order of the value list.
    const qint64 id =
        sql::exec(db,
                  QStringLiteral("INSERT INTO preinscriptions (numero_dossier, etablissement_id, niveau_id, nom, prenom, "
                                 "date_naissance, lieu_naissance, ecole_precedente, classe_precedente, statut_eleve, "
                                 "matricule_desps, preinscription_etat_faite, reference_inscription_etat, "
                                 "numero_extrait_naissance, nom_parent, prenom_parent, telephone_parent, telephone_key, "
                                 "telephone_eleve, famille_id, school_relation, statut, origin, created_at) VALUES "
                                 "($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, "
                                 "$20, $21, 'en_attente', $22, $23)"),
                  {number, school ? QVariant(qint64(*school)) : QVariant(), qint64(*level), nom, prenom, birth,
                   orNull(text(payload, QStringLiteral("lieu_naissance"))), ecole, classe, statut, orNull(matricule),
                   etat ? 1 : 0, orNull(etat ? reference : QString()),
                   orNull(text(payload, QStringLiteral("numero_extrait_naissance"))), nomParent, prenomParent, telephone,
                   key, orNull(text(payload, QStringLiteral("telephone_eleve"))), familyId, relation, origin,
                   text::nowSql()})
            .lastInsertId;
    // The stored row is read back so the answer holds exactly what the database kept.
    const auto file = sql::selectOne(db, QStringLiteral("SELECT * FROM preinscriptions WHERE id = $1"), {id});
    return fileAnswer(db, *file);
}

QJsonObject ok(const QJsonObject& data)
{
    // Wraps route results as {"success": true, "data": …}.
    return QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("data"), data}};
}

QJsonArray rowsJson(const QList<DbRow>& rows)
{
    QJsonArray list;
    // Copies every column under its own name, through json::fromVariant for each value.
    for (const DbRow& row : rows) {
        QJsonObject object;
        for (auto it = row.constBegin(); it != row.constEnd(); ++it)
            object.insert(it.key(), json::fromVariant(it.value()));
        list.append(object);
    }
    return list;
}

} // namespace

// Answers only entries of type "preinscription"; any other type returns no value, so another
// handler can take it.
std::optional<QJsonObject> apply(SqliteConnection& db, const QString& entityType, const QString& action,
                                 const QJsonObject& payload)
{
    if (entityType != QLatin1String("preinscription"))
        return std::nullopt;
    // A known type with an unknown action is rejected without touching the database.
    if (action != QLatin1String("CREATE_PREINSCRIPTION"))
        return QJsonObject{{QStringLiteral("status"), QStringLiteral("rejected")},
                           {QStringLiteral("message"), QStringLiteral("Action inconnue : %1.").arg(action)}};
    try {
        QJsonObject result;
        // The empty demo password disables seeding for pushed entries. A Refused thrown inside
        // submit propagates out of sql::transaction before it is caught below.
        sql::transaction(db, [&] { result = submit(db, {}, payload, QStringLiteral("push")); });
        const QJsonObject file = result.value(QStringLiteral("preinscription")).toObject();
        // The id and number come from the file that was stored or found, so a re-pushed entry
        // reports the earlier file's number.
        return QJsonObject{
            {QStringLiteral("status"), QStringLiteral("applied")},
            {QStringLiteral("message"),
             QStringLiteral("Dossier %1 enregistré.").arg(file.value(QStringLiteral("numero_dossier")).toString())},
            {QStringLiteral("preinscription_id"), file.value(QStringLiteral("id"))},
            {QStringLiteral("numero_dossier"), file.value(QStringLiteral("numero_dossier"))}};
    } catch (const Refused& refused) {
        return QJsonObject{{QStringLiteral("status"), QStringLiteral("rejected")},
                           {QStringLiteral("message"), refused.message}};
    }
}

// Gives the payload text to record for an entry. Only pre-registration payloads are changed.
QString recordedPayload(const QString& entityType, const QString& payloadText)
{
    if (entityType != QLatin1String("preinscription"))
        return payloadText;
    // Both password fields are removed so no clear-text password is recorded. Text that does not
    // parse as an object becomes "{}".
    QJsonObject payload = QJsonDocument::fromJson(payloadText.toUtf8()).object();
    payload.remove(QStringLiteral("password"));
    payload.remove(QStringLiteral("password_confirmation"));
    return QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
}

QString schemaSql()
{
    // Each phone key may own at most one family, but many files may share the same key. The
    // duplicate rule lives in submit, not in a constraint.
    return QStringLiteral(R"SQL(
CREATE TABLE IF NOT EXISTS familles (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  telephone_key TEXT NOT NULL UNIQUE,
  telephone TEXT NOT NULL,
  nom TEXT,
  prenom TEXT,
  password_hash TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS preinscriptions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  numero_dossier TEXT NOT NULL UNIQUE,
  etablissement_id INTEGER,
  niveau_id INTEGER NOT NULL,
  nom TEXT NOT NULL,
  prenom TEXT NOT NULL,
  date_naissance TEXT NOT NULL,
  lieu_naissance TEXT,
  ecole_precedente TEXT,
  classe_precedente TEXT,
  statut_eleve TEXT NOT NULL,
  matricule_desps TEXT,
  preinscription_etat_faite INTEGER NOT NULL DEFAULT 0,
  reference_inscription_etat TEXT,
  numero_extrait_naissance TEXT,
  nom_parent TEXT NOT NULL,
  prenom_parent TEXT NOT NULL,
  telephone_parent TEXT NOT NULL,
  telephone_key TEXT NOT NULL,
  telephone_eleve TEXT,
  famille_id INTEGER REFERENCES familles(id),
  school_relation TEXT NOT NULL,
  statut TEXT NOT NULL DEFAULT 'en_attente',
  origin TEXT NOT NULL,
  created_at TEXT NOT NULL
);
)SQL");
}

void registerRoutes(httplib::Server& http, ServiceServer& service)
{
    using Req = const httplib::Request&;
    using Res = httplib::Response&;
    // The school id from the path is compared with each id cast to text, so "007" does not match
    // id 7. Levels are listed in their ordre column.
    http.Get(R"(/api/v1/preinscriptions/etablissements/([^/]+)/options)", [&service](Req req, Res res) {
        auto access = service.store().access();
        SqliteConnection& db = access.db();
        service.authenticate(db, req);
        const QString school = QString::fromStdString(req.matches[1]);
        if (!sql::scalar(db, QStringLiteral("SELECT 1 FROM etablissements WHERE CAST(id AS TEXT) = $1"), {school})
                 .isValid())
            http::fail(404, QStringLiteral("Établissement introuvable."));
        QJsonArray levels;
        for (const DbRow& row : sql::select(db, QStringLiteral("SELECT id, code, libelle FROM niveaux ORDER BY ordre")))
            levels.append(QJsonObject{{QStringLiteral("id"), row.value(QStringLiteral("id")).toLongLong()},
                                      {QStringLiteral("code"), row.value(QStringLiteral("code")).toString()},
                                      {QStringLiteral("libelle"), row.value(QStringLiteral("libelle")).toString()}});
        http::sendJson(res, ok(QJsonObject{{QStringLiteral("niveaux"), levels}}));
    });
    http.Post("/api/v1/auth/famille/compte-existant", [&service](Req req, Res res) {
        // The phone number is checked before store access is taken, so a malformed number is
        // answered with 422 without opening the database.
        const QJsonObject body = http::objectBody(req);
        const QString phone = body.value(QStringLiteral("telephone_parent")).toString();
        if (!isPhone(phone))
            http::fail(422, QStringLiteral("Numéro de téléphone invalide."));
        auto access = service.store().access();
        SqliteConnection& db = access.db();
        service.authenticate(db, req);
        // Seeds first so the demo numbers are reported as existing accounts.
        seedFamilies(db, service.options().demoPassword);
        const bool existing =
            sql::scalar(db, QStringLiteral("SELECT 1 FROM familles WHERE telephone_key = $1"), {phoneKey(phone)}).isValid();
        http::sendJson(res, ok(QJsonObject{{QStringLiteral("compte_existant"), existing}}));
    });
    http.Post("/api/v1/auth/famille/inscrire", [&service](Req req, Res res) {
        const QJsonObject body = http::objectBody(req);
        auto access = service.store().access();
        SqliteConnection& db = access.db();
        service.authenticate(db, req);
        QJsonObject data;
        try {
            // Online sign-ups pass the configured demo password and record origin "online". A
            // refused rule becomes 422, and a new or earlier file is answered with 201.
            sql::transaction(db, [&] { data = submit(db, service.options().demoPassword, body, QStringLiteral("online")); });
        } catch (const Refused& refused) {
            http::fail(422, refused.message);
        }
        http::sendJson(res, ok(data), 201);
    });
    http.Post(R"(/api/v1/preinscriptions/([^/]+)/paiement-wave)", [&service](Req req, Res res) {
        auto access = service.store().access();
        SqliteConnection& db = access.db();
        service.authenticate(db, req);
        // The file id in the path is matched as text, in the same way as the school id.
        const auto file = sql::selectOne(db, QStringLiteral("SELECT * FROM preinscriptions WHERE CAST(id AS TEXT) = $1"),
                                         {QString::fromStdString(req.matches[1])});
        if (!file)
            http::fail(404, QStringLiteral("Dossier introuvable."));
        // A file whose parent account is still "pending" cannot get a payment link; a 409 is
        // returned until the school confirms the link to the family.
        if (file->value(QStringLiteral("school_relation")).toString() == QLatin1String("pending"))
            http::fail(409, QStringLiteral("L'école doit confirmer le rattachement avant tout paiement en ligne."));
        // The link points at this site's demo page, and the file number is URL-encoded.
        const QString url = http::siteRoot(req) + QStringLiteral("/paiement-wave/demo?dossier=") +
                            http::urlEncode(file->value(QStringLiteral("numero_dossier")).toString());
        http::sendJson(res, ok(QJsonObject{{QStringLiteral("url"), url}}));
    });
    http.Get("/paiement-wave/demo", [](Req req, Res res) {
        // The file number comes from the query string and is HTML-escaped before it is placed in
        // the page.
        http::sendHtml(res, QStringLiteral("<!doctype html><html lang=\"fr\"><meta charset=\"utf-8\"><title>Wave (démo)"
                                           "</title><h1>Paiement Wave de démonstration</h1><p>Dossier %1</p></html>")
                                .arg(http::param(req, "dossier").toHtmlEscaped()));
    });
    http.Get("/__admin/preinscriptions", [&service](Req req, Res res) {
        // Only loopback callers are served; any other caller gets 403 before the database is
        // touched.
        if (!http::isLoopback(req))
            http::fail(403, QStringLiteral("Interface d'administration réservée à la boucle locale."));
        auto access = service.store().access();
        SqliteConnection& db = access.db();
        seedFamilies(db, service.options().demoPassword);
        const QJsonArray files = rowsJson(sql::select(db, QStringLiteral("SELECT * FROM preinscriptions ORDER BY id")));
        // The families are listed without password_hash.
        const QJsonArray families = rowsJson(sql::select(
            db, QStringLiteral("SELECT id, telephone, nom, prenom, created_at FROM familles ORDER BY id")));
        http::sendJson(res, QJsonObject{{QStringLiteral("count"), files.size()},
                                        {QStringLiteral("preinscriptions"), files},
                                        {QStringLiteral("familles"), families}});
    });
}

} // namespace preinscriptionactions
