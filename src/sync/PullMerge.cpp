#include "sync/PullMerge.h"

#include "sync/Outbox.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QLoggingCategory>

#include <sqlite3.h>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcSync)

namespace {

QString invalidAnswer(const QString& detail)
{
    return QStringLiteral("Réponse de synchronisation invalide : %1").arg(detail);
}

enum class Kind {
    Key,    // the row's key: required, text or number
    Id,     // a reference: text or number, may be absent
    Text,   // free text or number, may be absent
    Number, // a number (or a text holding one), may be absent
};

// Binds one element's members to a statement, following the product's binding rules
// (text as TEXT, numbers as REAL), and records the first member that cannot be bound.
class RowBinder final
{
public:
    RowBinder(SqlStatement& statement, const QJsonObject& element, QLatin1StringView set, qsizetype index)
        : m_st(statement), m_element(element), m_set(set), m_index(index)
    {
    }

    QJsonValue value(QLatin1StringView member) const { return m_element.value(member); }

    // The member as received; null when absent.
    void member(int position, QLatin1StringView name, Kind kind) { bindValue(position, name, value(name), kind); }

    // The member, or `fallback` when absent or null (or empty, when emptyIsMissing).
    void textOr(int position, QLatin1StringView name, const QString& fallback, bool emptyIsMissing = false)
    {
        const QJsonValue v = value(name);
        if (v.isUndefined() || v.isNull() || (emptyIsMissing && v.isString() && v.toString().isEmpty()))
            m_st.bindText(position, fallback);
        else
            bindValue(position, name, v, Kind::Text);
    }

    void numberOr(int position, QLatin1StringView name, double fallback)
    {
        const QJsonValue v = value(name);
        if (v.isUndefined() || v.isNull())
            m_st.bindDouble(position, fallback);
        else
            bindValue(position, name, v, Kind::Number);
    }

    // 1 when the member is true (or a non-zero number), else 0.
    void flag(int position, QLatin1StringView name) { flagValue(position, name, value(name)); }

    void flagValue(int position, QLatin1StringView name, const QJsonValue& v)
    {
        switch (v.type()) {
        case QJsonValue::Bool:
            m_st.bindDouble(position, v.toBool() ? 1 : 0);
            return;
        case QJsonValue::Double:
            m_st.bindDouble(position, v.toDouble() != 0 ? 1 : 0);
            return;
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            m_st.bindDouble(position, 0);
            return;
        default:
            fail(name, QStringLiteral("oui/non attendu"));
        }
    }

    void text(int position, const QString& text) { m_st.bindText(position, text); }

    void bindValue(int position, QLatin1StringView name, const QJsonValue& v, Kind kind)
    {
        switch (v.type()) {
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            if (kind == Kind::Key)
                fail(name, QStringLiteral("identifiant manquant"));
            else
                m_st.bindNull(position);
            return;
        case QJsonValue::String: {
            const QString s = v.toString();
            const qsizetype limit =
                (kind == Kind::Key || kind == Kind::Id) ? PullMerge::maxIdLength : PullMerge::maxTextLength;
            if (s.size() > limit) {
                fail(name, QStringLiteral("texte trop long (%1 caractères au plus)").arg(limit));
                return;
            }
            if (kind == Kind::Key && s.isEmpty()) {
                fail(name, QStringLiteral("identifiant manquant"));
                return;
            }
            if (kind == Kind::Number) {
                bool ok = false;
                const double d = s.trimmed().toDouble(&ok);
                if (!ok || !std::isfinite(d)) {
                    fail(name, QStringLiteral("nombre attendu"));
                    return;
                }
                m_st.bindDouble(position, d);
                return;
            }
            m_st.bindText(position, s);
            return;
        }
        case QJsonValue::Double:
            m_st.bindDouble(position, v.toDouble());
            return;
        case QJsonValue::Bool:
            fail(name, kind == Kind::Number ? QStringLiteral("nombre attendu") : QStringLiteral("texte attendu"));
            return;
        case QJsonValue::Array:
        case QJsonValue::Object:
            fail(name,
                 kind == Kind::Number ? QStringLiteral("nombre attendu") : QStringLiteral("valeur simple attendue"));
            return;
        }
    }

