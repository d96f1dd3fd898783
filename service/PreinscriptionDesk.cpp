/*
 * Runs the school desk's side of pre-registration files. Staff can list, create and complete a
 * family's file, attach the documents its category requires, and propose a class of the requested
 * level that still has a seat. Each route takes the store through service.store().access(), checks
 * the caller with deskUser, then loads the file with fileOf, so a file from another school answers
 * 404. Fields reads the same names from a JSON or a multipart body, which lets checkedIdentity
 * apply one rule set to creation and to edits. A file is in order when every piece its category
 * requires is stored as conforme; inOrder gates class proposals and is reported in the detail
 * JSON.
 */
#include "PreinscriptionDesk.h"

#include "Accounts.h"
#include "Http.h"
#include "Json.h"
#include "Prng.h"
#include "ServiceOptions.h"
#include "ServiceServer.h"
#include "ServiceStore.h"
#include "Text.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <array>

namespace preinscriptiondesk {

namespace {

using Req = const httplib::Request&;
using Res = httplib::Response&;

// Upper bound for any upload, photo or piece: 10 × 1024 × 1024 = 10,485,760 bytes. checkedUpload
// refuses anything larger.
constexpr qint64 kMaxFileBytes = 10 * 1024 * 1024;
// Base of every desk route. registerRoutes appends "/([^/]+)" to address one file, and the
// captured id is matched against the file id as text.
const char* kPrefix = "/api/v1/educateur/preinscriptions";

// A document code, as stored in preinscription_pieces.code_piece, paired with the label that the
// categories route shows.
struct Piece
{
    const char* code;
    const char* label;
};
// A file category: its code (stored in categorie_dossier), its label, and the piece codes it
// requires, in display order. Each code should appear in pieces(); otherwise pieceLabel shows the
// raw code.
struct Category
{
    const char* code;
    const char* label;
    std::vector<const char*> pieces;
};

// Function-local static: built on the first call and kept for the rest of the program, so the
// returned reference stays valid.
const std::array<Piece, 5>& pieces()
{
    static const std::array<Piece, 5> list{{{"extrait_naissance", "Extrait de naissance"},
                                            {"releve_cepe", "Relevé du CEPE"},
                                            {"fiche_inscription_ligne", "Fiche d'inscription en ligne"},
                                            {"livret_scolaire", "Livret scolaire"},
                                            {"dernier_bulletin", "Dernier bulletin"}}};
    return list;
}

// The category order here is the order of every "categories" array the routes return.
const std::vector<Category>& categories()
{
    static const std::vector<Category> list{
        {"sixieme", "Inscription en 6ème", {"extrait_naissance", "releve_cepe", "fiche_inscription_ligne"}},
        {"nouvel_eleve_hors_sixieme",
         "Nouvel élève, hors 6ème",
         {"extrait_naissance", "dernier_bulletin", "livret_scolaire", "fiche_inscription_ligne"}},
        {"ancien_eleve", "Ancien élève de l'école", {"dernier_bulletin", "fiche_inscription_ligne"}},
    };
    return list;
}

// Linear search by code. It returns null for an unknown or empty code, which callers treat either
// as "no category chosen" or as a refusal.
const Category* categoryOf(const QString& code)
{
    for (const Category& category : categories())
        if (code == QLatin1String(category.code))
            return &category;
    return nullptr;
}

// An unlisted code falls back to the code text itself, so the client still gets a readable value.
QString pieceLabel(const char* code)
{
    for (const Piece& piece : pieces())
        if (qstrcmp(piece.code, code) == 0)
            return QString::fromUtf8(piece.label);
    return QString::fromUtf8(code);
}

// Returns an empty list for an unknown or empty category. An uncategorised file therefore requires
// nothing, and the pieces route refuses every upload for it. Example: "ancien_eleve" gives
// ["dernier_bulletin", "fiche_inscription_ligne"].
QStringList requiredPieces(const QString& category)
{
    QStringList codes;
    if (const Category* found = categoryOf(category))
        for (const char* code : found->pieces)
            codes.append(QString::fromUtf8(code));
    return codes;
}

// Counts digit characters only, so spaces, dashes and a leading plus are ignored. "07 12 34 56"
// gives 8, which just meets the minimum in checkedIdentity.
int phoneDigits(const QString& phone)
{
    int digits = 0;
    for (const QChar c : phone)
        digits += c.isDigit() ? 1 : 0;
    return digits;
}

// What the bytes are, by their first bytes: the name and declared type prove nothing.
QString sniffType(const std::string& bytes)
{
    // std::string::compare compares at most bytes.size() characters from position 0. Content
    // shorter than the signature therefore never matches, and empty content yields an empty type.
    auto starts = [&bytes](std::string_view magic) { return bytes.compare(0, magic.size(), magic) == 0; };
    if (starts("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("image/png");
    if (starts("\xff\xd8\xff"))
        return QStringLiteral("image/jpeg");
    if (starts("GIF87a") || starts("GIF89a"))
        return QStringLiteral("image/gif");
    // The size check keeps the second compare in range: compare(8, …) throws when the position is
    // past the end, and WebP also needs "WEBP" at offset 8.
    if (bytes.size() > 12 && starts("RIFF") && bytes.compare(8, 4, "WEBP") == 0)
        return QStringLiteral("image/webp");
    if (starts("%PDF-"))
        return QStringLiteral("application/pdf");
    // An empty type means the content was not recognised; checkedUpload refuses it.
    return {};
}

// A 1×1 PNG for the seeded photos.
QByteArray seedPhoto()
{
    // Decoded again on every call. seed stores the result as a photo BLOB with photo_type
    // "image/png".
    return QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
}

// The request's fields, from a JSON object or a multipart form.
class Fields
{
public:
    // Only a non-multipart request has its body parsed as a JSON object. Multipart reads go to the
    // request's parts on demand, so m_body stays empty for them.
    explicit Fields(Req req) : m_req(req)
    {
        if (!req.is_multipart_form_data())
            m_body = http::objectBody(req, true);
    }
    bool multipart() const { return m_req.is_multipart_form_data(); }
    bool has(const char* name) const
    {
        // In multipart mode any part with that name counts, whether it holds text or a file.
        return multipart() ? m_req.has_file(name) : m_body.contains(QLatin1StringView(name));
    }
    // The result is always text. Multipart gives the part's content, or empty when the part is
    // absent. JSON numbers go through json::identifier, booleans become "1" or "0", and strings
    // pass unchanged. Absent, null, array or object values give an empty string, which the checks
    // then treat as missing.
    QString text(const char* name) const
    {
        if (multipart())
            return m_req.has_file(name) ? QString::fromStdString(m_req.get_file_value(name).content) : QString();
        const QJsonValue value = m_body.value(QLatin1StringView(name));
        if (value.isDouble())
            return json::identifier(value);
        if (value.isBool())
            return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        return value.toString();
    }
    // Raw JSON value. For multipart requests m_body is empty, so this returns an undefined value,
    // which reads as false or 0 for the "redoublant" and "conforme" flags.
    QJsonValue value(const char* name) const { return m_body.value(QLatin1StringView(name)); }
    // Files exist only in multipart bodies; a JSON body never yields one.
    std::optional<httplib::MultipartFormData> file(const char* name) const
    {
        if (!multipart() || !m_req.has_file(name))
            return std::nullopt;
        return m_req.get_file_value(name);
    }

private:
    // A reference to the request, so a Fields must not outlive the handler call that built it.
    Req m_req;
    QJsonObject m_body;
};

// Ends the request with a 422 and the given message; code after a refuse call runs only when the
// check passed.
[[noreturn]] void refuse(const QString& message)
{
    http::fail(422, message);
}

// The checks shared by the creation and the identity: the same rules for both ways in.
struct Identity
{
    QString nom, prenom, sexe, statut, matricule, nomParent, telephone;
};
// Every field is trimmed before it is checked. The checks run in this order and the first failure
// ends the request, so a body missing both the name and the sex reports only the name. The phone
// number is kept with its formatting; only its digits are counted.
Identity checkedIdentity(const Fields& fields)
{
    Identity identity{fields.text("nom").trimmed(),
                      fields.text("prenom").trimmed(),
                      fields.text("sexe").trimmed(),
                      fields.text("statut_eleve").trimmed(),
                      fields.text("matricule_desps").trimmed(),
                      fields.text("nom_parent").trimmed(),
                      fields.text("telephone_parent").trimmed()};
    if (identity.nom.isEmpty() || identity.prenom.isEmpty())
        refuse(QStringLiteral("Le nom et le(s) prénom(s) de l'élève sont obligatoires."));
    if (identity.sexe != QLatin1String("M") && identity.sexe != QLatin1String("F"))
        refuse(QStringLiteral("Sexe inconnu : « %1 ».").arg(identity.sexe));
    if (identity.statut != QLatin1String("NAFF") && identity.statut != QLatin1String("AFF"))
        refuse(QStringLiteral("Statut élève inconnu : « %1 ».").arg(identity.statut));
    // The matricule is required only for an assigned ("AFF") student. For "NAFF" it may stay
    // blank, and orNull then stores it as NULL.
    if (identity.statut == QLatin1String("AFF") && identity.matricule.isEmpty())
        refuse(QStringLiteral("Le matricule DESPS est obligatoire pour un élève affecté."));
    if (identity.nomParent.isEmpty())
        refuse(QStringLiteral("Le nom du parent ou tuteur est obligatoire."));
    if (phoneDigits(identity.telephone) < 8)
        refuse(QStringLiteral("Numéro de téléphone du parent invalide (8 chiffres au moins)."));
    return identity;
}

// Blank or whitespace-only input becomes a null QVariant, that is SQL NULL; anything else is
// stored trimmed. Optional fields therefore never hold "".
QVariant orNull(const QString& value)
{
    return value.trimmed().isEmpty() ? QVariant() : QVariant(value.trimmed());
}

// Takes the user id from service.authenticate. An id with no account gives 401, and a role outside
// the list gives 403. The returned account's etablissementId scopes every file query that follows.
Account deskUser(ServiceServer& service, SqliteConnection& db, Req req)
{
    auto account = accounts::byId(db, service.authenticate(db, req).userId);
    if (!account)
        http::fail(401, QStringLiteral("Session expirée ou invalide. Veuillez vous reconnecter."));
    static const QStringList allowed{QStringLiteral("educateur"), QStringLiteral("super_admin"),
                                     QStringLiteral("fondateur"), QStringLiteral("gestionnaire"),
                                     QStringLiteral("directeur"), QStringLiteral("directeur_adjoint")};
    if (!allowed.contains(account->role))
        http::fail(403, QStringLiteral("Accès refusé : le guichet de préinscription est réservé à la vie scolaire "
                                       "et à la direction."));
    return *account;
}

// The file of the caller's school; another school's file does not exist for the caller.
DbRow fileOf(SqliteConnection& db, const Account& account, const std::string& id)
{
    // Compares the id as text so the route's captured string matches directly; a non-numeric
    // capture matches nothing and gives 404. The LEFT JOIN keeps files that have no details row,
    // in which case the d.* columns are NULL.
    const auto row = sql::selectOne(db,
                                    QStringLiteral("SELECT p.*, d.* FROM preinscriptions p "
                                                   "LEFT JOIN preinscription_dossiers d ON d.preinscription_id = p.id "
                                                   "WHERE CAST(p.id AS TEXT) = $1 AND p.etablissement_id = $2"),
                                    {QString::fromStdString(id), account.etablissementId});
    if (!row)
        http::fail(404, QStringLiteral("Dossier introuvable."));
    return *row;
}

// The "id" column comes from p.*, because preinscription_dossiers names its key preinscription_id.
qint64 idOf(const DbRow& file)
{
    return file.value(QStringLiteral("id")).toLongLong();
}

// Creates an empty details row when the file has none; the primary key makes a repeat insert a
// no-op. Callers run it before any UPDATE of preinscription_dossiers, because an UPDATE on a
// missing row changes nothing.
void ensureDetails(SqliteConnection& db, qint64 id)
{
    sql::exec(db, QStringLiteral("INSERT OR IGNORE INTO preinscription_dossiers (preinscription_id) VALUES ($1)"),
              {id});
}

// Returns false for an unknown or empty category. Otherwise every required code needs a row with
// conforme = 1, and the first missing one ends the check. Example: a "sixieme" file with a
// conforming birth extract and CEPE record but no online form gives false.
bool inOrder(SqliteConnection& db, qint64 id, const QString& category)
{
    if (!categoryOf(category))
        return false;
    for (const QString& code : requiredPieces(category))
        if (!sql::scalar(db,
                         QStringLiteral("SELECT 1 FROM preinscription_pieces WHERE preinscription_id = $1 "
                                        "AND code_piece = $2 AND conforme = 1"),
                         {id, code})
                 .isValid())
            return false;
    return true;
}

// Returns the lowest registration fee among the level's classes. MIN over zero rows is NULL, so
// COALESCE turns a level with no classes into 0.
qint64 feeOfLevel(SqliteConnection& db, qint64 level)
{
    return sql::scalar(db,
                       QStringLiteral("SELECT COALESCE(MIN(frais_inscription), 0) FROM classes WHERE niveau_id = $1"),
                       {level})
        .toLongLong();
}

// Builds the detail response. "preinscription" carries the joined file fields plus derived values;
// alongside it go every category code, the pieces this file's category requires, and the inOrder
// result.
QJsonObject detailJson(SqliteConnection& db, const DbRow& file)
{
    const qint64 id = idOf(file);
    // Columns that are absent or NULL in the joined row go through json::fromVariant like any
    // other value.
    auto textOf = [&file](const char* name) { return json::fromVariant(file.value(QString::fromUtf8(name))); };
    QJsonObject record;
    for (const char* name : {"nom",
                             "prenom",
                             "sexe",
                             "date_naissance",
                             "lieu_naissance",
                             "statut_eleve",
                             "matricule_desps",
                             "ecole_precedente",
                             "classe_precedente",
                             "nom_parent",
                             "telephone_parent",
                             "nationalite",
                             "adresse_eleve",
                             "telephone_eleve",
                             "email_eleve",
                             "lien_parente",
                             "email_parent",
                             "profession_parent",
                             "quartier_residence_parent",
                             "numero_piece_identite_parent",
                             "categorie_dossier",
                             "statut",
                             "numero_dossier"})
        record.insert(QString::fromUtf8(name), textOf(name));
    record.insert(QStringLiteral("id"), id);
    // With no details row the value is NULL, toLongLong gives 0, and the field reads false.
    record.insert(QStringLiteral("redoublant"), file.value(QStringLiteral("redoublant")).toLongLong() != 0);
    const qint64 level = file.value(QStringLiteral("niveau_id")).toLongLong();
    // "niveau" is null when the file's level id matches no row in niveaux.
    const auto levelRow = sql::selectOne(db, QStringLiteral("SELECT id, libelle FROM niveaux WHERE id = $1"), {level});
    record.insert(QStringLiteral("niveau"),
                  levelRow ? QJsonValue(QJsonObject{
                                 {QStringLiteral("id"), level},
                                 {QStringLiteral("libelle"), levelRow->value(QStringLiteral("libelle")).toString()}})
                           : QJsonValue());
    const qint64 due = feeOfLevel(db, level);
    const QString status = file.value(QStringLiteral("statut")).toString();
    record.insert(QStringLiteral("montant_du"), due);
    // The amount paid is derived, not stored: the full due when the status is "payee" or
    // "affectee", otherwise 0. Example: with a due of 25000, "payee" gives 25000 and "en_attente"
    // gives 0.
    record.insert(QStringLiteral("montant_paye"),
                  status == QLatin1String("payee") || status == QLatin1String("affectee") ? due : 0);
    // The relative path is given only when a photo type is stored; the route one + "/photo" serves
    // the bytes behind it.
    record.insert(QStringLiteral("photo_chemin"), file.value(QStringLiteral("photo_type")).toString().isEmpty()
                                                      ? QJsonValue()
                                                      : QJsonValue(QStringLiteral("preinscriptions/%1/photo").arg(id)));
    QJsonArray documents;
    for (const DbRow& piece : sql::select(db,
                                          QStringLiteral("SELECT code_piece, conforme, type FROM preinscription_pieces "
                                                         "WHERE preinscription_id = $1 ORDER BY id"),
                                          {id})) {
        const QString code = piece.value(QStringLiteral("code_piece")).toString();
        documents.append(
            QJsonObject{{QStringLiteral("code_piece"), code},
                        {QStringLiteral("conforme"), piece.value(QStringLiteral("conforme")).toLongLong() != 0},
                        {QStringLiteral("chemin_stockage"),
                         piece.value(QStringLiteral("type")).toString().isEmpty()
                             ? QJsonValue()
                             : QJsonValue(QStringLiteral("preinscriptions/%1/pieces/%2").arg(id).arg(code))}});
    }
    record.insert(QStringLiteral("pieces"), documents);
    // When the file has no category, pieces_requises is empty and dossier_conforme is false.
    const QString category = file.value(QStringLiteral("categorie_dossier")).toString();
    QJsonArray codes;
    for (const Category& c : categories())
        codes.append(QString::fromUtf8(c.code));
    return QJsonObject{{QStringLiteral("preinscription"), record},
                       {QStringLiteral("categories"), codes},
                       {QStringLiteral("pieces_requises"), QJsonArray::fromStringList(requiredPieces(category))},
                       {QStringLiteral("dossier_conforme"), inOrder(db, id, category)}};
}

// One class of a level with its current headcount. An empty capacite means the class has no
// ceiling.
struct ClassSeat
{
    QString id;
    QString name;
    qint64 effectif = 0;
    std::optional<qint64> capacite;
    qint64 fee = 0;
};

// The correlated subquery counts each class's students, and the LEFT JOIN keeps classes with no
// capacity row, whose capacite is then NULL. Casting the id to INTEGER sorts numeric ids by value,
// so "10" comes after "9"; the plain id breaks ties.
QList<ClassSeat> classesOfLevel(SqliteConnection& db, qint64 level)
{
    QList<ClassSeat> result;
    for (const DbRow& row :
         sql::select(db,
                     QStringLiteral("SELECT c.id, c.name, c.frais_inscription, k.capacite, "
                                    "(SELECT COUNT(*) FROM students s WHERE s.class_id = c.id) AS effectif "
                                    "FROM classes c LEFT JOIN classe_capacites k ON k.classe_id = c.id "
                                    "WHERE c.niveau_id = $1 ORDER BY CAST(c.id AS INTEGER), c.id"),
                     {level})) {
        ClassSeat seat{row.value(QStringLiteral("id")).toString(), row.value(QStringLiteral("name")).toString(),
                       row.value(QStringLiteral("effectif")).toLongLong(), std::nullopt,
                       row.value(QStringLiteral("frais_inscription")).toLongLong()};
        if (!row.value(QStringLiteral("capacite")).isNull())
            seat.capacite = row.value(QStringLiteral("capacite")).toLongLong();
        result.append(seat);
    }
    return result;
}

void storePiece(SqliteConnection& db, qint64 id, const QString& code, bool conforme,
                const std::optional<httplib::MultipartFormData>& file, const QString& type)
{
    // When no file is given, every file column is bound as NULL. The COALESCE terms below then
    // keep any bytes, type, size and name stored earlier, so re-flagging a piece through JSON
    // never erases its upload. conforme and received_at are overwritten each time.
    const QVariant bytes = file ? QVariant(QByteArray::fromStdString(file->content)) : QVariant();
    // The first reception fixes the document's place; a later one updates it where it stands.
    sql::exec(
        db,
        QStringLiteral("INSERT INTO preinscription_pieces (preinscription_id, code_piece, conforme, fichier, type, "
                       "taille, nom_fichier, received_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) "
                       "ON CONFLICT (preinscription_id, code_piece) DO UPDATE SET conforme = excluded.conforme, "
                       "fichier = COALESCE(excluded.fichier, fichier), type = COALESCE(excluded.type, type), "
                       "taille = COALESCE(excluded.taille, taille), "
                       "nom_fichier = COALESCE(excluded.nom_fichier, nom_fichier), received_at = excluded.received_at"),
        {id, code, conforme ? 1 : 0, bytes, file ? QVariant(type) : QVariant(),
         file ? QVariant(qint64(file->content.size())) : QVariant(),
         file ? QVariant(QString::fromStdString(file->filename)) : QVariant(), text::nowSql()});
}

// The type comes from sniffing the content, never from the declared name or MIME type. The upload
// is refused when it is too large, unrecognised, or, with imageOnly set, not an image. Example: a
// 2 MB PDF is refused as a photo but accepted as a piece with type "application/pdf".
QString checkedUpload(const httplib::MultipartFormData& file, bool imageOnly)
{
    const QString type = sniffType(file.content);
    if (qint64(file.content.size()) > kMaxFileBytes || type.isEmpty() ||
        (imageOnly && !type.startsWith(QLatin1String("image/"))))
        refuse(imageOnly ? QStringLiteral("La photo doit être une image de 10 Mo au plus.")
                         : QStringLiteral("Le fichier doit être une image ou un PDF de 10 Mo au plus."));
    return type;
}

// Success envelope {"success": true, "data": …}. The status defaults to 200; creation passes 201.
void sendData(Res res, const QJsonValue& data, int status = 200)
{
    http::sendJson(res, QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("data"), data}}, status);
}

// Success envelope carrying a message instead of data, always with status 200.
void sendDone(Res res, const QString& message)
{
    http::sendJson(res, QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("message"), message}});
}

} // namespace

