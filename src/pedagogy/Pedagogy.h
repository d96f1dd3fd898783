#pragma once

#include "ui/Choice.h"

#include <QDate>
#include <QLoggingCategory>
#include <QList>
#include <QPair>
#include <QString>

#include <expected>
#include <optional>

// Console lines of the pedagogy views ("Erreur chargement classes:" …).
Q_DECLARE_LOGGING_CATEGORY(lcPedagogy)

// The rules shared by the marks, exam, report-card and class-record views: pure functions, no database.
namespace Pedagogy {
// Subjects of the grade grid: value = code ("MATHEMATIQUES"), label = "Mathématiques"; the first is the default.
const ChoiceList& gridSubjects();
// Exam sessions: value = code ("examen_blanc_1"), label = "Examen Blanc N°1"; the first is the default.
const ChoiceList& examSessions();
// Mentions in the order of the choice list: value = code ("tres_bien"), label = "Très Bien".
const ChoiceList& mentions();
// Subjects of the lesson record, stored as their labels; the first is the default.
const QStringList& lessonSubjects();
// The label of a code in a list; the code itself when the list does not know it.
QString labelOf(const ChoiceList& list, const QString& code);

// A decimal number as a person types it: "14.5", "14,5", "14." and ",5" read; "", "-", "abc", "1e3" do not.
std::optional<double> readDecimal(const QString& text);

enum class MarkProblem { NotANumber, OutOfRange };
// A mark out of 20: the number when it reads and lies in 0–20.
std::expected<double, MarkProblem> readMark(const QString& text);
inline QString outOfRangeMessage()
{
    return QStringLiteral("Note hors barème (0 à 20)");
}

// The mention a typed exam score suggests: ≥ 16 "tres_bien", ≥ 14 "bien", ≥ 12 "assez_bien",
// ≥ 10 "passable", below "ajourne"; "admis" when the text is not a number.
QString mentionFor(const QString& typedScore);

// The teacher's appraisal of a mark out of 20; "Non évalué" without a mark.
QString appraisalFor(std::optional<double> markOutOf20);

// A number with two decimals, as the report card and the lists write it ("14.00").
QString twoDecimals(double value);

enum class Term { T1, T2, T3 };
// Terms: value = "T1", label = "1er Trimestre"; T1 is the default.
const ChoiceList& terms();
std::optional<Term> termFromCode(const QString& code);
QString termCode(Term term);
// "1ER", "2ÈME", "3ÈME".
QString termOrdinal(Term term);

// The first calendar year of the school year a day belongs to (the year turns in August).
int schoolYearStartOf(const QDate& day);
// "2026-2027" for the school year of that day.
QString schoolYearLabel(const QDate& day);
// The class's school year, or the current one when the class has none.
QString schoolYearOr(const QString& classYear, const QDate& today);
// The first year of a school year written "2026-2027" (or "2026/2027"); none when it has no leading year.
std::optional<int> schoolYearStart(const QString& schoolYear);
// The days of a term in the school year starting in September of `startYear`:
// T1 September–December, T2 January–March, T3 April–August.
QPair<QDate, QDate> termDays(int startYear, Term term);

// "MAT-" + the first `length` characters of the pupil's identifier in capitals
// (eight on documents, six in lists).
QString schoolNumber(const QString& pupilId, int length);

// One subject of the report card and its coefficient, in the card's order.
struct Coefficient
{
    QString subject;
    int coefficient = 0;
};
const QList<Coefficient>& reportCardCoefficients();
// The report card's subject name for a grade-grid subject code ("FRANCAIS" → "Français / Expression");
// none for a code the card does not know.
std::optional<QString> reportCardSubjectOfCode(const QString& code);
} // namespace Pedagogy
