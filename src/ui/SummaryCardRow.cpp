/*
 * Builds one CounterTile per caption, each starting at "0" with equal stretch; counts are pushed
 * in and read back by position.
 */
#include "ui/SummaryCardRow.h"

#include "ui/CounterTile.h"

#include <QHBoxLayout>

SummaryCardRow::SummaryCardRow(const QStringList& captions, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("summaryCards"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (const QString& caption : captions) {
        auto* tile = new CounterTile(caption, QStringLiteral("0"), this);
        layout->addWidget(tile, 1);
        m_tiles.append(tile);
    }
}

void SummaryCardRow::setCounts(const QList<int>& counts)
{
    // Missing counts show 0 and extra counts are ignored: three tiles given {4, 1} show 4, 1, 0.
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles.at(i)->setValue(QString::number(counts.value(i)));
}

QList<int> SummaryCardRow::counts() const
{
    QList<int> values;
    for (const CounterTile* tile : m_tiles)
        values.append(tile->value().toInt());
    return values;
}
