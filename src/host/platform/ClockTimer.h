#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

class ManualClock;

// A QTimer that follows the injectable clock: on the system clock it is a plain QTimer; under a
// test's ManualClock it fires when the test advances the clock past its deadline.
class ClockTimer final : public QObject
{
    Q_OBJECT
public:
    explicit ClockTimer(QObject* parent = nullptr);
    ~ClockTimer() override;

    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }
    void setInterval(int ms) { m_intervalMs = ms; }
    int interval() const { return m_intervalMs; }
    bool isActive() const;

    void start();
    void start(int ms);
    void stop();

Q_SIGNALS:
    void timeout();

private:
    friend class ManualClock;
    QDateTime deadline() const { return m_deadline; }
    void fire();
    void clockGone() { m_manual = nullptr; }

    QTimer m_timer;
    ManualClock* m_manual = nullptr;
    QDateTime m_deadline;
    int m_intervalMs = 0;
    bool m_singleShot = false;
};