    void fail(QLatin1StringView name, const QString& why)
    {
        if (!m_error)
            m_error = invalidAnswer(QStringLiteral("élément %1 de « %2 », « %3 » : %4.")
                                        .arg(m_index + 1)
                                        .arg(QString(m_set), QString(name), why));
    }

    const std::optional<QString>& error() const { return m_error; }

private:
    SqlStatement& m_st;
    const QJsonObject& m_element;
    QLatin1StringView m_set;
    qsizetype m_index;
    std::optional<QString> m_error;
};

bool isEmptyMember(const QJsonValue& v)
{
    return v.isUndefined() || v.isNull() || (v.isString() && v.toString().isEmpty());
}

// What to do with one element once its members are bound.
enum class Step { Run, Skip };

using Binder = std::function<Step(RowBinder&)>;

struct SetSpec
{
    QLatin1StringView name;
    QString sql;
    Binder bind;
    const char* logLine; // "%1" is the count; null for sets merged silently
};

} // namespace

QString PullMerge::textOf(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::trunc(d) == d && std::abs(d) < 9007199254740992.0)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

DbResult<void> PullMerge::begin()
{
    if (auto begun = m_db.executeScript(QStringLiteral("BEGIN IMMEDIATE")); !begun)
        return begun;
    m_open = true;
    m_batchCount = 0;
    m_batchStartedMs = QDateTime::currentMSecsSinceEpoch();
    return {};
}

DbResult<void> PullMerge::commit()
{
    if (!m_open)
        return {};
    m_open = false;
    if (sqlite3_get_autocommit(m_db.handle()))
        return {}; // the engine already ended the transaction (I/O error, full disk)
    if (auto committed = m_db.executeScript(QStringLiteral("COMMIT")); !committed) {
        sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        return committed;
    }
    return {};
}

DbResult<void> PullMerge::afterRow()
{
    ++m_rows;
    ++m_batchCount;
    if (m_batchCount >= m_options.batchRows ||
        QDateTime::currentMSecsSinceEpoch() - m_batchStartedMs >= m_options.batchMillis) {
        if (auto c = commit(); !c)
            return c;
        if (m_options.progress)
            m_options.progress(m_rows);
        return begin();
    }
    return {};
}

DbResult<void> PullMerge::stop(DbError error)
{
    // The failed statement undid only itself: the rows before it are kept.
    if (auto c = commit(); !c)
        qCWarning(lcSync).noquote() << "[PULL] Validation du lot impossible :" << c.error().message;
    return std::unexpected(std::move(error));
}

