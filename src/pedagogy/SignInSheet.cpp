/*
 * Builds and prints a class sign-in sheet. build turns a class and its pupils into header lines,
 * numbered rows of upper-case names with a school number, and two signature boxes. print lays
 * these out as paragraphs, a five-column table with a tick box and an empty signature cell per
 * pupil, and a table of signature boxes.
 */
#include "pedagogy/SignInSheet.h"

#include "pedagogy/Pedagogy.h"

using namespace Qt::StringLiterals;

SignInSheet SignInSheet::build(const PedagogyStore::ClassInfo& cls, const QList<LocalChoices::Pupil>& pupils,
                               const QString& title, const QDate& date, const QDate& today)
{
    SignInSheet sheet;
    sheet.school = u"Korvane — Établissement Scolaire"_s.toUpper();
    sheet.title = title;
    sheet.classLine = u"Classe : "_s + cls.name + u" | Année scolaire : "_s + Pedagogy::schoolYearOr(cls.schoolYear, today);
    sheet.dateLine = u"Date : "_s + date.toString(u"dd/MM/yyyy"_s);
    sheet.countLine = u"Effectif : %1 élèves"_s.arg(pupils.size());
    sheet.columns = {u"N°"_s, u"Nom & Prénom de l'élève"_s, u"Matricule"_s, u"Présence"_s,
                     u"Signature / Émargement"_s};
    sheet.lines.reserve(pupils.size());
    // The pre-increment numbers the pupils from 1, in the order they were given.
    int number = 0;
    for (const LocalChoices::Pupil& pupil : pupils)
        sheet.lines.append({++number, (pupil.lastName + u' ' + pupil.firstName).toUpper(),
                            Pedagogy::schoolNumber(pupil.id, 6)});
    sheet.signatureBoxes = {u"Surveillant / Responsable de Salle :"_s, u"Visa de la Direction des Études :"_s};
    return sheet;
}

PrintDocument SignInSheet::print() const
{
    PrintDocument doc;
    doc.schoolName = school;
    doc.title = title;
    doc.paragraph(classLine);
    doc.paragraph(dateLine + u"   "_s + countLine);
    PrintTable table;
    table.headers = columns;
    // Five relative widths, one for each of the five columns set in build.
    table.widths = {0.6, 4, 1.8, 1.2, 3};
    table.rightAligned = {0};
    for (const Line& line : lines)
        table.rows.append({QString::number(line.number), line.name, line.schoolNumber, u"☐"_s, QString()});
    doc.table(table);
    PrintTable signatures;
    signatures.headers = signatureBoxes;
    // Two empty rows under each heading leave room to sign on paper.
    signatures.rows = {QStringList(signatureBoxes.size(), QString()), QStringList(signatureBoxes.size(), QString())};
    doc.table(signatures);
    return doc;
}
