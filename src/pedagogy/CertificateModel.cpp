/*
 * Builds the text of a certificate of attendance on demand from the current PupilSelection, the
 * edition date and the purpose, storing nothing. The two setters and the selection's pupilChanged
 * all emit documentChanged, so a view can rebuild, and document() returns none without a pupil.
 * fingerprint() hashes the certificate's key fields, and print() lays the same document out as a
 * PrintDocument.
 */
#include "pedagogy/CertificateModel.h"

#include "host/platform/Clock.h"
#include "pedagogy/Pedagogy.h"

#include <QCryptographicHash>

using namespace Qt::StringLiterals;

CertificateModel::CertificateModel(DbService& db, QObject* parent)
    : QObject(parent), m_selection(db), m_date(Clock::nowUtc().date())
{
    connect(&m_selection, &PupilSelection::pupilChanged, this, &CertificateModel::documentChanged);
}

void CertificateModel::load()
{
    m_selection.load();
}

void CertificateModel::setEditionDate(const QDate& date)
{
    m_date = date;
    // Emitted even when the value is unchanged.
    Q_EMIT documentChanged();
}

void CertificateModel::setPurpose(const QString& purpose)
{
    m_purpose = purpose;
    Q_EMIT documentChanged();
}

QString CertificateModel::fingerprint(const QStringList& fields)
{
    const QByteArray digest = QCryptographicHash::hash(fields.join(u'\n').toUtf8(), QCryptographicHash::Sha256);
    // The fields are joined with newlines before hashing, so their order matters. The first 16 hex
    // digits (8 bytes of the digest) are kept, in upper case.
    return QString::fromLatin1(digest.toHex().left(16)).toUpper();
}

std::optional<CertificateDocument> CertificateModel::document() const
{
    const auto pupil = m_selection.currentPupil();
    if (!pupil)
        return std::nullopt;
    const auto cls = m_selection.currentClass();
    const QString className = cls ? cls->name : QString();
    // Without a class, an empty year is passed along with today's UTC date.
    const QString year = Pedagogy::schoolYearOr(cls ? cls->schoolYear : QString(), Clock::nowUtc().date());
    const QString name = (pupil->lastName + u' ' + pupil->firstName).toUpper();
    const QString schoolNumber = Pedagogy::schoolNumber(pupil->id, 8);

    CertificateDocument doc;
    doc.headerLines = {u"RÉPUBLIQUE DE CÔTE D'IVOIRE"_s,
                       u"Ministère de l'Éducation Nationale et de l'Alphabétisation"_s.toUpper(),
                       u"GROUPE SCOLAIRE KORVANE"_s, u"Direction des Études & Secrétariat Général"_s};
    doc.title = u"CERTIFICAT DE SCOLARITÉ"_s;
    // Example: id "ab12cd34ef" gives "N° CS-AB12CD34-" followed by the current local year, so the
    // number does not follow the edition date.
    doc.number = u"N° CS-"_s + pupil->id.left(8).toUpper() + u'-' + QString::number(Clock::nowLocal().date().year());
    doc.opening = u"Le Directeur des Études du Groupe Scolaire soussigné, certifie par la présente que l'élève :"_s;
    doc.identity = {{u"Nom & Prénoms : "_s, name},
                    {u"Matricule Scolaire : "_s, schoolNumber},
                    {u"Inscrit(e) en classe de : "_s, className},
                    {u"Année Scolaire de référence : "_s, year}};
    doc.attendance = u"Est régulièrement inscrit(e) et fréquente assidûment les cours dispensés au sein de notre "
                     "établissement pour l'année scolaire en cours."_s;
    doc.purposeLead = u"En foi de quoi, la présente attestation lui est délivrée pour : "_s;
    doc.purpose = m_purpose;
    // Changing the edition date or the purpose changes the fingerprint.
    doc.fingerprint = fingerprint(
        {doc.number, pupil->id, name, className, year, m_date.toString(Qt::ISODate), m_purpose});
    doc.securityLines = {u"Document sécurisé vérifiable hors-ligne."_s, u"Empreinte SHA256: "_s + doc.fingerprint};
    doc.signatureLines = {u"Fait à Abidjan, le "_s + m_date.toString(u"dd/MM/yyyy"_s),
                          u"Le Chef d'Établissement / La Direction :"_s, u"(Signature & Sceau Officiel)"_s};
    return doc;
}

PrintDocument CertificateDocument::print() const
{
    PrintDocument doc;
    // value() gives the third header line, or an empty string when there are fewer.
    doc.schoolName = headerLines.value(2);
    doc.title = title;
    for (const QString& line : headerLines)
        doc.paragraph(line);
    doc.heading(number);
    doc.paragraph(opening);
    doc.pairs(identity);
    doc.paragraph(attendance);
    doc.paragraph(purposeLead + purpose + u'.');
    // The printout puts the signature lines before the security lines.
    for (const QString& line : signatureLines)
        doc.paragraph(line);
    for (const QString& line : securityLines)
        doc.paragraph(line);
    return doc;
}
