#pragma once

#include "pedagogy/PedagogyStore.h"
#include "store/LocalChoices.h"
#include "ui/PrintDocument.h"

#include <QDate>
#include <QList>
#include <QStringList>

// What the printed sign-in sheet reads: the heading, one line per pupil, the signature boxes.
struct SignInSheet
{
    struct Line
    {
        int number = 0;
        QString name;         // "KONÉ AWA"
        QString schoolNumber; // "MAT-1A2B3C"
    };
    QString school;     // "KORVANE — ÉTABLISSEMENT SCOLAIRE"
    QString title;      // the document title as typed
    QString classLine;  // "Classe : 6e A | Année scolaire : 2026-2027"
    QString dateLine;   // "Date : 16/12/2026"
    QString countLine;  // "Effectif : 3 élèves"
    QStringList columns;
    QList<Line> lines;
    QStringList signatureBoxes;

    // The sheet laid out for the printer: the table continues on as many pages as the class needs.
    PrintDocument print() const;

    static QString defaultTitle() { return QStringLiteral("Feuille d'Émargement / Évaluation Trimestrielle"); }
    static SignInSheet build(const PedagogyStore::ClassInfo& cls, const QList<LocalChoices::Pupil>& pupils,
                             const QString& title, const QDate& date, const QDate& today);
};
