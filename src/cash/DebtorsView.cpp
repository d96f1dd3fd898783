/*
 * Shows the pupils in debt from DebtorsModel in two counter tiles and a table, and redraws them on
 * the model's changed signal. The view owns the model, loads it once in the constructor and then
 * draws. The refresh button is disabled while the model's refresh cycle runs.
 */
#include "cash/DebtorsView.h"

#include "cash/DebtorsModel.h"
#include "ui/CounterTile.h"
#include "ui/DataTable.h"
#include "ui/Theme.h"
#include "ui/Format.h"
#include "ui/ViewHeader.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kEmpty = QStringLiteral("✅ Aucun impayé détecté dans la base locale.");
} // namespace

DebtorsView::DebtorsView(DebtorsModel* model, QWidget* parent)
    : Page(QStringLiteral("⚠️ Impayés — Élèves Débiteurs"),
           QStringLiteral("Liste des élèves avec un solde négatif. Données du dernier PULL."), parent),
      m_model(model)
{
    m_model->setParent(this);
    m_refresh = new QPushButton(QStringLiteral("🔄 Actualiser"), this);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    m_refresh->setAccessibleName(QStringLiteral("Actualiser la liste des débiteurs"));
    header()->addAction(m_refresh);

    auto* cards = new QHBoxLayout();
    m_count = new CounterTile(QStringLiteral("Élèves en impayé"), QStringLiteral("0"), this);
    m_count->setObjectName(QStringLiteral("debtorCountCard"));
    m_count->setTone(Theme::Tone::Alarm);
    cards->addWidget(m_count, 1);
    m_total = new CounterTile(QStringLiteral("Total impayé cumulé"), {}, this);
    m_total->setObjectName(QStringLiteral("debtTotalCard"));
    m_total->setTone(Theme::Tone::Alarm);
    cards->addWidget(m_total, 1);
    body()->addLayout(cards);

    m_table = new DataTable(
        {{.header = QStringLiteral("#"), .key = QStringLiteral("rank")},
         {.header = QStringLiteral("Élève"),
          .key = QStringLiteral("last_name"),
          .format = [](const QVariantMap& row) {
              // The name reads last name, then first name, while the column's key stays last_name.
              return row.value(QStringLiteral("last_name")).toString() + QLatin1Char(' ')
                     + row.value(QStringLiteral("first_name")).toString();
          }},
         {.header = QStringLiteral("Classe"), .key = QStringLiteral("class_name")},
         {.header = QStringLiteral("Montant dû"),
          .key = QStringLiteral("owed"),
          .format = [](const QVariantMap& row) {
              // owed is the absolute value of the negative balance, so a balance of -15000 shows
              // as 15 000 F once Format::groupedAmount has grouped it.
              return Format::groupedAmount(row.value(QStringLiteral("owed"))) + QStringLiteral(" F");
          },
          .alignment = Qt::AlignRight | Qt::AlignVCenter,
          .tone = [](const QVariantMap&) -> std::optional<Theme::Tone> { return Theme::Tone::Alarm; }}},
        kEmpty, this);
    m_table->setObjectName(QStringLiteral("debtorsTable"));
    m_table->setAccessibleName(QStringLiteral("Élèves débiteurs"));
    body()->addWidget(m_table, 1);

    connect(m_refresh, &QPushButton::clicked, m_model, &DebtorsModel::refresh);
    // The button comes back when the model reports refreshing as false after the reload.
    connect(m_model, &DebtorsModel::refreshingChanged, this, [this](bool refreshing) {
        m_refresh->setEnabled(!refreshing);
    });
    connect(m_model, &DebtorsModel::changed, this, &DebtorsView::showRows);
    (void)m_model->load();
    // A successful load has already redrawn through changed. This call covers a failed load, which
    // emits nothing, so the tiles and table still show the model's current rows.
    showRows();
}

void DebtorsView::showRows()
{
    m_count->setValue(QString::number(m_model->count()));
    // The total uses the "FCFA" suffix, while the table cells use " F".
    m_total->setValue(Format::groupedAmount(m_model->totalOwed()) + QStringLiteral(" FCFA"));
    m_table->setRows(m_model->rows());
}
