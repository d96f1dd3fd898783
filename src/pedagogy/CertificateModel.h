#pragma once

#include "pedagogy/PupilSelection.h"
#include "ui/PrintDocument.h"

#include <QDate>
#include <QObject>

#include <optional>

// What the printed certificate of attendance reads, top to bottom.
struct CertificateDocument
{
    QStringList headerLines;
    QString title;  // "CERTIFICAT DE SCOLARITÉ"
    QString number; // "N° CS-1A2B3C4D-2026"
    QString opening;
    QList<QPair<QString, QString>> identity; // "Nom & Prénoms : " → "KONÉ AWA", …
    QString attendance;
    QString purposeLead; // "En foi de quoi, la présente attestation lui est délivrée pour : "
    QString purpose;     // shown in italics, followed by "."
    QStringList securityLines; // "Document sécurisé vérifiable hors-ligne.", "Empreinte SHA256: …"
    QStringList signatureLines;
    QString fingerprint; // the first 16 hex digits of the SHA-256 of the certificate's text

    // The same content laid out for the printer.
    PrintDocument print() const;
};

// The certificate view's state: class, pupil, edition date and purpose. Nothing is stored.
class CertificateModel final : public QObject
{
    Q_OBJECT
public:
    explicit CertificateModel(DbService& db, QObject* parent = nullptr);

    static QString defaultPurpose()
    {
        return QStringLiteral("Faire valoir ce que de droit (Dossier administratif / Bourse)");
    }

    PupilSelection& selection() { return m_selection; }
    void load();
    QDate editionDate() const { return m_date; }
    void setEditionDate(const QDate& date);
    QString purpose() const { return m_purpose; }
    void setPurpose(const QString& purpose);

    // None with no pupil.
    std::optional<CertificateDocument> document() const;

    // The digest of the certificate's own text: number, pupil id, name, class, school year, date and purpose.
    static QString fingerprint(const QStringList& fields);

Q_SIGNALS:
    void documentChanged();

private:
    PupilSelection m_selection;
    QDate m_date;
    QString m_purpose = defaultPurpose();
};