DbResult<void> PullMerge::merge(const QJsonObject& data, const QJsonValue& serverTime)
{
    const QList<SetSpec> before = {
        {QLatin1StringView("classes"),
         QStringLiteral(
             "INSERT INTO classes (id, name, school_year, frais_inscription, scolarite_annuelle, revision_id) "
             "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT(id) DO UPDATE SET name = excluded.name, "
             "school_year = excluded.school_year, frais_inscription = excluded.frais_inscription, "
             "scolarite_annuelle = excluded.scolarite_annuelle, revision_id = excluded.revision_id"),
         [](RowBinder& b) {
             b.member(1, QLatin1StringView("id"), Kind::Key);
             b.member(2, QLatin1StringView("name"), Kind::Text);
             b.member(3, QLatin1StringView("school_year"), Kind::Text);
             b.numberOr(4, QLatin1StringView("frais_inscription"), 0);
             b.numberOr(5, QLatin1StringView("scolarite_annuelle"), 0);
             b.member(6, QLatin1StringView("revision_id"), Kind::Number);
             return Step::Run;
         },
         nullptr},
        {QLatin1StringView("students"),
         QStringLiteral(
             "INSERT INTO students (id, first_name, last_name, class_id, revision_id, is_local_only) "
             "VALUES ($1, $2, $3, $4, $5, 0) ON CONFLICT(id) DO UPDATE SET first_name = excluded.first_name, "
             "last_name = excluded.last_name, class_id = excluded.class_id, "
             "revision_id = excluded.revision_id, is_local_only = 0"),
         [](RowBinder& b) {
             b.member(1, QLatin1StringView("id"), Kind::Key);
             b.member(2, QLatin1StringView("first_name"), Kind::Text);
             b.member(3, QLatin1StringView("last_name"), Kind::Text);
             b.member(4, QLatin1StringView("class_id"), Kind::Id);
             b.member(5, QLatin1StringView("revision_id"), Kind::Number);
             return Step::Run;
         },
         "[PULL] %1 élèves synchronisés."},
        // A mark made on this workstation and not yet confirmed (is_synced 0) is never overwritten;
        // an overwritten row keeps its first id.
        {QLatin1StringView("attendances"),
         QStringLiteral("INSERT INTO attendances (id, student_id, class_id, creneau_id, date, status, is_synced, "
                        "server_revision_id) VALUES ($1, $2, $3, $4, $5, $6, 1, $7) "
                        "ON CONFLICT(student_id, date, creneau_id) DO UPDATE SET class_id = excluded.class_id, "
                        "status = excluded.status, server_revision_id = excluded.server_revision_id, is_synced = 1 "
                        "WHERE attendances.is_synced <> 0"),
         [](RowBinder& b) {
             b.text(1, Outbox::newUuid());
             b.member(2, QLatin1StringView("student_id"), Kind::Id);
             b.member(3, QLatin1StringView("class_id"), Kind::Id);
             b.textOr(4, QLatin1StringView("creneau_id"), QStringLiteral("journee"), true);
             b.member(5, QLatin1StringView("date"), Kind::Text);
             b.member(6, QLatin1StringView("statut"), Kind::Text);
             b.numberOr(7, QLatin1StringView("revision_id"), 1);
             return Step::Run;
         },
         "[PULL] %1 présences synchronisées."},
        {QLatin1StringView("employees"),
         QStringLiteral(
             "INSERT INTO employees (id, first_name, last_name, role, kind, revision_id) "
             "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT(id) DO UPDATE SET first_name = excluded.first_name, "
             "last_name = excluded.last_name, role = excluded.role, kind = excluded.kind, "
             "revision_id = excluded.revision_id"),
         [](RowBinder& b) {
             b.member(1, QLatin1StringView("id"), Kind::Key);
             b.member(2, QLatin1StringView("first_name"), Kind::Text);
             b.member(3, QLatin1StringView("last_name"), Kind::Text);
             b.member(4, QLatin1StringView("role"), Kind::Text);
             b.textOr(5, QLatin1StringView("kind"), QStringLiteral("personnel"));
             b.member(6, QLatin1StringView("revision_id"), Kind::Number);
             return Step::Run;
         },
         "[PULL] %1 employés synchronisés."},
        {QLatin1StringView("balances"),
         QStringLiteral("INSERT INTO student_balances (student_id, balance, revision_id) VALUES ($1, $2, 0) "
                        "ON CONFLICT(student_id) DO UPDATE SET balance = excluded.balance"),
         [](RowBinder& b) {
             b.member(1, QLatin1StringView("student_id"), Kind::Key);
             b.member(2, QLatin1StringView("balance"), Kind::Number);
             return Step::Run;
         },
         "[PULL] %1 soldes élèves (impayés) synchronisés."},
        {QLatin1StringView("schedules"),
         QStringLiteral("INSERT INTO schedules (id, class_id, matiere_id, enseignant_id, creneau_id, salle_id, "
                        "annee_scolaire_id, teacher_name, subject_name, room_name, day_of_week, start_time, end_time, "
                        "revision_id) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14) "
                        "ON CONFLICT(id) DO UPDATE SET class_id = excluded.class_id, matiere_id = excluded.matiere_id, "
                        "enseignant_id = excluded.enseignant_id, creneau_id = excluded.creneau_id, "
                        "salle_id = excluded.salle_id, annee_scolaire_id = excluded.annee_scolaire_id, "
                        "teacher_name = excluded.teacher_name, subject_name = excluded.subject_name, "
                        "room_name = excluded.room_name, day_of_week = excluded.day_of_week, "
                        "start_time = excluded.start_time, end_time = excluded.end_time, "
                        "revision_id = excluded.revision_id"),
         [](RowBinder& b) {
             b.member(1, QLatin1StringView("id"), Kind::Key);
             b.member(2, QLatin1StringView("class_id"), Kind::Id);
             b.member(3, QLatin1StringView("matiere_id"), Kind::Id);
             b.member(4, QLatin1StringView("enseignant_id"), Kind::Id);
             b.member(5, QLatin1StringView("creneau_id"), Kind::Id);
             b.member(6, QLatin1StringView("salle_id"), Kind::Id);
             b.member(7, QLatin1StringView("annee_scolaire_id"), Kind::Id);
             b.member(8, QLatin1StringView("teacher_name"), Kind::Text);
             b.member(9, QLatin1StringView("subject_name"), Kind::Text);
             b.member(10, QLatin1StringView("room_name"), Kind::Text);
             b.member(11, QLatin1StringView("day_of_week"), Kind::Text);
             b.member(12, QLatin1StringView("start_time"), Kind::Text);
             b.member(13, QLatin1StringView("end_time"), Kind::Text);
             b.member(14, QLatin1StringView("revision_id"), Kind::Number);
             return Step::Run;
         },
         "[PULL] %1 séances EDT synchronisées."},
        {QLatin1StringView("schedule_creneaux"),
         QStringLiteral("INSERT INTO schedule_creneaux (id, libelle, heure_debut, heure_fin, type, ordre, revision_id) "
                        "VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT(id) DO UPDATE SET libelle = excluded.libelle, "
                        "heure_debut = excluded.heure_debut, heure_fin = excluded.heure_fin, type = excluded.type, "
                        "ordre = excluded.ordre, revision_id = excluded.revision_id"),
         [](RowBinder& b) {
             b.member(1, QLatin1StringView("id"), Kind::Key);
             b.member(2, QLatin1StringView("libelle"), Kind::Text);
             b.member(3, QLatin1StringView("heure_debut"), Kind::Text);
             b.member(4, QLatin1StringView("heure_fin"), Kind::Text);
             b.member(5, QLatin1StringView("type"), Kind::Text);
             b.member(6, QLatin1StringView("ordre"), Kind::Number);
             b.member(7, QLatin1StringView("revision_id"), Kind::Number);
             return Step::Run;
         },
         nullptr},
        {QLatin1StringView("schedule_salles"),
         QStringLiteral("INSERT INTO schedule_salles (id, nom, type, active, revision_id) VALUES ($1, $2, $3, $4, $5) "
                        "ON CONFLICT(id) DO UPDATE SET nom = excluded.nom, type = excluded.type, "
                        "active = excluded.active, revision_id = excluded.revision_id"),
         [](RowBinder& b) {
             b.member(1, QLatin1StringView("id"), Kind::Key);
             b.member(2, QLatin1StringView("nom"), Kind::Text);
             b.member(3, QLatin1StringView("type"), Kind::Text);
             b.flag(4, QLatin1StringView("active"));
             b.member(5, QLatin1StringView("revision_id"), Kind::Number);
             return Step::Run;
         },
         nullptr},
        {QLatin1StringView("schedule_matieres"),
         QStringLiteral("INSERT INTO schedule_matieres (id, nom, code, revision_id) VALUES ($1, $2, $3, $4) "
                        "ON CONFLICT(id) DO UPDATE SET nom = excluded.nom, code = excluded.code, "
                        "revision_id = excluded.revision_id"),
         [](RowBinder& b) {
             b.member(1, QLatin1StringView("id"), Kind::Key);
             b.member(2, QLatin1StringView("nom"), Kind::Text);
             b.member(3, QLatin1StringView("code"), Kind::Text);
             b.member(4, QLatin1StringView("revision_id"), Kind::Number);
             return Step::Run;
         },
         nullptr},
        {QLatin1StringView("schedule_enseignants"),
         QStringLiteral("INSERT INTO schedule_enseignants (id, nom, prenom, revision_id) VALUES ($1, $2, $3, $4) "
                        "ON CONFLICT(id) DO UPDATE SET nom = excluded.nom, prenom = excluded.prenom, "
                        "revision_id = excluded.revision_id"),
         [](RowBinder& b) {
             b.member(1, QLatin1StringView("id"), Kind::Key);
             b.member(2, QLatin1StringView("nom"), Kind::Text);
             b.member(3, QLatin1StringView("prenom"), Kind::Text);
             b.member(4, QLatin1StringView("revision_id"), Kind::Number);
             return Step::Run;
         },
         nullptr},
        {QLatin1StringView("schedule_plages"),
         QStringLiteral("INSERT INTO schedule_plages (classe_id, classe, mode, revision_id) VALUES ($1, $2, $3, $4) "
                        "ON CONFLICT(classe_id) DO UPDATE SET classe = excluded.classe, mode = excluded.mode, "
                        "revision_id = excluded.revision_id"),
         [](RowBinder& b) {
             b.member(1, QLatin1StringView("classe_id"), Kind::Key);
             b.member(2, QLatin1StringView("classe"), Kind::Text);
             b.member(3, QLatin1StringView("mode"), Kind::Text);
             b.member(4, QLatin1StringView("revision_id"), Kind::Number);
             return Step::Run;
         },
         nullptr},
    };

    const QList<SetSpec> after = {
        {QLatin1StringView("events"),
         QStringLiteral("INSERT INTO school_events (id, title, type, date_start, date_end, description, lieu, "
                        "revision_id, is_synced) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, 1) "
                        "ON CONFLICT(id) DO UPDATE SET title = excluded.title, type = excluded.type, "
                        "date_start = excluded.date_start, date_end = excluded.date_end, "
                        "description = excluded.description, lieu = excluded.lieu, revision_id = excluded.revision_id"),
         [](RowBinder& b) {
             b.member(1, QLatin1StringView("id"), Kind::Key);
             b.member(2, QLatin1StringView("title"), Kind::Text);
             b.member(3, QLatin1StringView("type"), Kind::Text);
             b.member(4, QLatin1StringView("date_start"), Kind::Text);
             b.member(5, QLatin1StringView("date_end"), Kind::Text);
             b.member(6, QLatin1StringView("description"), Kind::Text);
             b.member(7, QLatin1StringView("lieu"), Kind::Text);
             b.member(8, QLatin1StringView("revision_id"), Kind::Number);
             return Step::Run;
         },
         "[PULL] %1 événements scolaires synchronisés."},
        {QLatin1StringView("deadlines"),
         QStringLiteral(
             "INSERT INTO payment_deadlines (id, student_id, libelle, amount, paid_amount, due_date, status, "
             "revision_id) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT(id) DO UPDATE SET "
             "student_id = excluded.student_id, libelle = excluded.libelle, amount = excluded.amount, "
             "paid_amount = excluded.paid_amount, due_date = excluded.due_date, status = excluded.status, "
             "revision_id = excluded.revision_id"),
         [](RowBinder& b) {
             b.member(1, QLatin1StringView("id"), Kind::Key);
             b.member(2, QLatin1StringView("student_id"), Kind::Id);
             b.member(3, QLatin1StringView("libelle"), Kind::Text);
             b.member(4, QLatin1StringView("amount"), Kind::Number);
             b.member(5, QLatin1StringView("paid_amount"), Kind::Number);
             b.member(6, QLatin1StringView("due_date"), Kind::Text);
             b.member(7, QLatin1StringView("status"), Kind::Text);
             b.member(8, QLatin1StringView("revision_id"), Kind::Number);
             return Step::Run;
         },
         "[PULL] %1 échéances de paiement synchronisées."},
        {QLatin1StringView("supplies"),
         QStringLiteral("INSERT INTO school_supplies (id, class_id, libelle, quantite_recommandee, est_obligatoire, "
                        "revision_id) VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT(id) DO UPDATE SET "
                        "class_id = excluded.class_id, libelle = excluded.libelle, "
                        "quantite_recommandee = excluded.quantite_recommandee, "
                        "est_obligatoire = excluded.est_obligatoire, revision_id = excluded.revision_id"),
         [](RowBinder& b) {
             b.member(1, QLatin1StringView("id"), Kind::Key);
             b.member(2, QLatin1StringView("class_id"), Kind::Id);
             b.member(3, QLatin1StringView("libelle"), Kind::Text);
             b.member(4, QLatin1StringView("quantite_recommandee"), Kind::Number);
             b.flag(5, QLatin1StringView("est_obligatoire"));
             b.member(6, QLatin1StringView("revision_id"), Kind::Number);
             return Step::Run;
         },
         "[PULL] %1 fournitures scolaires synchronisées."},
        {QLatin1StringView("preinscription_niveaux"),
         QStringLiteral("INSERT INTO preinscription_niveaux (id, code, libelle, revision_id) VALUES ($1, $2, $3, $4) "
                        "ON CONFLICT(id) DO UPDATE SET code = excluded.code, libelle = excluded.libelle, "
                        "revision_id = excluded.revision_id"),
         [](RowBinder& b) {
             const QJsonValue id = b.value(QLatin1StringView("id"));
             if (id.isString() || id.isDouble())
                 b.bindValue(1, QLatin1StringView("id"), QJsonValue(PullMerge::textOf(id)), Kind::Key);
             else
                 b.bindValue(1, QLatin1StringView("id"), id, Kind::Key);
             b.member(2, QLatin1StringView("code"), Kind::Text);
             const QJsonValue libelle = b.value(QLatin1StringView("libelle"));
             if (!libelle.isUndefined() && !libelle.isNull())
                 b.bindValue(3, QLatin1StringView("libelle"), libelle, Kind::Text);
             else
                 b.textOr(3, QLatin1StringView("nom"), QStringLiteral("Niveau"));
             b.numberOr(4, QLatin1StringView("revision_id"), 1);
             return Step::Run;
         },
         "[PULL] %1 niveaux préinscription synchronisés."},
        {QLatin1StringView("offline_records"),
         QStringLiteral("INSERT INTO offline_cantine_pointages (id, student_id, date_repas, menu, a_mange, is_synced) "
                        "VALUES ($1, $2, $3, $4, $5, 1) ON CONFLICT(id) DO NOTHING"),
         [](RowBinder& b) {
             if (b.value(QLatin1StringView("record_type")).toString() != QLatin1String("cantine_pointage") ||
                 isEmptyMember(b.value(QLatin1StringView("student_id"))))
                 return Step::Skip;
             QJsonValue payload = b.value(QLatin1StringView("payload"));
             if (payload.isString()) // a record may arrive as its JSON text
                 payload = payload.toString().isEmpty()
                               ? QJsonValue()
                               : QJsonValue(QJsonDocument::fromJson(payload.toString().toUtf8()).object());
             if (!payload.isUndefined() && !payload.isNull() && !payload.isObject()) {
                 b.fail(QLatin1StringView("payload"), QStringLiteral("objet attendu"));
                 return Step::Skip;
             }
             const QJsonObject p = payload.toObject();
             b.member(1, QLatin1StringView("id"), Kind::Key);
             b.member(2, QLatin1StringView("student_id"), Kind::Id);
             const QJsonValue date = p.value(QLatin1StringView("date_repas"));
             b.bindValue(3, QLatin1StringView("date_repas"),
                         date.isUndefined() || date.isNull() ? QJsonValue(QString()) : date, Kind::Text);
             const QJsonValue menu = p.value(QLatin1StringView("menu"));
             b.bindValue(4, QLatin1StringView("menu"),
                         menu.isUndefined() || menu.isNull() ? QJsonValue(QString()) : menu, Kind::Text);
             const QJsonValue ate = p.value(QLatin1StringView("a_mange"));
             b.flagValue(5, QLatin1StringView("a_mange"), ate.isBool() ? ate : QJsonValue(ate.toDouble() != 0));
             return Step::Run;
         },
         "[PULL] %1 enregistrements vie scolaire synchronisés."},
        {QLatin1StringView("class_seating"),
         QStringLiteral("INSERT INTO offline_class_seating (id, class_id, student_id, row_num, col_num, is_synced) "
                        "VALUES ($1, $2, $3, $4, $5, 1) ON CONFLICT(id) DO UPDATE SET row_num = excluded.row_num, "
                        "col_num = excluded.col_num, is_synced = 1"),
         [](RowBinder& b) {
             const QJsonValue classId = b.value(QLatin1StringView("class_id"));
             const QJsonValue studentId = b.value(QLatin1StringView("student_id"));
             if (isEmptyMember(classId) || isEmptyMember(studentId))
                 return Step::Skip;
             const QString id = PullMerge::textOf(classId) + QLatin1Char('-') + PullMerge::textOf(studentId);
             b.bindValue(1, QLatin1StringView("id"), QJsonValue(id), Kind::Key);
             b.member(2, QLatin1StringView("class_id"), Kind::Id);
             b.member(3, QLatin1StringView("student_id"), Kind::Id);
             b.numberOr(4, QLatin1StringView("row_num"), 0);
             b.numberOr(5, QLatin1StringView("col_num"), 0);
             return Step::Run;
         },
         "[PULL] %1 placements plan de classe synchronisés."},
    };

    auto runSet = [this, &data](const SetSpec& spec) -> DbResult<void> {
        const QJsonValue value = data.value(spec.name);
        if (value.isUndefined() || value.isNull())
            return {};
        if (!value.isArray())
            return stop(DbError{invalidAnswer(QStringLiteral("« %1 » n'est pas une liste.").arg(QString(spec.name)))});
        const QJsonArray elements = value.toArray();
        if (elements.isEmpty())
            return {};
        auto statement = m_db.prepare(spec.sql);
        if (!statement)
            return stop(statement.error());
        for (qsizetype i = 0; i < elements.size(); ++i) {
            const QJsonValue element = elements.at(i);
            if (!element.isObject()) {
                return stop(DbError{invalidAnswer(
                    QStringLiteral("élément %1 de « %2 » : objet attendu.").arg(i + 1).arg(QString(spec.name)))});
            }
            const QJsonObject object = element.toObject();
            RowBinder binder(*statement, object, spec.name, i);
            const Step step = spec.bind(binder);
            if (binder.error()) {
                statement->reset();
                return stop(DbError{*binder.error()});
            }
            if (step == Step::Skip) {
                statement->reset();
                continue;
            }
            if (auto ran = statement->run(); !ran)
                return stop(ran.error());
            if (auto next = afterRow(); !next)
                return stop(next.error());
        }
        if (spec.logLine)
            qCInfo(lcSync).noquote() << QString::fromUtf8(spec.logLine).arg(elements.size());
        return {};
    };

    auto writeMetadata = [this](const QString& key, const QJsonValue& value,
                                QLatin1StringView member) -> DbResult<void> {
        if (isEmptyMember(value))
            return {};
        auto statement =
            m_db.prepare(QStringLiteral("INSERT OR REPLACE INTO sync_metadata (key, value) VALUES ($1, $2)"));
        if (!statement)
            return stop(statement.error());
        statement->bindText(1, key);
        if (value.isString() && value.toString().size() <= maxIdLength) {
            statement->bindText(2, value.toString());
        } else if (value.isDouble()) {
            statement->bindDouble(2, value.toDouble());
        } else {
            statement->reset();
            return stop(
                DbError{invalidAnswer(QStringLiteral("« %1 » : valeur simple attendue.").arg(QString(member)))});
        }
        if (auto ran = statement->run(); !ran)
            return stop(ran.error());
        return {};
    };

    m_rows = 0;
    if (auto begun = begin(); !begun)
        return begun;

    for (const SetSpec& spec : before) {
        if (auto done = runSet(spec); !done)
            return done;
    }

    const QJsonValue context = data.value(QLatin1StringView("edt_context"));
    if (!context.isUndefined() && !context.isNull()) {
        if (!context.isObject())
            return stop(DbError{invalidAnswer(QStringLiteral("« edt_context » n'est pas un objet."))});
        if (auto done = writeMetadata(QStringLiteral("edt_annee_scolaire_id"),
                                      context.toObject().value(QLatin1StringView("annee_scolaire_id")),
                                      QLatin1StringView("annee_scolaire_id"));
            !done)
            return done;
    }
    if (auto done = writeMetadata(QStringLiteral("last_pull_at"), serverTime, QLatin1StringView("server_time")); !done)
        return done;

    for (const SetSpec& spec : after) {
        if (auto done = runSet(spec); !done)
            return done;
    }
    return commit();
}
