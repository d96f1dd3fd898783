#pragma once

#include <QWidget>

#include <functional>

class CounterTile;
class MessageBand;
class QLabel;
class QPushButton;
class TimetableHubModel;
class ViewHeader;

// "/emploi-du-temps": counters, the last pull, the sync button and the links to the other views.
class TimetableHubView final : public QWidget
{
    Q_OBJECT
public:
    using Navigate = std::function<void(const QString& path, bool replace)>;
    // Takes the loaded model as its child. editor: the user may edit the timetable.
    TimetableHubView(TimetableHubModel* model, bool editor, Navigate navigate, QWidget* parent = nullptr);

    ViewHeader* header() const { return m_header; }

private:
    void showCounts();
    void showSyncState();

    TimetableHubModel* m_model;
    bool m_editor;
    ViewHeader* m_header;
    QLabel* m_notice;
    QList<CounterTile*> m_tiles;
    QLabel* m_lastPull;
    QPushButton* m_sync;
    MessageBand* m_message;
    QLabel* m_offlineNote = nullptr;
};
