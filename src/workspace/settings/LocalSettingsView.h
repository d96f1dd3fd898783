#pragma once

#include "workspace/RouteTable.h"

#include "ui/Page.h"

class Badge;
class CounterTile;
class InterfaceServices;
class LocalSettingsModel;
class QLabel;
class Spinner;
class QPushButton;

// "/parametres": the state of the local store and outbox, a forced sync, the emptying of the cache.
class LocalSettingsView final : public Page
{
    Q_OBJECT
public:
    explicit LocalSettingsView(InterfaceServices& services, QWidget* parent = nullptr);
    LocalSettingsModel& model() const { return *m_model; }

private:
    void showCounters();
    void showSyncState();
    void forceSync();
    void emptyCache();

    LocalSettingsModel* m_model;
    Badge* m_networkBadge;
    QLabel* m_pendingValue;
    QPushButton* m_syncButton;
    Spinner* m_spinner;
    CounterTile* m_students;
    CounterTile* m_employees;
    CounterTile* m_payments;
    CounterTile* m_attendances;
    QPushButton* m_emptyButton;
};

// The route table of "/parametres".
QList<Route> localSettingsRoutes();
