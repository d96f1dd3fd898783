/*
 * Declares the page shown at "/sync-status", a Page built from InterfaceServices that keeps a
 * SyncStatusModel pointer and the widgets for network state, refused rows, pending outbox rows and
 * table counts. The four private show methods each refresh one of those parts. A QTimer and a flag
 * sit beside them, and syncStatusRoutes supplies the page's route entries.
 */
#pragma once

#include "workspace/RouteTable.h"

#include "ui/Page.h"

#include <QTimer>

class CounterTile;
class DataTable;
class InterfaceServices;
class QGridLayout;
class QLabel;
class QPushButton;
class SyncStatusModel;

// "/sync-status": network state, refused rows, pending outbox rows, local table sizes and a forced sync.
class SyncStatusView final : public Page
{
    Q_OBJECT
public:
    explicit SyncStatusView(InterfaceServices& services, QWidget* parent = nullptr);

    // Dereferences m_model with no check, so the constructor must have set it before any caller
    // asks for the model.
    SyncStatusModel& model() const { return *m_model; }

private:
    void showOnline(bool online);
    void showRefused();
    void showPending();
    void showCounts();

    SyncStatusModel* m_model;
    QPushButton* m_syncButton;
    QLabel* m_networkDot;
    QLabel* m_networkText;
    CounterTile* m_pendingCard;
    CounterTile* m_tablesCard;
    QWidget* m_refusedPanel;
    DataTable* m_refused;
    QPushButton* m_resendButton;
    QPushButton* m_ignoreButton;
    QLabel* m_allSynced;
    DataTable* m_outbox;
    QGridLayout* m_tiles;
    QTimer m_pulse;
    bool m_pulseOn = false;
};

// The route table of "/sync-status".
QList<Route> syncStatusRoutes();
