/*
 * Declares the home widget, built for one of two kinds from a data service, a connectivity source,
 * a linked-teacher flag and a navigate callback. It keeps three counter tiles and a HomeCounters
 * pointer that counters() dereferences without a check, and it overrides the show and hide events.
 */
#pragma once

#include <QWidget>

#include <functional>

class Connectivity;
class CounterTile;
class DbService;
class HomeCounters;

// The teacher home and the school-life home: title, three counters and the action cards.
class HomeView final : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { Teacher, SchoolLife };

    HomeView(Kind kind, DbService& db, Connectivity& connectivity, bool linkedTeacher,
             std::function<void(const QString&)> navigate, QWidget* parent = nullptr);

    HomeCounters& counters() const { return *m_counters; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showCounts();
    void showNetwork(bool online);

    HomeCounters* m_counters;
    CounterTile* m_absences;
    CounterTile* m_pending;
    CounterTile* m_network;
};
