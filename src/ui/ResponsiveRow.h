#pragma once

#include <QWidget>

class QBoxLayout;

// Panels side by side while the row is wide enough for all of them, one under the other below that:
// a view with two or three cards fits the 1024-pixel window without being cut or scrolling sideways.
class ResponsiveRow final : public QWidget
{
    Q_OBJECT
public:
    explicit ResponsiveRow(QWidget* parent = nullptr);

    void addWidget(QWidget* panel, int stretch = 1);
    bool isStacked() const;

    // The width of the widest panel: the row never asks for the width of all of them.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int sideBySideWidth() const;
    void arrange(int width);

    QBoxLayout* m_layout;
};
