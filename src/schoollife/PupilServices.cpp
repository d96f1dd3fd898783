/*
 * Reads classes, pupils and supply lists from the local database for two pages, and records supply
 * hand-overs. SupplyHandover and PupilCardModel follow the same pattern. load lists the classes
 * and keeps the current one if it is still listed, else takes the first. setClassId then reads
 * that class's pupils, plus its supplies for SupplyHandover, selects the first entries and emits
 * its signal. A hand-over is written through SyncService::recordChange together with a matching
 * DISTRIBUTE_SUPPLIES mutation. Read failures are logged and leave the lists empty.
 */
#include "schoollife/PupilServices.h"

#include "host/platform/Clock.h"
#include "pedagogy/Pedagogy.h"
#include "store/SqliteConnection.h"
#include "sync/LocalRows.h"
#include "sync/Outbox.h"
#include "sync/SyncService.h"

#include <QDebug>
#include <QJsonObject>

namespace {
// Pupils of one class, labelled "last first" and ordered case-insensitively by last name, then
// first name. rowid is the tie-break, so equal names keep a stable order. A failed read logs
// failureLog and returns an empty list.
ChoiceList pupilsOf(DbService& db, const QString& classId, const char* failureLog)
{
    ChoiceList pupils;
    auto rows = db.select(QStringLiteral("SELECT id, first_name, last_name FROM students WHERE class_id = $1 "
                                         "ORDER BY last_name COLLATE NOCASE, first_name COLLATE NOCASE, rowid"),
                          {classId});
    if (!rows) {
        qWarning().noquote() << failureLog << rows.error().message;
        return pupils;
    }
    for (const DbRow& row : std::as_const(*rows))
        pupils.append({textOf(row.value("id")),
                       textOf(row.value("last_name")) + QLatin1Char(' ') + textOf(row.value("first_name"))});
    return pupils;
}

// All classes by name; when years is given, it also maps each class id to its school_year text.
ChoiceList classesOf(DbService& db, QHash<QString, QString>* years, const char* failureLog)
{
    ChoiceList classes;
    auto rows = db.select(QStringLiteral("SELECT id, name, school_year FROM classes ORDER BY name COLLATE NOCASE, rowid"));
    if (!rows) {
        qWarning().noquote() << failureLog << rows.error().message;
        return classes;
    }
    for (const DbRow& row : std::as_const(*rows)) {
        classes.append({textOf(row.value("id")), textOf(row.value("name"))});
        if (years)
            years->insert(textOf(row.value("id")), textOf(row.value("school_year")));
    }
    return classes;
}

// Linear search by value, used to check that a selected id is still offered.
bool offers(const ChoiceList& list, const QString& value)
{
    for (const Choice& c : list)
        if (c.value == value)
            return true;
    return false;
}
} // namespace

SupplyHandover::SupplyHandover(DbService& db, SyncService& sync, QObject* parent)
    : QObject(parent), m_db(db), m_sync(sync)
{
}

void SupplyHandover::load()
{
    m_classes = classesOf(m_db, nullptr, "Erreur chargement fournitures:");
    // Keeps the previous class when the new list still has it, otherwise takes the first class, or
    // none when the list is empty.
    const QString chosen = offers(m_classes, m_classId) ? m_classId
                           : m_classes.isEmpty()         ? QString()
                                                         : m_classes.first().value;
    // Makes m_classId differ from chosen, even when chosen is empty, so the equality guard in
    // setClassId does not skip the read after a reload.
    m_classId = QStringLiteral("\x01"); // forces the read below
    setClassId(chosen);
}

