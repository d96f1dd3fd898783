#pragma once

#include <QLabel>

// A one-line label that ends with "…" when its text does not fit, instead of widening its row or
// being cut; the whole text stays in the tooltip and for assistive technologies.
class ElidedLabel final : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return m_full; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString m_full;
};