// Creates three tables. The details table holds one row per file, keyed by preinscription_id. The
// pieces table is unique per (file, code), which the upsert in storePiece relies on. The capacity
// table gives each class an optional ceiling, where NULL means none. IF NOT EXISTS lets the script
// run again on an existing store.
QString schemaSql()
{
    return QStringLiteral(R"SQL(
CREATE TABLE IF NOT EXISTS preinscription_dossiers (
  preinscription_id INTEGER PRIMARY KEY REFERENCES preinscriptions(id),
  sexe TEXT,
  categorie_dossier TEXT,
  photo BLOB,
  photo_type TEXT,
  redoublant INTEGER NOT NULL DEFAULT 0,
  nationalite TEXT,
  adresse_eleve TEXT,
  email_eleve TEXT,
  lien_parente TEXT,
  email_parent TEXT,
  profession_parent TEXT,
  quartier_residence_parent TEXT,
  numero_piece_identite_parent TEXT,
  classe_proposee_id TEXT,
  canal TEXT
);
CREATE TABLE IF NOT EXISTS preinscription_pieces (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  preinscription_id INTEGER NOT NULL REFERENCES preinscriptions(id),
  code_piece TEXT NOT NULL,
  conforme INTEGER NOT NULL,
  fichier BLOB,
  type TEXT,
  taille INTEGER,
  nom_fichier TEXT,
  received_at TEXT,
  UNIQUE (preinscription_id, code_piece)
);
CREATE TABLE IF NOT EXISTS classe_capacites (
  classe_id TEXT PRIMARY KEY REFERENCES classes(id),
  capacite INTEGER
);
)SQL");
}