void SupplyHandover::setClassId(const QString& classId)
{
    // Choosing the same class again reads nothing and emits nothing.
    if (classId == m_classId)
        return;
    m_classId = classId;
    m_supplies.clear();
    m_supplyChoices.clear();
    auto rows = m_db.select(QStringLiteral("SELECT id, libelle, quantite_recommandee, est_obligatoire "
                                           "FROM school_supplies WHERE class_id = $1 "
                                           "ORDER BY libelle COLLATE NOCASE, rowid"),
                            {classId});
    // On a failed read the supplies stay empty, but the pupils are still read and classChanged is
    // still emitted.
    if (!rows) {
        qWarning().noquote() << "Erreur chargement fournitures:" << rows.error().message;
    } else {
        for (const DbRow& row : std::as_const(*rows)) {
            // Any nonzero est_obligatoire counts as required and gets the alarm tone; other rows
            // get the plain tone.
            const bool required = row.value("est_obligatoire").toInt() != 0;
            Supply supply{textOf(row.value("id")), textOf(row.value("libelle")),
                          QStringLiteral("Qté recommandée : ") + textOf(row.value("quantite_recommandee")),
                          required ? QStringLiteral("Obligatoire") : QStringLiteral("Optionnel"),
                          required ? RecordForm::Tone::Alarm : RecordForm::Tone::Plain};
            m_supplies.append(supply);
            m_supplyChoices.append({supply.id, supply.label});
        }
    }
    m_pupils = pupilsOf(m_db, classId, "Erreur chargement fournitures:");
    // Each class change selects the first pupil and the first supply, or empty ids when a list is
    // empty.
    m_pupilId = m_pupils.isEmpty() ? QString() : m_pupils.first().value;
    m_supplyId = m_supplyChoices.isEmpty() ? QString() : m_supplyChoices.first().value;
    Q_EMIT classChanged();
}

QString SupplyHandover::countText() const
{
    return QStringLiteral("(%1 articles référencés pour cette classe)").arg(m_supplies.size());
}

RecordForm::Message SupplyHandover::submit()
{
    // The setters store any id, so the ids are checked here against the current lists as well as
    // for being empty.
    if (m_pupilId.isEmpty() || m_supplyId.isEmpty() || !offers(m_pupils, m_pupilId) ||
        !offers(m_supplyChoices, m_supplyId))
        return {QStringLiteral("Veuillez sélectionner un élève et un article de fourniture."), RecordForm::Tone::Alarm, 0};
    QString pupilId = m_pupilId;
    // The pupil id is replaced by the one LocalRows resolves when a connection exists and
    // resolution succeeds; otherwise the selected id is written as is.
    if (m_db.connection()) {
        if (auto resolved = LocalRows::resolvePupilId(*m_db.connection(), m_pupilId))
            pupilId = *resolved;
    }
    const QString id = Outbox::newUuid();
    const QString today = Clock::todayUtc();
    const QString trimmed = m_remark.trimmed();
    // A blank or whitespace-only remark is stored as SQL NULL and sent as JSON null; any other
    // remark goes out as its trimmed text.
    const QVariant remark = trimmed.isEmpty() ? QVariant() : QVariant(trimmed);
    // The insert captures by reference and is run by recordChange, which receives it with a
    // mutation carrying the same id and values. The row starts with est_complet 1 and is_synced 0.
    auto write = [&]() -> DbResult<void> {
        auto done = m_db.execute(QStringLiteral("INSERT INTO offline_supply_distributions "
                                                "(id, student_id, supply_id, date_remise, est_complet, remarque, is_synced) "
                                                "VALUES ($1, $2, $3, $4, 1, $5, 0)"),
                                 {id, pupilId, m_supplyId, today, remark});
        if (!done)
            return std::unexpected(done.error());
        return {};
    };
    MutationRequest request{QStringLiteral("supply_distribution"), id, QStringLiteral("DISTRIBUTE_SUPPLIES"),
                            QJsonObject{{QStringLiteral("student_id"), pupilId},
                                        {QStringLiteral("supply_id"), m_supplyId},
                                        {QStringLiteral("date_remise"), today},
                                        {QStringLiteral("est_complet"), true},
                                        {QStringLiteral("remarque"), QJsonValue::fromVariant(remark)}}};
    auto recorded = m_sync.recordChange(write, request);
    // A failed recording reports the error message and keeps the remark as typed.
    if (!recorded)
        return {QStringLiteral("Échec de l'enregistrement local : %1").arg(recorded.error().message),
                RecordForm::Tone::Alarm, 0};
    // remarkChanged lets the view clear its field after a success.
    m_remark.clear();
    Q_EMIT remarkChanged();
    return {QStringLiteral("✅ Remise de matériel enregistrée pour cet élève."), RecordForm::Tone::Good, 5000};
}

