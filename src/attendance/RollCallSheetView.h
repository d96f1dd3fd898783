#pragma once

#include "ui/Page.h"

#include <QHash>

class Badge;
class RollCallSheetModel;
class StatusButtonGroup;
class SummaryCardRow;
class QTableWidget;

// The sheet of both roll calls: summary cards, one row per pupil with the four status buttons
// and the status badge. Everything it shows comes from its model.
class RollCallSheetView final : public Page
{
    Q_OBJECT
public:
    // Takes the loaded model as its child.
    explicit RollCallSheetView(RollCallSheetModel* model, QWidget* parent = nullptr);
    RollCallSheetModel* model() const { return m_model; }

private:
    void showMark(const QString& pupilId, const QString& status);

    struct PupilRow
    {
        StatusButtonGroup* buttons = nullptr;
        Badge* badge = nullptr;
    };

    RollCallSheetModel* m_model;
    SummaryCardRow* m_summary = nullptr;
    QTableWidget* m_table;
    QHash<QString, PupilRow> m_rows;
};
