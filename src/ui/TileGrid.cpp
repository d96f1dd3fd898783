/*
 * Lays tiles out in a grid whose column count follows the width: columnsFor derives the count from
 * the widest tile, and place re-lays every tile only when that count changes.
 */
#include "ui/TileGrid.h"

#include <QGridLayout>
#include <QResizeEvent>

#include <algorithm>

TileGrid::TileGrid(int maxColumns, QWidget* parent)
    : QWidget(parent), m_layout(new QGridLayout(this)), m_maxColumns(std::max(1, maxColumns))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
}

void TileGrid::addTile(QWidget* tile)
{
    tile->setParent(this);
    m_tiles.append(tile);
    // Without this, an unchanged count would make place return before the new tile is added.
    m_columns = 0; // placed again below, with the new tile
    // While hidden or zero-width, the grid takes as many columns as it is allowed.
    place(columnsFor(width() > 0 && isVisible() ? width() : QWIDGETSIZE_MAX));
}

int TileGrid::columnsFor(int width) const
{
    int widest = 0;
    for (QWidget* tile : m_tiles)
        widest = std::max({widest, tile->minimumSizeHint().width(), tile->minimumWidth()});
    const int spacing = m_layout->horizontalSpacing();
    // Widest tile 240, spacing 10, width 1024: (1024+10)/(240+10) = 4 columns, then clamped
    // between 1 and the smaller of maxColumns and the tile count.
    const int fit = widest > 0 ? (width + spacing) / (widest + spacing) : m_maxColumns;
    return std::clamp(fit, 1, std::min<int>(m_maxColumns, std::max<qsizetype>(1, m_tiles.size())));
}

void TileGrid::place(int columns)
{
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (QWidget* tile : std::as_const(m_tiles))
        m_layout->removeWidget(tile);
    // All columns are reset so the leftovers from a wider layout stop stretching.
    for (int c = 0; c < m_maxColumns; ++c)
        m_layout->setColumnStretch(c, c < columns ? 1 : 0);
    for (qsizetype i = 0; i < m_tiles.size(); ++i)
        m_layout->addWidget(m_tiles[i], int(i / columns), int(i % columns));
    updateGeometry();
}

QSize TileGrid::minimumSizeHint() const
{
    int widest = 0;
    for (QWidget* tile : m_tiles)
        widest = std::max({widest, tile->minimumSizeHint().width(), tile->minimumWidth()});
    return {widest, m_layout->minimumSize().height()};
}

void TileGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place(columnsFor(event->size().width()));
}
