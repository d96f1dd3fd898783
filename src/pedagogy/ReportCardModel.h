#pragma once

#include "pedagogy/Pedagogy.h"
#include "pedagogy/PupilSelection.h"
#include "pedagogy/ReportCard.h"
#include "ui/PrintDocument.h"

#include <QObject>
#include <QPair>

#include <optional>

// What the printed report card reads, top to bottom.
struct ReportCardDocument
{
    QStringList authorityLines; // in capitals
    QString badge;              // "BULLETIN DE NOTES DU 1ER TRIMESTRE"
    QString yearLine;           // "Année Scolaire : 2026-2027"
    QList<QPair<QString, QString>> identity;
    ReportCard card;
    QStringList summaryLines;
    QStringList signatureBoxes;

    // The same content laid out for the printer.
    PrintDocument print() const;
};

// The report-card view's state: class, pupil and term; the card of the chosen pupil for that term.
class ReportCardModel final : public QObject
{
    Q_OBJECT
public:
    explicit ReportCardModel(DbService& db, QObject* parent = nullptr);

    PupilSelection& selection() { return m_selection; }
    // Reads the classes, selects the first class and pupil and reads the card.
    void load();
    Pedagogy::Term term() const { return m_term; }
    void setTerm(Pedagogy::Term term);

    // The card of the chosen pupil; none with no pupil, or when its marks could not be read
    // (a card from another pupil's marks must never be printed).
    const std::optional<ReportCardDocument>& document() const { return m_document; }
    // The failed read's message, shown instead of the card; empty otherwise.
    QString error() const { return m_error; }

Q_SIGNALS:
    void documentChanged();

private:
    void reload();

    DbService& m_db;
    PupilSelection m_selection;
    Pedagogy::Term m_term = Pedagogy::Term::T1;
    std::optional<ReportCardDocument> m_document;
    QString m_error;
};