// Gives every existing class a capacity row, then creates 40 desk files for school 1 with details
// rows and conforming pieces. The Prng has a fixed seed.
void seed(SqliteConnection& db, const ServiceOptions&)
{
    Prng rng(2025);
    // Seats: the first class of each level has no ceiling, every third class is full.
    for (const DbRow& row : sql::select(db, QStringLiteral("SELECT c.id, (SELECT COUNT(*) FROM students s WHERE "
                                                           "s.class_id = c.id) AS effectif FROM classes c"))) {
        // The class id read as a number picks the capacity. Id 1 gives NULL (no ceiling), 2 gives
        // a capacity equal to the headcount (full), and 3 gives headcount + 6. A non-numeric id
        // reads as 0 and falls in the last case.
        const qint64 n = row.value(QStringLiteral("id")).toLongLong();
        const qint64 effectif = row.value(QStringLiteral("effectif")).toLongLong();
        const QVariant capacity = n % 3 == 1 ? QVariant() : n % 3 == 2 ? QVariant(effectif) : QVariant(effectif + 6);
        sql::exec(db, QStringLiteral("INSERT INTO classe_capacites (classe_id, capacite) VALUES ($1, $2)"),
                  {row.value(QStringLiteral("id")), capacity});
    }
    static const QStringList lastNames{
        QStringLiteral("Koné"),      QStringLiteral("Bamba"),     QStringLiteral("Traoré"), QStringLiteral("Kouassi"),
        QStringLiteral("Yao"),       QStringLiteral("N'Guessan"), QStringLiteral("Diallo"), QStringLiteral("Ouattara"),
        QStringLiteral("Coulibaly"), QStringLiteral("Aka")};
    static const QStringList girls{QStringLiteral("Awa"), QStringLiteral("Mariam"), QStringLiteral("Aya"),
                                   QStringLiteral("Fatou"), QStringLiteral("Adjoua")};
    static const QStringList boys{QStringLiteral("Yao"), QStringLiteral("Ibrahim"), QStringLiteral("Koffi"),
                                  QStringLiteral("Moussa"), QStringLiteral("Serge")};
    static const QStringList statuses{QStringLiteral("en_attente"), QStringLiteral("payee"), QStringLiteral("affectee"),
                                      QStringLiteral("annulee")};
    // i runs from 0 to 39. The level cycles through 1 to 7, and even i are girls.
    for (int i = 0; i < 40; ++i) {
        const bool girl = i % 2 == 0;
        const qint64 level = 1 + i % 7;
        const QString nom = lastNames.at(int(rng.range(0, lastNames.size() - 1)));
        const QString prenom = (girl ? girls : boys).at(int(rng.range(0, 4)));
        // Mostly files to check; the other states spread over the rest.
        const QString status = i < 24 ? statuses.at(0) : statuses.at(1 + i % 3);
        // "07" followed by an 8-digit zero-padded number. For i = 1 that is 10000000 + 7919 =
        // 10007919, giving "0710007919"; telephone_key takes its last 8 characters.
        const QString phone = QStringLiteral("07%1").arg(10000000 + i * 7919, 8, 10, QLatin1Char('0'));
        // Example for i = 0, at level 1: dossier "GUI-0001", born "2013-01-10" (14 − 1 = 13, 1 + 0
        // % 9 = 1, 0 % 10 = 0). Every sixth file, from i = 5, is "AFF".
        const qint64 id =
            sql::exec(
                db,
                QStringLiteral("INSERT INTO preinscriptions (numero_dossier, etablissement_id, niveau_id, nom, "
                               "prenom, date_naissance, statut_eleve, nom_parent, prenom_parent, telephone_parent, "
                               "telephone_key, school_relation, statut, origin, created_at) VALUES "
                               "($1, 1, $2, $3, $4, $5, $6, $7, '', $8, $9, 'confirmed', $10, 'guichet', $11)"),
                {QStringLiteral("GUI-%1").arg(i + 1, 4, 10, QLatin1Char('0')), level, nom, prenom,
                 QStringLiteral("20%1-0%2-1%3").arg(14 - level).arg(1 + i % 9).arg(i % 10),
                 i % 6 == 5 ? QStringLiteral("AFF") : QStringLiteral("NAFF"), nom, phone, phone.right(8), status,
                 text::nowSql()})
                .lastInsertId;
        // Files 1, 8, 15…: in order; every fifth without category; every fourth missing the online form.
        const bool uncategorised = i % 5 == 4;
        // Example: i = 3 is at level 4 with 3 % 3 == 0, so it becomes "ancien_eleve". Since 3 % 4
        // == 3 it also lacks the online form, leaving only "dernier_bulletin" stored and the file
        // not in order.
        const QString category = uncategorised ? QString()
                                 : level == 1  ? QStringLiteral("sixieme")
                                 : i % 3 == 0  ? QStringLiteral("ancien_eleve")
                                               : QStringLiteral("nouvel_eleve_hors_sixieme");
        // Photos go to i = 0, 6, 12 and so on.
        const bool photo = i % 6 == 0;
        sql::exec(
            db,
            QStringLiteral("INSERT INTO preinscription_dossiers (preinscription_id, sexe, categorie_dossier, photo, "
                           "photo_type, canal) VALUES ($1, $2, $3, $4, $5, 'guichet')"),
            {id, girl ? QStringLiteral("F") : QStringLiteral("M"), orNull(category),
             photo ? QVariant(seedPhoto()) : QVariant(), photo ? QVariant(QStringLiteral("image/png")) : QVariant()});
        const bool missingForm = i % 4 == 3;
        // An uncategorised file gets an empty list here, so no pieces are stored for it. The
        // pieces that are stored are conforme and carry no bytes.
        for (const QString& code : requiredPieces(category)) {
            if (missingForm && code == QLatin1String("fiche_inscription_ligne"))
                continue;
            storePiece(db, id, code, true, std::nullopt, {});
        }
    }
}

