#pragma once

#include "store/DbService.h"

#include <QString>
#include <QVariantMap>

#include <expected>

class SyncService;

// The class council minutes and the lesson record: one local row and one entry each, in one transaction.
namespace ClassRecords {
struct Council
{
    QString classId;
    QString date;      // YYYY-MM-DD
    QString startTime; // HH:MM, sent but not stored
    QString place;
    QString agenda;
    QString decisions;
};
// Refusals: "Veuillez sélectionner une classe.", "L'ordre du jour est requis." (under 5 characters
// once trimmed); a failed write is given back with its reason. Returns the council's id.
std::expected<QString, QString> recordCouncil(DbService& db, SyncService& sync, const Council& council);
// The 10 newest councils with their class: keys id, classe, date (dd/mm/yyyy), lieu, statut, is_synced and
// synchro ("✅", "⏳", or "⚠️" when the service refused it).
DbResult<QList<QVariantMap>> recentCouncils(DbService& db);

struct Lesson
{
    QString classId;
    QString subject;
    QString date; // YYYY-MM-DD
    QString title;
    QString content;
    QString homework;
    QString dueDate; // YYYY-MM-DD; kept only when there is homework
};
// Refusal: "Classe, titre de la leçon et déroulement de séance sont requis.". Returns the lesson's id.
std::expected<QString, QString> recordLesson(DbService& db, SyncService& sync, const Lesson& lesson);
// The 15 newest lessons with their class: keys classe, date_cours, matiere, titre_lecon, contenu_seance,
// devoir_a_faire, date_limite_devoir, is_synced, synchro.
DbResult<QList<QVariantMap>> recentLessons(DbService& db);
} // namespace ClassRecords
