#pragma once

#include <QHash>
#include <QWidget>

#include <functional>

class Badge;
class RollCallSheetModel;
class StatusButtonGroup;
class SummaryCardRow;
class QTableWidget;
class ViewHeader;

// The sheet of both roll calls: summary cards, one row per pupil with the four status buttons
// and the status badge. Everything it shows comes from its model.
class RollCallSheetView final : public QWidget
{
    Q_OBJECT
public:
    using Navigate = std::function<void(const QString& path, bool replace)>;
    // Takes the loaded model as its child.
    RollCallSheetView(RollCallSheetModel* model, Navigate navigate, QWidget* parent = nullptr);

    ViewHeader* header() const { return m_header; }
    RollCallSheetModel* model() const { return m_model; }

private:
    void showMark(const QString& pupilId, const QString& status);

    struct PupilRow
    {
        StatusButtonGroup* buttons = nullptr;
        Badge* badge = nullptr;
    };

    RollCallSheetModel* m_model;
    ViewHeader* m_header;
    class MessageBand* m_error;
    SummaryCardRow* m_summary = nullptr;
    QTableWidget* m_table;
    QHash<QString, PupilRow> m_rows;
};
