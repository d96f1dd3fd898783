/*
 * Keeps the report-card document in step with the chosen pupil and term. A pupilChanged from
 * PupilSelection, or a new term, runs reload. reload drops the previous document and error, reads
 * the term's marks, computes the card and assembles the headings, identity pairs, summary lines
 * and signature boxes. documentChanged is emitted after every reload, whether it succeeded or not.
 * print lays the same content out as paragraphs and tables for the printer.
 */
#include "pedagogy/ReportCardModel.h"

#include "host/platform/Clock.h"

using namespace Qt::StringLiterals;

ReportCardModel::ReportCardModel(DbService& db, QObject* parent) : QObject(parent), m_db(db), m_selection(db)
{
    // Each pupil change rebuilds the card, so the document always belongs to the currently
    // selected pupil.
    connect(&m_selection, &PupilSelection::pupilChanged, this, &ReportCardModel::reload);
}

void ReportCardModel::load()
{
    m_selection.load();
}

void ReportCardModel::setTerm(Pedagogy::Term term)
{
    m_term = term;
    reload();
}

void ReportCardModel::reload()
{
    // Cleared first, so a failed read or a missing pupil or class never leaves the previous
    // pupil's card in place.
    m_document.reset();
    m_error.clear();
    const auto pupil = m_selection.currentPupil();
    const auto cls = m_selection.currentClass();
    if (pupil && cls) {
        const QDate today = Clock::nowUtc().date();
        // An empty school year for the class makes termMarks use the year that contains today.
        auto marks = ReportCards::termMarks(m_db, pupil->id, cls->schoolYear, m_term, today);
        if (!marks) {
            qCWarning(lcPedagogy).noquote() << "Erreur chargement notes bulletin:" << marks.error().message;
            m_error = u"Impossible de lire les notes de l'élève : %1"_s.arg(marks.error().message);
        } else {
            ReportCardDocument doc;
            doc.authorityLines = {u"République de Côte d'Ivoire"_s.toUpper(),
                                  u"Ministère de l'Éducation Nationale et de l'Alphabétisation"_s.toUpper(),
                                  u"Korvane — Collège & Lycée"_s.toUpper()};
            doc.badge = u"BULLETIN DE NOTES DU "_s + Pedagogy::termOrdinal(m_term) + u" TRIMESTRE"_s;
            doc.yearLine = u"Année Scolaire : "_s + Pedagogy::schoolYearOr(cls->schoolYear, today);
            doc.identity = {{u"Nom & Prénoms :"_s, (pupil->lastName + u' ' + pupil->firstName).toUpper()},
                            {u"Classe :"_s, cls->name},
                            {u"Matricule National / Local :"_s, Pedagogy::schoolNumber(pupil->id, 8)}};
            doc.card = ReportCard::compute(*marks);
            doc.summaryLines = {u"Total des coefficients : "_s + QString::number(doc.card.totalCoefficients),
                                u"Total des points obtenus : "_s + Pedagogy::twoDecimals(doc.card.totalPoints),
                                u"Moyenne Générale : "_s + doc.card.averageText() + u" / 20"_s};
            doc.signatureBoxes = {u"Le Professeur Principal :"_s, u"Visa des Parents :"_s,
                                  u"Le Chef d'Établissement :"_s};
            m_document = std::move(doc);
        }
    }
    Q_EMIT documentChanged();
}

PrintDocument ReportCardDocument::print() const
{
    PrintDocument doc;
    // QList::value returns an empty string when the list is shorter, so fewer than three authority
    // lines still print without error.
    doc.schoolName = authorityLines.value(2);
    doc.title = badge;
    doc.paragraph(authorityLines.value(0) + u" — "_s + authorityLines.value(1));
    doc.paragraph(yearLine);
    doc.pairs(identity);
    PrintTable table;
    table.headers = {u"Discipline"_s, u"Note / 20"_s, u"Coeff"_s, u"Points"_s, u"Appréciation du Professeur"_s};
    // The mark, coefficient and points columns are numeric, so they are right-aligned.
    table.rightAligned = {1, 2, 3};
    // Five relative widths, one for each of the five headers above.
    table.widths = {3, 1.2, 1, 1.2, 3};
    for (const ReportCardLine& line : card.lines)
        table.rows.append({line.subject, line.markText(), QString::number(line.coefficient), line.pointsText(),
                           line.appraisal});
    doc.table(table);
    for (const QString& line : summaryLines)
        doc.paragraph(line);
    PrintTable signatures;
    signatures.headers = signatureBoxes;
    // Two empty rows under each signature heading leave room to sign on paper.
    signatures.rows = {QStringList(signatureBoxes.size(), QString()), QStringList(signatureBoxes.size(), QString())};
    doc.table(signatures);
    return doc;
}
