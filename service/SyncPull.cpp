/*
 * Builds the pull answer: dataPart runs one query per data set and streams each row as a JSON
 * object through writeSet, and answer caches that `data` member together with an ETag made from
 * its SHA-256. The cache is rebuilt only when the change generation, the day or the
 * numeric-identifier switch differs from what it was built with. watchChanges installs an SQLite
 * update hook that bumps g_generation, so it must be called on the connection that does the
 * writing. answer splices the per-request head (success, status, server time) in front of the
 * cached text, so the time never affects the ETag, and etagMatches checks an If-None-Match list
 * against that tag.
 */
#include "SyncPull.h"

#include "Json.h"
#include "ServiceStore.h"
#include "Text.h"

#include <QCryptographicHash>

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace syncpull {

namespace {

// How writeSet writes a column: Value and Id through the writer's variant output, Boolean as true
// or false, Number as an integer, RawJson as text spliced in without quotes.
enum class As { Value, Boolean, RawJson, Number, Id };

// Read by every Id column and by answer to key the cache; atomic, so it may be set and read from
// different threads without a data race.
std::atomic<bool> g_numericIds{false};
// Bumped by every row change outside the per-request bookkeeping (tokens, devices): the cached
// answer is then built again. Changes made by the truncate optimisation (a DELETE without WHERE)
// are not seen; the service never makes one.
std::atomic<quint64> g_generation{1};

// The last data part built and the three inputs it was built from; answer compares all three
// before reusing data and etag.
struct Cached
{
    // Zero never equals g_generation, which starts at 1 and only grows, so the first call always
    // builds.
    quint64 generation = 0;
    QDate today;
    bool numericIds = false;
    std::string data; // `"data":{…}`
    // The first 32 hex digits of the SHA-256 of data, wrapped in double quotes.
    std::string etag;
};
Cached g_cached; // used under the store's lock

// Digits only, short enough to stay exact as a JSON number.
bool isWholeNumberText(const QString& text)
{
    // Rejects empty text, more than 15 digits and leading zeros: 15 digits stay below 2^53, so a
    // double-based JSON reader keeps every digit, and "007" stays text because as a number it
    // would read back as 7.
    if (text.isEmpty() || text.size() > 15 || (text.size() > 1 && text.front() == QLatin1Char('0')))
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Columns are matched to the query's result columns by position, not by name: name is only the key
// written, so the list must follow the SELECT order.
struct Column
{
    const char* name;
    As as = As::Value;
};

// One data set: a member of `data` holding one object per row of the query.
void writeSet(json::Writer& out, SqliteConnection& db, const char* set, const QString& query,
              const std::vector<Column>& columns, const QVariantList& values = {})
{
    out.key(set);
    out.beginArray();
    SqlStatement statement = sql::prepare(db, query);
    // values bind to $1, $2 and so on, in order.
    for (int i = 0; i < values.size(); ++i)
        statement.bind(i + 1, values.at(i));
    for (;;) {
        // step yields an error, true for a row, or false once the rows are exhausted; an error
        // throws DbFailure out of the whole build.
        auto stepped = statement.step();
        if (!stepped)
            throw DbFailure(stepped.error().message.toStdString());
        if (!*stepped)
            break;
        out.beginObject();
        for (int c = 0; c < int(columns.size()); ++c) {
            const Column& column = columns[std::size_t(c)];
            const QVariant value = statement.column(c);
            out.key(column.name);
            switch (column.as) {
            case As::Boolean:
                out.boolean(value.toLongLong() != 0);
                break;
            // A NULL or empty payload is written as {} so the output stays valid JSON; any other
            // text is copied unchecked, so it must already be JSON.
            case As::RawJson: {
                const QByteArray text = value.toString().toUtf8();
                out.raw(text.isEmpty() ? std::string_view("{}")
                                       : std::string_view(text.constData(), std::size_t(text.size())));
                break;
            }
            case As::Number:
                out.integer(value.toLongLong());
                break;
            case As::Id:
                // Only under the switch, and only for text made of digits: "1042" is written as
                // 1042, while "0042" or "A12" stay strings; a value that is already an integer
                // goes through variant either way.
                if (g_numericIds && value.typeId() == QMetaType::QString && isWholeNumberText(value.toString()))
                    out.integer(value.toString().toLongLong());
                else
                    out.variant(value);
                break;
            case As::Value:
                out.variant(value);
                break;
            }
        }
        out.endObject();
    }
    out.endArray();
}

} // namespace

// The answer for a revoked terminal: status, server time and a French message, with no data and so
// no ETag.
std::string revokedAnswer()
{
    json::Writer out;
    out.beginObject();
    out.field("terminal_status", QStringLiteral("revoked"));
    out.field("server_time", text::nowIso());
    out.field("message", QStringLiteral("Terminal révoqué"));
    out.endObject();
    return out.take();
}

namespace {

// The `data` member, the part of the answer that the ETag covers.
std::string dataPart(SqliteConnection& db, const QDate& today)
{
    // The writer builds a wrapping object around `data` so its output is well-formed; the outer
    // braces are cut off at the end.
    json::Writer out;
    out.beginObject();
    out.key("data");
    out.beginObject();

    // Every set has a fixed ORDER BY so unchanged tables give the same text and so the same ETag;
    // CAST(id AS INTEGER) sorts text ids numerically, putting "9" before "10".
    writeSet(
        out, db, "classes",
        QStringLiteral("SELECT id, name, school_year, frais_inscription, scolarite_annuelle, revision_id FROM classes "
                       "ORDER BY CAST(id AS INTEGER)"),
        {{"id", As::Id}, {"name"}, {"school_year"}, {"frais_inscription"}, {"scolarite_annuelle"}, {"revision_id"}});
    writeSet(out, db, "students",
             QStringLiteral("SELECT id, first_name, last_name, class_id, revision_id FROM students ORDER BY rowid"),
             {{"id", As::Id}, {"first_name"}, {"last_name"}, {"class_id", As::Id}, {"revision_id"}});
    writeSet(out, db, "attendances",
             QStringLiteral(
                 "SELECT student_id, class_id, creneau_id, date, statut, revision_id FROM attendances ORDER BY id"),
             {{"student_id", As::Id}, {"class_id", As::Id}, {"creneau_id", As::Id}, {"date"}, {"statut"}, {"revision_id"}});
    writeSet(out, db, "employees",
             QStringLiteral("SELECT id, first_name, last_name, role, kind, revision_id FROM employees "
                            "ORDER BY CAST(id AS INTEGER)"),
             {{"id", As::Id}, {"first_name"}, {"last_name"}, {"role"}, {"kind"}, {"revision_id"}});
    writeSet(out, db, "balances", QStringLiteral("SELECT student_id, balance FROM balances ORDER BY rowid"),
             {{"student_id", As::Id}, {"balance", As::Number}});
    // Teacher and room are LEFT JOINed, so a séance without them still appears, with an empty
    // teacher name and '—' as room; matière and créneau are inner joins, so a séance whose matière
    // or créneau row is missing is left out. The subject reads nom plus ' (code)' when a code is
    // set.
    writeSet(
        out, db, "schedules",
        QStringLiteral("SELECT s.id, s.class_id, s.matiere_id, s.enseignant_id, s.creneau_id, s.salle_id, "
                       "s.annee_scolaire_id, trim(coalesce(e.nom, '') || ' ' || coalesce(e.prenom, '')) "
                       "AS teacher_name, m.nom || CASE WHEN coalesce(m.code, '') <> '' THEN ' (' || m.code || ')' "
                       "ELSE '' END AS subject_name, coalesce(r.nom, '—') AS room_name, s.day_of_week, "
                       "c.heure_debut AS start_time, "
                       "c.heure_fin AS end_time, s.revision_id FROM seances s JOIN matieres m ON m.id = s.matiere_id "
                       "JOIN creneaux c ON c.id = s.creneau_id LEFT JOIN enseignants e ON e.id = s.enseignant_id "
                       "LEFT JOIN salles r ON r.id = s.salle_id ORDER BY CAST(s.id AS INTEGER)"),
        {{"id", As::Id},
         {"class_id", As::Id},
         {"matiere_id", As::Id},
         {"enseignant_id", As::Id},
         {"creneau_id", As::Id},
         {"salle_id", As::Id},
         {"annee_scolaire_id", As::Id},
         {"teacher_name"},
         {"subject_name"},
         {"room_name"},
         {"day_of_week"},
         {"start_time"},
         {"end_time"},
         {"revision_id"}});
    writeSet(out, db, "schedule_creneaux",
             QStringLiteral(
                 "SELECT id, libelle, heure_debut, heure_fin, type, ordre, revision_id FROM creneaux ORDER BY ordre"),
             {{"id", As::Id}, {"libelle"}, {"heure_debut"}, {"heure_fin"}, {"type"}, {"ordre"}, {"revision_id"}});
    writeSet(out, db, "schedule_salles",
             QStringLiteral("SELECT id, nom, type, active, revision_id FROM salles ORDER BY CAST(id AS INTEGER)"),
             {{"id", As::Id}, {"nom"}, {"type"}, {"active", As::Boolean}, {"revision_id"}});
    writeSet(out, db, "schedule_matieres",
             QStringLiteral("SELECT id, nom, code, revision_id FROM matieres ORDER BY CAST(id AS INTEGER)"),
             {{"id", As::Id}, {"nom"}, {"code"}, {"revision_id"}});
    writeSet(out, db, "schedule_enseignants",
             QStringLiteral("SELECT id, nom, prenom, revision_id FROM enseignants ORDER BY CAST(id AS INTEGER)"),
             {{"id", As::Id}, {"nom"}, {"prenom"}, {"revision_id"}});
    // Reads the classes table again; its id and name columns are written under the keys classe_id
    // and classe.
    writeSet(out, db, "schedule_plages",
             QStringLiteral("SELECT id, name, mode, revision_id FROM classes ORDER BY CAST(id AS INTEGER)"),
             {{"classe_id", As::Id}, {"classe"}, {"mode"}, {"revision_id"}});

    out.key("edt_context");
    out.beginObject();
    // The current school year comes from settings and follows the same numeric-identifier rule as
    // Id columns.
    const QString year = sql::setting(db, QStringLiteral("annee_scolaire_id"));
    if (g_numericIds && isWholeNumberText(year))
        out.field("annee_scolaire_id", year.toLongLong());
    else
        out.field("annee_scolaire_id", year);
    out.field("annee_scolaire", sql::setting(db, QStringLiteral("school_year")));
    out.endObject();

    writeSet(out, db, "events",
             QStringLiteral("SELECT id, title, type, date_start, date_end, description, lieu, revision_id FROM events "
                            "ORDER BY date_start, CAST(id AS INTEGER)"),
             {{"id", As::Id}, {"title"}, {"type"}, {"date_start"}, {"date_end"}, {"description"}, {"lieu"}, {"revision_id"}});
    // The status is computed against today, bound as $1 in ISO form: paid_amount at or above
    // amount gives soldee, otherwise a due date before today gives en_retard, else en_attente.
    // This is why the cache is keyed on the day as well as on row changes.
    writeSet(out, db, "deadlines",
             QStringLiteral("SELECT id, student_id, libelle, amount, paid_amount, due_date, "
                            "CASE WHEN paid_amount >= amount THEN 'soldee' WHEN due_date < $1 THEN 'en_retard' "
                            "ELSE 'en_attente' END AS status, revision_id FROM deadlines ORDER BY rowid"),
             {{"id", As::Id},
              {"student_id", As::Id},
              {"libelle"},
              {"amount", As::Number},
              {"paid_amount", As::Number},
              {"due_date"},
              {"status"},
              {"revision_id"}},
             {today.toString(Qt::ISODate)});
    writeSet(
        out, db, "supplies",
        QStringLiteral("SELECT id, class_id, libelle, quantite_recommandee, est_obligatoire, revision_id FROM supplies "
                       "ORDER BY CAST(id AS INTEGER)"),
        {{"id", As::Id},
         {"class_id", As::Id},
         {"libelle"},
         {"quantite_recommandee"},
         {"est_obligatoire", As::Boolean},
         {"revision_id"}});
    // Niveau ids are always written as integers, whatever the switch.
    writeSet(out, db, "preinscription_niveaux",
             QStringLiteral("SELECT id, code, libelle, revision_id FROM niveaux ORDER BY ordre"),
             {{"id", As::Number}, {"code"}, {"libelle"}, {"revision_id"}});
    writeSet(out, db, "offline_records",
             QStringLiteral("SELECT id, record_type, student_id, payload FROM school_records ORDER BY rowid"),
             {{"id", As::Id}, {"record_type"}, {"student_id", As::Id}, {"payload", As::RawJson}});
    writeSet(out, db, "class_seating",
             QStringLiteral("SELECT class_id, student_id, row_num, col_num FROM seating ORDER BY rowid"),
             {{"class_id", As::Id}, {"student_id", As::Id}, {"row_num"}, {"col_num"}});

    out.endObject();
    out.endObject();
    std::string text = out.take();
    // Without the braces of the wrapping object: `"data":{…}`.
    return text.substr(1, text.size() - 2);
}

} // namespace

// SQLite keeps one update hook per connection, so this replaces any earlier hook on the same
// handle. Rows of tokens and devices change on ordinary requests and are not part of the data, so
// skipping them keeps a pull from invalidating its own cache.
void watchChanges(SqliteConnection& db)
{
    sqlite3_update_hook(
        db.handle(),
        [](void*, int, const char*, const char* table, sqlite3_int64) {
            if (std::strcmp(table, "tokens") != 0 && std::strcmp(table, "devices") != 0)
                ++g_generation;
        },
        nullptr);
}

void setNumericIdentifiers(bool numeric)
{
    g_numericIds = numeric;
}

bool numericIdentifiers()
{
    return g_numericIds;
}

Answer answer(SqliteConnection& db, const QDate& today)
{
    const bool numeric = g_numericIds;
    // Any one difference rebuilds: a counted row change, a new day (deadline statuses depend on
    // it), or a flipped switch.
    if (g_cached.generation != g_generation || g_cached.today != today || g_cached.numericIds != numeric) {
        g_cached.generation = g_generation;
        g_cached.today = today;
        g_cached.numericIds = numeric;
        g_cached.data = dataPart(db, today);
        const QByteArray digest = QCryptographicHash::hash(
            QByteArrayView(g_cached.data.data(), qsizetype(g_cached.data.size())), QCryptographicHash::Sha256);
        // 32 of the 64 hex digits, that is 128 bits of the digest, inside the quotes the header
        // form needs.
        g_cached.etag = '"' + digest.toHex().left(32).toStdString() + '"';
    }
    // The head is written fresh on each request because server_time changes; its closing brace is
    // dropped so the cached data can follow.
    json::Writer head;
    head.beginObject();
    head.field("success", true);
    head.field("terminal_status", QStringLiteral("active"));
    head.field("server_time", text::nowIso());
    head.endObject();
    std::string body = head.take();
    body.pop_back(); // the closing brace: `data` follows
    // Room for the comma and the final closing brace.
    body.reserve(body.size() + g_cached.data.size() + 2);
    body += ',';
    body += g_cached.data;
    body += '}';
    return Answer{std::move(body), g_cached.etag};
}

// Splits on commas, trims spaces and tabs, drops a W/ prefix and compares each entry to the tag:
// with header `W/"ab", "cd"` and tag `"cd"`, `"ab"` fails and `"cd"` matches, giving true. An
// empty header gives false.
bool etagMatches(const std::string& ifNoneMatch, const std::string& etag)
{
    // A list of tags, compared weakly: W/"x" matches "x"; "*" matches any.
    std::size_t at = 0;
    while (at < ifNoneMatch.size()) {
        std::size_t end = ifNoneMatch.find(',', at);
        if (end == std::string::npos)
            end = ifNoneMatch.size();
        std::string tag = ifNoneMatch.substr(at, end - at);
        const auto first = tag.find_first_not_of(" \t");
        const auto last = tag.find_last_not_of(" \t");
        // An entry of only blanks becomes empty, which matches nothing because the tag always
        // holds at least its two quotes.
        tag = first == std::string::npos ? std::string() : tag.substr(first, last - first + 1);
        if (tag.rfind("W/", 0) == 0)
            tag = tag.substr(2);
        if (tag == "*" || tag == etag)
            return true;
        // Steps past the comma; after the last entry end equals the size, so at passes it and the
        // loop stops.
        at = end + 1;
    }
    return false;
}

} // namespace syncpull
