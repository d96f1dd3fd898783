#pragma once

#include "ui/Page.h"

class CounterTile;
class QLabel;
class QPushButton;
class TimetableHubModel;

// "/emploi-du-temps": counters, the last pull, the sync button and the links to the other views.
class TimetableHubView final : public Page
{
    Q_OBJECT
public:
    // Takes the loaded model as its child. editor: the user may edit the timetable.
    TimetableHubView(TimetableHubModel* model, bool editor, QWidget* parent = nullptr);

private:
    void showCounts();
    void showSyncState();

    TimetableHubModel* m_model;
    QLabel* m_notice;
    QList<CounterTile*> m_tiles;
    QLabel* m_lastPull;
    QPushButton* m_sync;
    QLabel* m_offlineNote = nullptr;
};
