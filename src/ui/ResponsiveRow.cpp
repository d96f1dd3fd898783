/*
 * Switches a box layout between left-to-right and top-to-bottom according to the row's width. Each
 * resize and each added panel calls arrange, which compares the width with the summed minimum
 * widths of the visible panels plus spacing. minimumSizeHint reports only the widest panel, so a
 * parent can shrink the row far enough to make it stack.
 */
#include "ui/ResponsiveRow.h"

#include <QBoxLayout>
#include <QResizeEvent>

#include <algorithm>

ResponsiveRow::ResponsiveRow(QWidget* parent) : QWidget(parent), m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void ResponsiveRow::addWidget(QWidget* panel, int stretch)
{
    m_layout->addWidget(panel, stretch);
    arrange(width());
}

bool ResponsiveRow::isStacked() const
{
    return m_layout->direction() == QBoxLayout::TopToBottom;
}

int ResponsiveRow::sideBySideWidth() const
{
    int total = 0;
    for (int i = 0; i < m_layout->count(); ++i) {
        // Hidden panels and items that are not widgets add nothing. Spacing is added only after
        // the first counted panel: panels needing 300 and 400 with spacing 6 total 706.
        if (QWidget* panel = m_layout->itemAt(i)->widget(); panel && !panel->isHidden())
            total += std::max(panel->minimumSizeHint().width(), panel->minimumWidth()) + (total > 0 ? m_layout->spacing() : 0);
    }
    return total;
}

QSize ResponsiveRow::minimumSizeHint() const
{
    int widest = 0;
    for (int i = 0; i < m_layout->count(); ++i) {
        if (QWidget* panel = m_layout->itemAt(i)->widget(); panel && !panel->isHidden())
            widest = std::max({widest, panel->minimumSizeHint().width(), panel->minimumWidth()});
    }
    return {widest, m_layout->minimumSize().height()};
}

void ResponsiveRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange(event->size().width());
}

void ResponsiveRow::arrange(int width)
{
    // A width exactly equal to the total still counts as fitting side by side.
    const auto direction = width >= sideBySideWidth() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (direction == m_layout->direction())
        return;
    m_layout->setDirection(direction);
    // Stacking changes the height the row needs, so the parent layout is asked to query the size
    // again.
    updateGeometry();
}
