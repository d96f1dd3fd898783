/*
 * Shows a class's sign-in sheet as an on-screen form and prints it. The constructor builds the
 * class, title and date inputs. showSheet asks SignInSheet::build for fresh content from the
 * PupilSelection, lays it out with buildSheet in a new frame and places that frame in
 * m_documentSlot, replacing the previous one. Any change of the selected pupils, the title or the
 * date rebuilds the whole frame. Printing builds its own sheet again at click time and hands it to
 * PedagogyViewKit::printDocument. With no current class there is no frame and the print button is
 * disabled.
 */
#include "pedagogy/SignInSheetView.h"

#include "host/platform/Clock.h"
#include "pedagogy/PedagogyViewKit.h"
#include "pedagogy/PupilSelection.h"
#include "pedagogy/SignInSheet.h"
#include "ui/Card.h"
#include "ui/DataTable.h"
#include "ui/MessageBand.h"
#include "ui/Theme.h"
#include "ui/ViewHeader.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Lays out a built sheet in a new frame owned by parent: the heading text on the left, the date
// and count on the right, then the pupil table, then one card per signature box.
QFrame* buildSheet(const SignInSheet& sheet, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("signInSheetDocument"));
    frame->setProperty("role", "document");
    auto* layout = new QVBoxLayout(frame);
    auto* top = new QHBoxLayout();
    auto* left = new QVBoxLayout();
    left->addWidget(PedagogyViewKit::label(sheet.school, frame));
    auto* title = PedagogyViewKit::label(sheet.title, frame);
    title->setObjectName(QStringLiteral("sheetTitle"));
    // Plain text, so a title typed by the user is never read as markup.
    title->setTextFormat(Qt::PlainText);
    title->setFont(Theme::displayFont(14));
    left->addWidget(title);
    left->addWidget(PedagogyViewKit::label(sheet.classLine, frame));
    top->addLayout(left, 1);
    auto* right = new QVBoxLayout();
    right->addWidget(PedagogyViewKit::label(sheet.dateLine, frame), 0, Qt::AlignRight);
    right->addWidget(PedagogyViewKit::label(sheet.countLine, frame), 0, Qt::AlignRight);
    top->addLayout(right);
    layout->addLayout(top);

    QList<QVariantMap> rows;
    rows.reserve(sheet.lines.size());
    for (const SignInSheet::Line& line : sheet.lines)
        rows.append({{QStringLiteral("n"), line.number},
                     {QStringLiteral("nom"), line.name},
                     {QStringLiteral("matricule"), line.schoolNumber},
                     {QStringLiteral("presence"), QStringLiteral("☐")},
                     {QStringLiteral("signature"), QString()}});
    // Row keys and column headers are paired by position; sheet.columns.value(i) yields an empty
    // header when the sheet names fewer than five columns.
    QList<DataColumn> columns;
    const QStringList keys = {QStringLiteral("n"), QStringLiteral("nom"), QStringLiteral("matricule"),
                              QStringLiteral("presence"), QStringLiteral("signature")};
    for (int i = 0; i < keys.size(); ++i)
        columns.append({sheet.columns.value(i), keys.at(i)});
    auto* table = new DataTable(columns, QStringLiteral("Aucun élève dans cette classe."), frame);
    table->setObjectName(QStringLiteral("sheetTable"));
    table->setRows(rows);
    // Sections 1 and 4 are the name and signature columns, which take the spare width.
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Stretch);
    layout->addWidget(table, 1);

    auto* signatures = new QHBoxLayout();
    for (const QString& box : sheet.signatureBoxes) {
        auto* card = new Card(box, frame);
        // Leaves room to sign inside each box.
        card->setMinimumHeight(70);
        signatures->addWidget(card);
    }
    layout->addLayout(signatures);
    return frame;
}
} // namespace

SignInSheetView::SignInSheetView(PupilSelection* selection, QWidget* parent) : Page(QStringLiteral("📋 Feuilles d'Émargement & Listes Officielles"),
                              QStringLiteral("Génération et impression hors-ligne des fiches de présence d'examen, "
                                             "conseils et cours."), parent), m_selection(selection)
{
    // The view owns the selection from here, so the selection is destroyed with the page.
    m_selection->setParent(this);
    auto* layout = body();

    auto* panel = new Card({}, this);
    auto* form = new QFormLayout();
    m_classes = PedagogyViewKit::choiceBox(QStringLiteral("classPicker"), QStringLiteral("Classe"), panel);
    // The picker is filled before its signal is connected below, so this initial choice is not
    // handed back to setClass.
    PedagogyViewKit::setChoices(m_classes, m_selection->classChoices(), m_selection->classId());
    form->addRow(QStringLiteral("Classe :"), m_classes);
    m_title = new QLineEdit(SignInSheet::defaultTitle(), panel);
    m_title->setObjectName(QStringLiteral("titleInput"));
    m_title->setAccessibleName(QStringLiteral("Titre du document"));
    form->addRow(QStringLiteral("Titre du document :"), m_title);
    m_date = new QDateEdit(QDate::fromString(Clock::todayUtc(), Qt::ISODate), panel);
    m_date->setObjectName(QStringLiteral("dateInput"));
    m_date->setAccessibleName(QStringLiteral("Date"));
    m_date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    m_date->setCalendarPopup(true);
    form->addRow(QStringLiteral("Date :"), m_date);
    panel->body()->addLayout(form);
    layout->addWidget(panel);
    m_print = new QPushButton(QStringLiteral("🖨️ Imprimer la Feuille"), this);
    m_print->setObjectName(QStringLiteral("printButton"));
    m_print->setAccessibleName(QStringLiteral("Imprimer la Feuille"));
    layout->addWidget(m_print, 0, Qt::AlignLeft);
    m_documentSlot = new QVBoxLayout();
    layout->addLayout(m_documentSlot, 1);

    // Builds the first sheet before the change signals are connected.
    showSheet();
    // A class pick only reaches the selection; the sheet is rebuilt when the selection reports
    // pupilsChanged.
    connect(m_classes, &QComboBox::currentIndexChanged, this,
            [this] { m_selection->setClass(PedagogyViewKit::currentValue(m_classes)); });
    connect(m_selection, &PupilSelection::pupilsChanged, this, &SignInSheetView::showSheet);
    connect(m_title, &QLineEdit::textChanged, this, &SignInSheetView::showSheet);
    connect(m_date, &QDateEdit::dateChanged, this, &SignInSheetView::showSheet);
    connect(m_print, &QPushButton::clicked, this, [this] {
        // Prints from a sheet built at the click rather than from the shown frame, using the
        // pupils, title and date current at that moment; nothing happens without a class.
        if (const auto cls = m_selection->currentClass())
            PedagogyViewKit::printDocument(SignInSheet::build(*cls, m_selection->pupils(), m_title->text(),
                                                              m_date->date(), Clock::nowUtc().date())
                                               .print(),
                                           QStringLiteral("Feuille d'émargement"), messages());
    });
}

void SignInSheetView::showSheet()
{
    // Deleting the old frame also takes it out of the slot layout; on the first call m_document is
    // null and the delete does nothing.
    delete m_document;
    m_document = nullptr;
    const auto cls = m_selection->currentClass();
    // Without a current class the page shows no sheet and cannot print.
    m_print->setEnabled(cls.has_value());
    if (!cls)
        return;
    // The chosen date and today's UTC date are passed to build separately.
    m_document = buildSheet(SignInSheet::build(*cls, m_selection->pupils(), m_title->text(), m_date->date(),
                                               Clock::nowUtc().date()),
                            this);
    m_documentSlot->addWidget(m_document);
}
