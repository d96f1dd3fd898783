#pragma once

#include <QBasicTimer>
#include <QWidget>

// A small turning ring: the busy indicator of the interface. It turns only while shown.
class Spinner final : public QWidget
{
public:
    explicit Spinner(int diameter, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QBasicTimer m_timer;
    int m_angle = 0;
};
