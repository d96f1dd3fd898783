/*
 * Holds the fixed lists and conversion rules of the pedagogy views. Each choice list is a
 * function-local static, built on its first call and returned by reference for the rest of the
 * program. readDecimal is the number reader behind readMark, which adds the 0–20 bound, and behind
 * mentionFor, which grades the result. The term and school-year helpers turn a day, or text such
 * as "2026-2027", into a school year and the dates of each term.
 */
#include "pedagogy/Pedagogy.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

// Logging filter rules match the category string given here to enable or silence the pedagogy
// warnings.
Q_LOGGING_CATEGORY(lcPedagogy, "korvane.pedagogy")

using namespace Qt::StringLiterals;

const ChoiceList& Pedagogy::gridSubjects()
{
    static const ChoiceList list = {{u"MATHEMATIQUES"_s, u"Mathématiques"_s},
                                    {u"PHYSIQUE"_s, u"Physique-Chimie"_s},
                                    {u"FRANCAIS"_s, u"Français"_s},
                                    {u"ANGLAIS"_s, u"Anglais"_s},
                                    {u"HISTOIRE_GEO"_s, u"Histoire-Géo"_s}};
    return list;
}

const ChoiceList& Pedagogy::examSessions()
{
    static const ChoiceList list = {{u"examen_blanc_1"_s, u"Examen Blanc N°1"_s},
                                    {u"examen_blanc_2"_s, u"Examen Blanc N°2"_s},
                                    {u"bepc"_s, u"BEPC Officiel"_s},
                                    {u"bac"_s, u"BAC Officiel"_s}};
    return list;
}

const ChoiceList& Pedagogy::mentions()
{
    static const ChoiceList list = {{u"admis"_s, u"Admis"_s},         {u"ajourne"_s, u"Ajourné"_s},
                                    {u"refuse"_s, u"Refusé"_s},       {u"tres_bien"_s, u"Très Bien"_s},
                                    {u"bien"_s, u"Bien"_s},           {u"assez_bien"_s, u"Assez Bien"_s},
                                    {u"passable"_s, u"Passable"_s}};
    return list;
}

const QStringList& Pedagogy::lessonSubjects()
{
    static const QStringList list = {u"Mathématiques"_s,
                                     u"Français / Littérature"_s,
                                     u"Anglais (LV1)"_s,
                                     u"Histoire-Géographie"_s,
                                     u"Physique-Chimie"_s,
                                     u"Sciences de la Vie et de la Terre (SVT)"_s,
                                     u"Philosophie"_s,
                                     u"Informatique & TIC"_s,
                                     u"Éducation Physique et Sportive (EPS)"_s,
                                     u"Arts Plastiques / Musique"_s};
    return list;
}

// Linear search in which the first equal value wins. An unknown code comes back unchanged, so a
// caller cannot tell a missing code from one whose label equals it.
QString Pedagogy::labelOf(const ChoiceList& list, const QString& code)
{
    for (const Choice& choice : list) {
        if (choice.value == code)
            return choice.label;
    }
    return code;
}

