#pragma once

#include "store/DbService.h"
#include "ui/Choice.h"
#include "ui/RecordForm.h"

#include <QList>
#include <QString>

// The school calendar ("/agenda") and the notice board ("/annonces"): the cards read from the local
// base, and the forms of their "new" dialogs (record forms without a recent list).
namespace SchoolBoards {

// Event types, value → label, in the order the dialog offers them ("examen" first, preset).
ChoiceList eventTypes();
// The label and badge colour of a stored type; an unknown type reads as "autre".
QString eventTypeLabel(const QString& type);
RecordForm::Tone eventTypeTone(const QString& type);
// "JANV.", "FÉVR." … "DÉC." for a YYYY-MM-DD date; "?" when the date cannot be read.
QString shortMonth(const QString& isoDate);

// Notice types as the dialog offers them, and audiences (value → label).
ChoiceList noticeTypes();
ChoiceList noticeAudiences();
// The board's label and colour of a stored type; an unknown type reads as "Information Générale".
QString noticeBoardLabel(const QString& type);
RecordForm::Tone noticeBoardTone(const QString& type);

// "12/03/2026" for "2026-03-12"; the stored text itself when it is not a date.
QString dayMonthYear(const QString& isoDate);

struct EventCard
{
    QString id;
    QString month; // "DÉC."
    QString day;   // "16"
    QString badge;
    RecordForm::Tone tone = RecordForm::Tone::Plain;
    bool unsynced = false; // "⏳ Non synchronisé"
    bool refused = false;  // its outbox entry was refused by the service: "⚠️ Refusé par le service"
    QString title;
    QString description;
    QString detail; // "📅 Du … au …" when the dates differ, "📍 …" with a place; empty: no line
};

struct NoticeCard
{
    QString id;
    QString badge;
    RecordForm::Tone tone = RecordForm::Tone::Plain;
    QString audience; // "Audience : tous"
    QString date;     // "📅 12/03/2026"
    bool unsynced = false;
    bool refused = false;
    QString title;
    QString content; // line breaks kept
};

// Every event by start date (past ones included). A failed read is logged ("Erreur chargement
// agenda:") and gives no card.
QList<EventCard> events(DbService& db);
// Every notice, newest publication date first, then newest written first ("Erreur chargement annonces:").
QList<NoticeCard> notices(DbService& db);

// The dialogs' forms.
RecordForm::Spec eventForm();
RecordForm::Spec noticeForm();

inline const QString kNotSynced = QStringLiteral("⏳ Non synchronisé");
inline const QString kRefused = QStringLiteral("⚠️ Refusé par le service");
} // namespace SchoolBoards
