#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class CounterTile;

// A row of summary cards, one per caption, each showing a count (see SummaryCounts for the figures).
class SummaryCardRow final : public QWidget
{
    Q_OBJECT
public:
    explicit SummaryCardRow(const QStringList& captions, QWidget* parent = nullptr);

    void setCounts(const QList<int>& counts);
    QList<int> counts() const;
    CounterTile* tile(int index) const { return m_tiles.value(index); }

private:
    QList<CounterTile*> m_tiles;
};
