/*
 * Builds the class sheet page: a class picker, three counter tiles (head count, class average,
 * absences), a fees card and a pupil table. showClass reads a ClassSheet for the picked class and
 * writes its figures into every widget. It runs once when the page is built and again each time
 * the picked class changes. When a read fails, the widgets are filled from an empty sheet named
 * "Classe", so no figures from the previously shown class stay on screen.
 */
#include "pedagogy/ClassSheetView.h"

#include "pedagogy/ClassSheet.h"
#include "pedagogy/Pedagogy.h"
#include "pedagogy/PedagogyViewKit.h"
#include "store/LocalChoices.h"
#include "ui/Card.h"
#include "ui/CounterTile.h"
#include "ui/DataTable.h"
#include "ui/Format.h"
#include "ui/MessageBand.h"
#include "ui/Theme.h"
#include "ui/ViewHeader.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// Stacks a counter tile above its note with no margins, so the note sits directly under the tile.
// The box is owned by the given parent.
QWidget* tileWithNote(CounterTile* tile, QLabel* note, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tile);
    layout->addWidget(note);
    return box;
}
} // namespace

ClassSheetView::ClassSheetView(DbService& db, QWidget* parent) : Page(QStringLiteral("📊 Fiche Pédagogique de Classe (360°)"),
                              QStringLiteral("Vue panoramique consolidée par classe calculée à partir des données "
                                             "locales."), parent), m_db(db)
{
    auto* layout = body();
    auto* form = new QFormLayout();
    m_classes = PedagogyViewKit::choiceBox(QStringLiteral("classPicker"), QStringLiteral("Classe"), this);
    // A failed class read is only logged. The picker stays empty and showClass still runs with
    // whatever the empty picker yields.
    auto classes = LocalChoices::classes(m_db);
    if (!classes)
        qCWarning(lcPedagogy).noquote() << "Erreur chargement fiche classe:" << classes.error().message;
    PedagogyViewKit::setChoices(m_classes, classes.value_or(ChoiceList{}));
    form->addRow(QStringLiteral("Classe"), m_classes);
    layout->addLayout(form);

    auto* tiles = new QHBoxLayout();
    m_headCount = new CounterTile(QStringLiteral("Effectif Total"), QStringLiteral("0"), this);
    // Starts empty and is filled by showClass with the class name.
    m_headCountNote = PedagogyViewKit::label({}, this, "secondary");
    tiles->addWidget(tileWithNote(m_headCount, m_headCountNote, this));
    m_average = new CounterTile(QStringLiteral("Moyenne de la Classe"), QStringLiteral("N/A"), this);
    tiles->addWidget(tileWithNote(
        m_average, PedagogyViewKit::label(QStringLiteral("Calculée sur les notes locales"), this, "secondary"), this));
    m_absences = new CounterTile(QStringLiteral("Absences Cumulées"), QStringLiteral("0"), this);
    tiles->addWidget(tileWithNote(
        m_absences, PedagogyViewKit::label(QStringLiteral("Enregistrées sur les appels locaux"), this, "secondary"),
        this));
    layout->addLayout(tiles);

    auto* feesCard = new Card(QStringLiteral("Tarifs scolarité (hors-ligne)"), this);
    m_fees = PedagogyViewKit::label({}, feesCard);
    m_fees->setObjectName(QStringLiteral("feesText"));
    // Plain text keeps class names and amounts from being read as markup. The newlines written by
    // showClass still break the lines.
    m_fees->setTextFormat(Qt::PlainText);
    feesCard->body()->addWidget(m_fees);
    layout->addWidget(feesCard);

    m_listCard = new Card({}, this);
    // The average column shows the text already stored under "moyenne", such as "12.50 / 20" or
    // "-".
    const auto averageOf = [](const QVariantMap& row) { return row.value(QStringLiteral("moyenne")).toString(); };
    m_list = new DataTable({{QStringLiteral("#"), QStringLiteral("n")},
                            {QStringLiteral("Nom & Prénom"), QStringLiteral("nom")},
                            {QStringLiteral("Moyenne Initiale"), QStringLiteral("moyenne"), averageOf},
                            {QStringLiteral("Absences"), QStringLiteral("absences")}},
                           QStringLiteral("Aucun élève dans cette classe."), m_listCard);
    m_list->setObjectName(QStringLiteral("pupilTable"));
    // Column 1, the name, takes the spare width.
    m_list->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_listCard->body()->addWidget(m_list);
    layout->addWidget(m_listCard, 1);

    // Called before the picker signal is connected, so the first class is shown without waiting
    // for a change.
    showClass();
    connect(m_classes, &QComboBox::currentIndexChanged, this, &ClassSheetView::showClass);
}

void ClassSheetView::showClass()
{
    const QString classId = PedagogyViewKit::currentValue(m_classes);
    auto sheet = ClassSheet::read(m_db, classId);
    if (!sheet) {
        messages()->showError(QStringLiteral("Impossible de lire la fiche de la classe : ") + sheet.error().message);
        // The error sheet has no pupils, 0 averages and 0 fees. Every widget below is therefore
        // reset rather than left with the previous class's values.
        sheet = ClassSheet{};
        sheet->className = QStringLiteral("Classe");
    } else {
        // A successful read removes any error left by an earlier failure.
        messages()->clearMessage();
    }
    m_headCount->setValue(QString::number(sheet->pupils.size()));
    m_headCountNote->setText(QStringLiteral("Élèves inscrits dans ") + sheet->className);
    m_average->setValue(sheet->classAverageText());
    // Good tone from 10 up, Caution below. This includes a class with no marks, whose 0 shows
    // "N/A" in the caution tone.
    m_average->setTone(sheet->classAverage >= 10 ? Theme::Tone::Good : Theme::Tone::Caution);
    m_absences->setValue(QString::number(sheet->absences));
    // The total is the sum of the two fees. For example, 25000 for inscription and 150000 per year
    // give 175000.
    m_fees->setText(QStringLiteral("Inscription : %1\nScolarité annuelle : %2\nTotal indicatif : %3")
                        .arg(Format::formatFrancs(sheet->fraisInscription),
                             Format::formatFrancs(sheet->scolariteAnnuelle), Format::formatFrancs(sheet->totalFees())));
    m_listCard->setTitle(QStringLiteral("Liste des élèves de %1 (%2)").arg(sheet->className).arg(sheet->pupils.size()));
    QList<QVariantMap> rows;
    int number = 0;
    // Rows are numbered from 1 in the sheet's order (last name, then first name). Absences read as
    // "3 abs".
    for (const ClassSheet::Pupil& pupil : std::as_const(sheet->pupils))
        rows.append({{QStringLiteral("n"), ++number},
                     {QStringLiteral("nom"), pupil.lastName + QLatin1Char(' ') + pupil.firstName},
                     {QStringLiteral("moyenne"), ClassSheet::pupilAverageText(pupil)},
                     {QStringLiteral("absences"), QStringLiteral("%1 abs").arg(pupil.absences)}});
    m_list->setRows(rows);
}