// Every handler keeps a reference to service, so the service must outlive the HTTP server. Each
// handler holds the store access for its whole run.
void registerRoutes(httplib::Server& http, ServiceServer& service)
{
    const std::string prefix = kPrefix;
    // Capture group 1 of this pattern is the file id that fileOf looks up.
    const std::string one = prefix + "/([^/]+)";

    // Lists only the caller's school, in id order. A file whose level is missing from niveaux gets
    // an empty libelle.
    http.Get(prefix, [&service](Req req, Res res) {
        auto access = service.store().access();
        SqliteConnection& db = access.db();
        const Account account = deskUser(service, db, req);
        QJsonArray list;
        for (const DbRow& row :
             sql::select(db,
                         QStringLiteral("SELECT p.id, p.nom, p.prenom, p.statut, p.niveau_id, "
                                        "n.libelle FROM preinscriptions p LEFT JOIN niveaux n ON "
                                        "n.id = p.niveau_id WHERE p.etablissement_id = $1 ORDER BY p.id"),
                         {account.etablissementId}))
            list.append(QJsonObject{
                {QStringLiteral("id"), row.value(QStringLiteral("id")).toLongLong()},
                {QStringLiteral("nom"), row.value(QStringLiteral("nom")).toString()},
                {QStringLiteral("prenom"), row.value(QStringLiteral("prenom")).toString()},
                {QStringLiteral("statut"), row.value(QStringLiteral("statut")).toString()},
                {QStringLiteral("niveau"),
                 QJsonObject{{QStringLiteral("id"), row.value(QStringLiteral("niveau_id")).toLongLong()},
                             {QStringLiteral("libelle"), row.value(QStringLiteral("libelle")).toString()}}}});
        // One page holds the whole list.
        sendData(res, QJsonObject{{QStringLiteral("data"), list},
                                  {QStringLiteral("current_page"), 1},
                                  {QStringLiteral("last_page"), 1},
                                  {QStringLiteral("total"), list.size()}});
    });
    // Returns every level in its "ordre" order, for any school, but still requires a desk user.
    http.Get(prefix + "/niveaux", [&service](Req req, Res res) {
        auto access = service.store().access();
        deskUser(service, access.db(), req);
        QJsonArray levels;
        for (const DbRow& row :
             sql::select(access.db(), QStringLiteral("SELECT id, libelle FROM niveaux ORDER BY ordre")))
            levels.append(QJsonObject{{QStringLiteral("id"), row.value(QStringLiteral("id")).toLongLong()},
                                      {QStringLiteral("libelle"), row.value(QStringLiteral("libelle")).toString()}});
        sendData(res, levels);
    });
    // Built entirely from the static category and piece tables; nothing is read from the database
    // beyond the caller check.
    http.Get(prefix + "/categories", [&service](Req req, Res res) {
        auto access = service.store().access();
        deskUser(service, access.db(), req);
        QJsonArray list;
        for (const Category& category : categories()) {
            QJsonArray documents;
            for (const char* code : category.pieces)
                documents.append(QJsonObject{{QStringLiteral("code"), QString::fromUtf8(code)},
                                             {QStringLiteral("libelle"), pieceLabel(code)}});
            list.append(QJsonObject{{QStringLiteral("code"), QString::fromUtf8(category.code)},
                                    {QStringLiteral("libelle"), QString::fromUtf8(category.label)},
                                    {QStringLiteral("pieces"), documents}});
        }
        sendData(res, list);
    });
    // The caller, the level, the identity and the photo are all checked before the transaction
    // starts, so a refused request writes nothing.
    http.Post(prefix, [&service](Req req, Res res) {
        auto access = service.store().access();
        SqliteConnection& db = access.db();
        const Account account = deskUser(service, db, req);
        const Fields fields(req);
        // The level always arrives as text, from either kind of body, and json::wholeNumber
        // decides whether that text is a whole number. The id must then also exist in niveaux.
        const auto level = json::wholeNumber(QJsonValue(fields.text("niveau_id").trimmed()));
        if (!level ||
            !sql::scalar(db, QStringLiteral("SELECT 1 FROM niveaux WHERE id = $1"), {qint64(*level)}).isValid())
            refuse(QStringLiteral("Niveau inconnu : « %1 ».").arg(fields.text("niveau_id")));
        const Identity identity = checkedIdentity(fields);
        const auto photo = fields.file("photo");
        const QString photoType = photo ? checkedUpload(*photo, true) : QString();
        qint64 id = 0;
        // Numbering and insert run in one transaction. The next number is the count of "GUI-"
        // files across all schools plus one; with 12 such files the new one is "GUI-0013". The
        // file starts as "en_attente" with an empty birth date, and the trimmed phone text fills
        // both telephone columns.
        sql::transaction(db, [&] {
            const qint64 sequence =
                sql::scalar(db,
                            QStringLiteral("SELECT COUNT(*) FROM preinscriptions WHERE numero_dossier LIKE 'GUI-%'"))
                    .toLongLong() +
                1;
            id = sql::exec(
                     db,
                     QStringLiteral("INSERT INTO preinscriptions (numero_dossier, etablissement_id, niveau_id, nom, "
                                    "prenom, date_naissance, statut_eleve, matricule_desps, nom_parent, "
                                    "prenom_parent, telephone_parent, telephone_key, school_relation, statut, "
                                    "origin, created_at) VALUES ($1, $2, $3, $4, $5, '', $6, $7, $8, '', $9, $10, "
                                    "'confirmed', 'en_attente', 'guichet', $11)"),
                     {QStringLiteral("GUI-%1").arg(sequence, 4, 10, QLatin1Char('0')), account.etablissementId,
                      qint64(*level), identity.nom, identity.prenom, identity.statut, orNull(identity.matricule),
                      identity.nomParent, identity.telephone, identity.telephone, text::nowSql()})
                     .lastInsertId;
            // The details row is created at once with the sex, the photo and its sniffed type, and
            // the optional canal, which becomes NULL when blank.
            sql::exec(db,
                      QStringLiteral("INSERT INTO preinscription_dossiers (preinscription_id, sexe, photo, photo_type, "
                                     "canal) VALUES ($1, $2, $3, $4, $5)"),
                      {id, identity.sexe, photo ? QVariant(QByteArray::fromStdString(photo->content)) : QVariant(),
                       orNull(photoType), orNull(fields.text("canal"))});
        });
        // 201 carrying only the new id; the client fetches the full detail separately.
        sendData(res, QJsonObject{{QStringLiteral("id"), id}}, 201);
    });
    http.Get(one, [&service](Req req, Res res) {
        auto access = service.store().access();
        SqliteConnection& db = access.db();
        const Account account = deskUser(service, db, req);
        // req.matches[1] is the captured file id; fileOf ends the request with 404 before
        // detailJson runs when the file is not the caller's.
        sendData(res, detailJson(db, fileOf(db, account, req.matches[1])));
    });
    // The photo is read from the joined details row. An empty or NULL photo gives 404, and the
    // content type is the sniffed type stored at upload.
    http.Get(one + "/photo", [&service](Req req, Res res) {
        auto access = service.store().access();
        SqliteConnection& db = access.db();
        const Account account = deskUser(service, db, req);
        const DbRow file = fileOf(db, account, req.matches[1]);
        const QByteArray photo = file.value(QStringLiteral("photo")).toByteArray();
        if (photo.isEmpty())
            http::fail(404, QStringLiteral("Aucune photo pour ce dossier."));
        res.set_content(photo.toStdString(), file.value(QStringLiteral("photo_type")).toString().toStdString().c_str());
    });
    // Lists the classes of the file's level with headcount, capacity (null when there is no
    // ceiling) and fee, so the client can pick one for proposer-classe.
    http.Get(one + "/classes-disponibles", [&service](Req req, Res res) {
        auto access = service.store().access();
        SqliteConnection& db = access.db();
        const Account account = deskUser(service, db, req);
        const DbRow file = fileOf(db, account, req.matches[1]);
        QJsonArray list;
        for (const ClassSeat& seat : classesOfLevel(db, file.value(QStringLiteral("niveau_id")).toLongLong()))
            list.append(
                QJsonObject{{QStringLiteral("id"), seat.id.toLongLong()},
                            {QStringLiteral("nom"), seat.name},
                            {QStringLiteral("effectif"), seat.effectif},
                            {QStringLiteral("capacite"), seat.capacite ? QJsonValue(*seat.capacite) : QJsonValue()},
                            {QStringLiteral("frais_inscription"), seat.fee}});
        sendData(res, list);
    });
    // The file is checked before the body is read, so an unknown id gives 404 even when the body
    // is invalid. Blank optional fields become NULL, though date_naissance stays trimmed text even
    // when empty. Only a JSON boolean true sets "redoublant"; a multipart body always stores 0.
    // Both tables change in one transaction.
    http.Post(one + "/identite", [&service](Req req, Res res) {
        auto access = service.store().access();
        SqliteConnection& db = access.db();
        const Account account = deskUser(service, db, req);
        const qint64 id = idOf(fileOf(db, account, req.matches[1]));
        const Fields fields(req);
        const Identity identity = checkedIdentity(fields);
        sql::transaction(db, [&] {
            sql::exec(
                db,
                QStringLiteral("UPDATE preinscriptions SET nom = $1, prenom = $2, date_naissance = $3, "
                               "lieu_naissance = $4, statut_eleve = $5, matricule_desps = $6, ecole_precedente = $7, "
                               "classe_precedente = $8, nom_parent = $9, telephone_parent = $10, telephone_key = $11 "
                               "WHERE id = $12"),
                {identity.nom, identity.prenom, fields.text("date_naissance").trimmed(),
                 orNull(fields.text("lieu_naissance")), identity.statut, orNull(identity.matricule),
                 orNull(fields.text("ecole_precedente")), orNull(fields.text("classe_precedente")), identity.nomParent,
                 identity.telephone, identity.telephone, id});
            ensureDetails(db, id);
            sql::exec(db,
                      QStringLiteral("UPDATE preinscription_dossiers SET sexe = $1, redoublant = $2 "
                                     "WHERE preinscription_id = $3"),
                      {identity.sexe, fields.value("redoublant").toBool() ? 1 : 0, id});
        });
        sendDone(res, QStringLiteral("Identité mise à jour."));
    });
    // All eight detail fields and the student phone are overwritten on every call, so a field
    // missing from the body is cleared to NULL. The empty string in the list lets a blank
    // lien_parente through, stored as NULL.
    http.Post(one + "/completer", [&service](Req req, Res res) {
        auto access = service.store().access();
        SqliteConnection& db = access.db();
        const Account account = deskUser(service, db, req);
        const qint64 id = idOf(fileOf(db, account, req.matches[1]));
        const Fields fields(req);
        const QString link = fields.text("lien_parente").trimmed();
        static const QStringList links{QString(), QStringLiteral("pere"), QStringLiteral("mere"),
                                       QStringLiteral("tuteur"), QStringLiteral("autre")};
        if (!links.contains(link))
            refuse(QStringLiteral("Lien de parenté inconnu : « %1 ».").arg(link));
        ensureDetails(db, id);
        sql::exec(db,
                  QStringLiteral("UPDATE preinscription_dossiers SET nationalite = $1, adresse_eleve = $2, "
                                 "email_eleve = $3, lien_parente = $4, email_parent = $5, profession_parent = $6, "
                                 "quartier_residence_parent = $7, numero_piece_identite_parent = $8 "
                                 "WHERE preinscription_id = $9"),
                  {orNull(fields.text("nationalite")), orNull(fields.text("adresse_eleve")),
                   orNull(fields.text("email_eleve")), orNull(link), orNull(fields.text("email_parent")),
                   orNull(fields.text("profession_parent")), orNull(fields.text("quartier_residence_parent")),
                   orNull(fields.text("numero_piece_identite_parent")), id});
        sql::exec(db, QStringLiteral("UPDATE preinscriptions SET telephone_eleve = $1 WHERE id = $2"),
                  {orNull(fields.text("telephone_eleve")), id});
        sendDone(res, QStringLiteral("Informations complétées."));
    });
    // Only a known category code is accepted. Changing the category keeps the pieces already
    // stored; inOrder then looks only at the pieces the new category requires.
    http.Post(one + "/categorie", [&service](Req req, Res res) {
        auto access = service.store().access();
        SqliteConnection& db = access.db();
        const Account account = deskUser(service, db, req);
        const qint64 id = idOf(fileOf(db, account, req.matches[1]));
        const QString code = Fields(req).text("categorie").trimmed();
        if (!categoryOf(code))
            refuse(QStringLiteral("Catégorie de dossier inconnue : « %1 ».").arg(code));
        ensureDetails(db, id);
        sql::exec(
            db,
            QStringLiteral("UPDATE preinscription_dossiers SET categorie_dossier = $1 WHERE preinscription_id = $2"),
            {code, id});
        sendDone(res, QStringLiteral("Catégorie enregistrée."));
    });
    // The piece code must be one the file's category requires; an uncategorised file gets a
    // message asking for the category first. A multipart request must carry a "fichier" part. A
    // JSON request only sets the conforme flag.
    http.Post(one + "/pieces/([^/]+)", [&service](Req req, Res res) {
        auto access = service.store().access();
        SqliteConnection& db = access.db();
        const Account account = deskUser(service, db, req);
        const DbRow file = fileOf(db, account, req.matches[1]);
        const QString code = QString::fromStdString(req.matches[2]);
        const QString category = file.value(QStringLiteral("categorie_dossier")).toString();
        if (!requiredPieces(category).contains(code))
            refuse(
                category.isEmpty()
                    ? QStringLiteral("Choisissez d'abord la catégorie du dossier.")
                    : QStringLiteral("La pièce « %1 » n'est pas demandée pour la catégorie de ce dossier.").arg(code));
        const Fields fields(req);
        const auto upload = fields.file("fichier");
        if (fields.multipart() && !upload)
            refuse(QStringLiteral("Aucun fichier reçu."));
        const QString type = upload ? checkedUpload(*upload, false) : QString();
        const QJsonValue flag = fields.value("conforme");
        // An upload always counts as conforming. Otherwise a boolean flag is used as is, a number
        // counts when its toInt() is non-zero, and an absent flag reads as 0, so false.
        const bool conforme = upload ? true : flag.isBool() ? flag.toBool() : flag.toInt() != 0;
        storePiece(db, idOf(file), code, conforme, upload, type);
        sendDone(res, QStringLiteral("Pièce enregistrée."));
    });
    // The file must be in order first. The class must belong to the file's level and have a free
    // seat; a class with no ceiling always accepts. Example: capacite 30 with effectif 30 is
    // refused. Only the proposal is stored, so the headcount does not change.
    http.Post(one + "/proposer-classe", [&service](Req req, Res res) {
        auto access = service.store().access();
        SqliteConnection& db = access.db();
        const Account account = deskUser(service, db, req);
        const DbRow file = fileOf(db, account, req.matches[1]);
        const qint64 id = idOf(file);
        if (!inOrder(db, id, file.value(QStringLiteral("categorie_dossier")).toString()))
            refuse(QStringLiteral("Le dossier n'est pas complet : aucune classe ne peut encore être proposée."));
        // json::identifier turns classe_id into text, which is compared with each seat's id text.
        // The last matching seat wins.
        const QString wanted = json::identifier(Fields(req).value("classe_id"));
        std::optional<ClassSeat> chosen;
        for (const ClassSeat& seat : classesOfLevel(db, file.value(QStringLiteral("niveau_id")).toLongLong()))
            if (seat.id == wanted)
                chosen = seat;
        if (!chosen)
            refuse(QStringLiteral("Cette classe n'est pas du niveau demandé."));
        if (chosen->capacite && chosen->effectif >= *chosen->capacite)
            refuse(QStringLiteral("La classe %1 est complète.").arg(chosen->name));
        ensureDetails(db, id);
        sql::exec(
            db,
            QStringLiteral("UPDATE preinscription_dossiers SET classe_proposee_id = $1 WHERE preinscription_id = $2"),
            {chosen->id, id});
        sendDone(res, QStringLiteral("Classe proposée."));
    });

    // Answers loopback requests only, with no account check and no school scope. It returns every
    // joined column except the photo bytes, which are replaced by their size, and each piece's
    // metadata without its bytes.
    http.Get(R"(/__admin/preinscriptions/([^/]+))", [&service](Req req, Res res) {
        if (!http::isLoopback(req))
            http::fail(403, QStringLiteral("Interface d'administration réservée à la boucle locale."));
        auto access = service.store().access();
        SqliteConnection& db = access.db();
        const auto file = sql::selectOne(db,
                                         QStringLiteral("SELECT p.*, d.* FROM preinscriptions p LEFT JOIN "
                                                        "preinscription_dossiers d ON d.preinscription_id = p.id "
                                                        "WHERE CAST(p.id AS TEXT) = $1"),
                                         {QString::fromStdString(req.matches[1])});
        if (!file)
            http::fail(404, QStringLiteral("Dossier introuvable."));
        QJsonObject record;
        for (auto it = file->constBegin(); it != file->constEnd(); ++it)
            if (it.key() != QLatin1String("photo"))
                record.insert(it.key(), json::fromVariant(it.value()));
        // Set again from idOf so "id" is always a JSON integer, whatever the generic column copy
        // produced.
        record.insert(QStringLiteral("id"), idOf(*file));
        record.insert(QStringLiteral("photo_taille"), file->value(QStringLiteral("photo")).toByteArray().size());
        QJsonArray documents;
        for (const DbRow& piece : sql::select(db,
                                              QStringLiteral("SELECT code_piece, conforme, type, taille, nom_fichier "
                                                             "FROM preinscription_pieces WHERE preinscription_id = $1 "
                                                             "ORDER BY id"),
                                              {idOf(*file)})) {
            QJsonObject document;
            for (auto it = piece.constBegin(); it != piece.constEnd(); ++it)
                document.insert(it.key(), json::fromVariant(it.value()));
            documents.append(document);
        }
        record.insert(QStringLiteral("pieces"), documents);
        // The same in-order rule as the desk routes, computed from the file's stored category.
        record.insert(QStringLiteral("dossier_conforme"),
                      inOrder(db, idOf(*file), file->value(QStringLiteral("categorie_dossier")).toString()));
        http::sendJson(res, record);
    });
}

} // namespace preinscriptiondesk
