#include "SyncPull.h"

#include "Json.h"
#include "ServiceStore.h"
#include "Text.h"

#include <vector>

namespace syncpull {

namespace {

enum class As { Value, Boolean, RawJson, Number };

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
    for (int i = 0; i < values.size(); ++i)
        statement.bind(i + 1, values.at(i));
    for (;;) {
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
            case As::RawJson: {
                const QByteArray text = value.toString().toUtf8();
                out.raw(text.isEmpty() ? std::string_view("{}")
                                       : std::string_view(text.constData(), std::size_t(text.size())));
                break;
            }
            case As::Number:
                out.integer(value.toLongLong());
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

std::string answer(SqliteConnection& db, const QDate& today)
{
    json::Writer out;
    out.beginObject();
    out.field("success", true);
    out.field("terminal_status", QStringLiteral("active"));
    out.field("server_time", text::nowIso());
    out.key("data");
    out.beginObject();

    writeSet(
        out, db, "classes",
        QStringLiteral("SELECT id, name, school_year, frais_inscription, scolarite_annuelle, revision_id FROM classes "
                       "ORDER BY CAST(id AS INTEGER)"),
        {{"id"}, {"name"}, {"school_year"}, {"frais_inscription"}, {"scolarite_annuelle"}, {"revision_id"}});
    writeSet(out, db, "students",
             QStringLiteral("SELECT id, first_name, last_name, class_id, revision_id FROM students ORDER BY rowid"),
             {{"id"}, {"first_name"}, {"last_name"}, {"class_id"}, {"revision_id"}});
    writeSet(out, db, "attendances",
             QStringLiteral(
                 "SELECT student_id, class_id, creneau_id, date, statut, revision_id FROM attendances ORDER BY id"),
             {{"student_id"}, {"class_id"}, {"creneau_id"}, {"date"}, {"statut"}, {"revision_id"}});
    writeSet(out, db, "employees",
             QStringLiteral("SELECT id, first_name, last_name, role, kind, revision_id FROM employees "
                            "ORDER BY CAST(id AS INTEGER)"),
             {{"id"}, {"first_name"}, {"last_name"}, {"role"}, {"kind"}, {"revision_id"}});
    writeSet(out, db, "balances", QStringLiteral("SELECT student_id, balance FROM balances ORDER BY rowid"),
             {{"student_id"}, {"balance", As::Number}});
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
        {{"id"},
         {"class_id"},
         {"matiere_id"},
         {"enseignant_id"},
         {"creneau_id"},
         {"salle_id"},
         {"annee_scolaire_id"},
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
             {{"id"}, {"libelle"}, {"heure_debut"}, {"heure_fin"}, {"type"}, {"ordre"}, {"revision_id"}});
    writeSet(out, db, "schedule_salles",
             QStringLiteral("SELECT id, nom, type, active, revision_id FROM salles ORDER BY CAST(id AS INTEGER)"),
             {{"id"}, {"nom"}, {"type"}, {"active", As::Boolean}, {"revision_id"}});
    writeSet(out, db, "schedule_matieres",
             QStringLiteral("SELECT id, nom, code, revision_id FROM matieres ORDER BY CAST(id AS INTEGER)"),
             {{"id"}, {"nom"}, {"code"}, {"revision_id"}});
    writeSet(out, db, "schedule_enseignants",
             QStringLiteral("SELECT id, nom, prenom, revision_id FROM enseignants ORDER BY CAST(id AS INTEGER)"),
             {{"id"}, {"nom"}, {"prenom"}, {"revision_id"}});
    writeSet(out, db, "schedule_plages",
             QStringLiteral("SELECT id, name, mode, revision_id FROM classes ORDER BY CAST(id AS INTEGER)"),
             {{"classe_id"}, {"classe"}, {"mode"}, {"revision_id"}});

    out.key("edt_context");
    out.beginObject();
    out.field("annee_scolaire_id", sql::setting(db, QStringLiteral("annee_scolaire_id")));
    out.field("annee_scolaire", sql::setting(db, QStringLiteral("school_year")));
    out.endObject();

    writeSet(out, db, "events",
             QStringLiteral("SELECT id, title, type, date_start, date_end, description, lieu, revision_id FROM events "
                            "ORDER BY date_start, CAST(id AS INTEGER)"),
             {{"id"}, {"title"}, {"type"}, {"date_start"}, {"date_end"}, {"description"}, {"lieu"}, {"revision_id"}});
    writeSet(out, db, "deadlines",
             QStringLiteral("SELECT id, student_id, libelle, amount, paid_amount, due_date, "
                            "CASE WHEN paid_amount >= amount THEN 'soldee' WHEN due_date < $1 THEN 'en_retard' "
                            "ELSE 'en_attente' END AS status, revision_id FROM deadlines ORDER BY rowid"),
             {{"id"},
              {"student_id"},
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
        {{"id"},
         {"class_id"},
         {"libelle"},
         {"quantite_recommandee"},
         {"est_obligatoire", As::Boolean},
         {"revision_id"}});
    writeSet(out, db, "preinscription_niveaux",
             QStringLiteral("SELECT id, code, libelle, revision_id FROM niveaux ORDER BY ordre"),
             {{"id", As::Number}, {"code"}, {"libelle"}, {"revision_id"}});
    writeSet(out, db, "offline_records",
             QStringLiteral("SELECT id, record_type, student_id, payload FROM school_records ORDER BY rowid"),
             {{"id"}, {"record_type"}, {"student_id"}, {"payload", As::RawJson}});
    writeSet(out, db, "class_seating",
             QStringLiteral("SELECT class_id, student_id, row_num, col_num FROM seating ORDER BY rowid"),
             {{"class_id"}, {"student_id"}, {"row_num"}, {"col_num"}});

    out.endObject();
    out.endObject();
    return out.take();
}

} // namespace syncpull