PupilCardModel::PupilCardModel(DbService& db, QObject* parent) : QObject(parent), m_db(db) {}

void PupilCardModel::load()
{
    // Emptied first, so the years of classes no longer listed are dropped.
    m_years.clear();
    m_classes = classesOf(m_db, &m_years, "Erreur chargement cartes scolaires:");
    const QString chosen = offers(m_classes, m_classId) ? m_classId
                           : m_classes.isEmpty()         ? QString()
                                                         : m_classes.first().value;
    // Same sentinel as in SupplyHandover::load, so the pupils are read again.
    m_classId = QStringLiteral("\x01");
    setClassId(chosen);
}

void PupilCardModel::setClassId(const QString& classId)
{
    if (classId == m_classId)
        return;
    m_classId = classId;
    m_pupils = pupilsOf(m_db, classId, "Erreur chargement cartes scolaires:");
    m_pupilId = m_pupils.isEmpty() ? QString() : m_pupils.first().value;
    Q_EMIT changed();
}

void PupilCardModel::setPupilId(const QString& pupilId)
{
    if (pupilId == m_pupilId)
        return;
    // An id that is not among the class's pupils clears the selection instead of being kept.
    m_pupilId = offers(m_pupils, pupilId) ? pupilId : QString();
    Q_EMIT changed();
}

std::optional<PupilCardModel::Card> PupilCardModel::card() const
{
    // Each call reads the database again; with no pupil there is no card.
    if (m_pupilId.isEmpty())
        return std::nullopt;
    // LEFT JOIN keeps a pupil whose class row is missing, with an empty class name.
    auto rows = m_db.select(QStringLiteral("SELECT s.id, s.first_name, s.last_name, c.name AS class_name "
                                           "FROM students s LEFT JOIN classes c ON c.id = s.class_id WHERE s.id = $1"),
                            {m_pupilId});
    if (!rows || rows->isEmpty())
        return std::nullopt;
    const DbRow& row = rows->first();
    Card card;
    card.name = textOf(row.value("last_name")) + QLatin1Char(' ') + textOf(row.value("first_name"));
    card.className = textOf(row.value("class_name"));
    // Uses the first eight characters of the id in upper case, e.g. id "abcd1234ef" gives
    // "MAT-ABCD1234".
    card.matricule = QStringLiteral("MAT-") + textOf(row.value("id")).left(8).toUpper();
    // A class without a school year shows the current one (it turns in August).
    card.year = QStringLiteral("Année : ") + Pedagogy::schoolYearOr(m_years.value(m_classId), Clock::nowUtc().date());
    return card;
}

PrintDocument PupilCardModel::document(const QString& schoolName) const
{
    PrintDocument doc;
    doc.schoolName = schoolName;
    doc.title = QStringLiteral("CARTE D'IDENTITÉ SCOLAIRE");
    const auto shown = card();
    // Without a card the document keeps only the school name and the title.
    if (!shown)
        return doc;
    doc.paragraph(QStringLiteral("RÉPUBLIQUE DE CÔTE D'IVOIRE"));
    doc.pairs({{QStringLiteral("Nom & Prénom"), shown->name},
               {QStringLiteral("Classe"), shown->className},
               {QStringLiteral("Matricule"), shown->matricule}});
    doc.paragraph(shown->year + QStringLiteral("    VALIDE"));
    return doc;
}
