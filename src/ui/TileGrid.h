#pragma once

#include <QList>
#include <QWidget>

class QGridLayout;

// Tiles in rows of up to `maxColumns`, fewer when the row is too narrow for them: four wide figures
// wrap two by two in the 1024-pixel window instead of pushing the page sideways.
class TileGrid final : public QWidget
{
    Q_OBJECT
public:
    explicit TileGrid(int maxColumns, QWidget* parent = nullptr);

    void addTile(QWidget* tile);
    int columns() const { return m_columns; }

    // The widest tile's width: the grid never asks for the width of a whole row.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int columnsFor(int width) const;
    void place(int columns);

    QGridLayout* m_layout;
    QList<QWidget*> m_tiles;
    int m_maxColumns;
    int m_columns = 0;
};