std::optional<double> Pedagogy::readDecimal(const QString& text)
{
    // Accepts an optional sign, then digits with an optional dot or comma and decimals, or a
    // separator followed by digits. Exponents, inner spaces and a lone sign are refused before any
    // conversion.
    static const QRegularExpression shape(u"^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)$"_s);
    const QString trimmed = text.trimmed();
    if (!shape.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The comma becomes a dot and the C locale is used, so the result does not depend on the
    // system locale: " 14,5 " trims to "14,5" and reads as 14.5.
    const double value = QLocale::c().toDouble(QString(trimmed).replace(u',', u'.'), &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::expected<double, Pedagogy::MarkProblem> Pedagogy::readMark(const QString& text)
{
    const auto value = readDecimal(text);
    if (!value)
        return std::unexpected(MarkProblem::NotANumber);
    // Both ends are included: 0 and 20 are accepted, while 20.01 is OutOfRange.
    if (*value < 0.0 || *value > 20.0)
        return std::unexpected(MarkProblem::OutOfRange);
    return *value;
}

QString Pedagogy::mentionFor(const QString& typedScore)
{
    // Thresholds are tested from the highest down, so the first bound met decides: 15.99 misses 16
    // and gives "bien", and 9.5 falls through to "ajourne". Text that does not read as a number
    // gives "admis" instead of an error.
    const auto v = readDecimal(typedScore);
    if (!v)
        return u"admis"_s;
    if (*v >= 16)
        return u"tres_bien"_s;
    if (*v >= 14)
        return u"bien"_s;
    if (*v >= 12)
        return u"assez_bien"_s;
    if (*v >= 10)
        return u"passable"_s;
    return u"ajourne"_s;
}

// Unlike mentionFor there is no step at 14, so 15 and 12 both give "Bon ensemble".
QString Pedagogy::appraisalFor(std::optional<double> mark)
{
    if (!mark)
        return u"Non évalué"_s;
    if (*mark >= 16)
        return u"Excellent travail"_s;
    if (*mark >= 12)
        return u"Bon ensemble"_s;
    if (*mark >= 10)
        return u"Passable"_s;
    return u"Doit redoubler d'efforts"_s;
}

QString Pedagogy::twoDecimals(double value)
{
    // Always uses a dot and exactly two rounded decimals: 14 gives "14.00" and 13.456 gives
    // "13.46".
    return QString::number(value, 'f', 2);
}

const ChoiceList& Pedagogy::terms()
{
    static const ChoiceList list = {
        {u"T1"_s, u"1er Trimestre"_s}, {u"T2"_s, u"2ème Trimestre"_s}, {u"T3"_s, u"3ème Trimestre"_s}};
    return list;
}

// Matching is exact and case-sensitive; "t1" or " T1" give none.
std::optional<Pedagogy::Term> Pedagogy::termFromCode(const QString& code)
{
    if (code == u"T1")
        return Term::T1;
    if (code == u"T2")
        return Term::T2;
    if (code == u"T3")
        return Term::T3;
    return std::nullopt;
}

QString Pedagogy::termCode(Term term)
{
    switch (term) {
    case Term::T1:
        return u"T1"_s;
    case Term::T2:
        return u"T2"_s;
    case Term::T3:
        return u"T3"_s;
    }
    // Reached only when term holds a value outside the three enumerators, which yields an empty
    // string.
    return {};
}

QString Pedagogy::termOrdinal(Term term)
{
    switch (term) {
    case Term::T1:
        return u"1ER"_s;
    case Term::T2:
        return u"2ÈME"_s;
    case Term::T3:
        return u"3ÈME"_s;
    }
    return {};
}

int Pedagogy::schoolYearStartOf(const QDate& day)
{
    // The year turns on 1 August: 15 August 2026 gives 2026, and 31 July 2026 gives 2025.
    return day.month() >= 8 ? day.year() : day.year() - 1;
}

QString Pedagogy::schoolYearLabel(const QDate& day)
{
    const int start = schoolYearStartOf(day);
    // A day in October 2026 gives "2026-2027".
    return u"%1-%2"_s.arg(start).arg(start + 1);
}

QString Pedagogy::schoolYearOr(const QString& classYear, const QDate& today)
{
    const QString trimmed = classYear.trimmed();
    // Only a blank or whitespace-only class year falls back; any other text is returned trimmed,
    // and its form is not checked.
    return trimmed.isEmpty() ? schoolYearLabel(today) : trimmed;
}

std::optional<int> Pedagogy::schoolYearStart(const QString& schoolYear)
{
    // Only four leading digits count, after optional whitespace: "2026/2027" and "2026" give 2026,
    // while "26-27" gives none.
    static const QRegularExpression leading(u"^\\s*(\\d{4})"_s);
    const auto match = leading.match(schoolYear);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}

// T1 starts on 1 September while schoolYearStartOf turns the year on 1 August. August 2026
// therefore belongs to school year 2026 by that rule, yet its days fall within T3 of startYear
// 2025.
QPair<QDate, QDate> Pedagogy::termDays(int startYear, Term term)
{
    switch (term) {
    case Term::T1:
        return {QDate(startYear, 9, 1), QDate(startYear, 12, 31)};
    case Term::T2:
        return {QDate(startYear + 1, 1, 1), QDate(startYear + 1, 3, 31)};
    case Term::T3:
        return {QDate(startYear + 1, 4, 1), QDate(startYear + 1, 8, 31)};
    }
    return {};
}

QString Pedagogy::schoolNumber(const QString& pupilId, int length)
{
    // left() returns a shorter identifier whole: "ab12" with length 8 gives "MAT-AB12".
    return u"MAT-"_s + pupilId.left(length).toUpper();
}

const QList<Pedagogy::Coefficient>& Pedagogy::reportCardCoefficients()
{
    // SVT, Philosophie and EPS have no grade-grid code that reportCardSubjectOfCode maps to them.
    static const QList<Coefficient> list = {{u"Mathématiques"_s, 4}, {u"Français / Expression"_s, 4},
                                            {u"Anglais"_s, 2},       {u"Histoire-Géographie"_s, 2},
                                            {u"Physique-Chimie"_s, 3}, {u"SVT"_s, 2},
                                            {u"Philosophie"_s, 3},   {u"EPS"_s, 1}};
    return list;
}

std::optional<QString> Pedagogy::reportCardSubjectOfCode(const QString& code)
{
    // Covers the five codes of gridSubjects, each mapped to a subject name used in
    // reportCardCoefficients.
    static const QHash<QString, QString> names = {{u"MATHEMATIQUES"_s, u"Mathématiques"_s},
                                                  {u"FRANCAIS"_s, u"Français / Expression"_s},
                                                  {u"ANGLAIS"_s, u"Anglais"_s},
                                                  {u"HISTOIRE_GEO"_s, u"Histoire-Géographie"_s},
                                                  {u"PHYSIQUE"_s, u"Physique-Chimie"_s}};
    const auto it = names.constFind(code);
    if (it == names.constEnd())
        return std::nullopt;
    return *it;
}
