#pragma once

#include "ui/Page.h"

class DbService;

// Step 2 of the per-period roll call: the teacher's periods of the class on the chosen day.
class PeriodListView final : public Page
{
    Q_OBJECT
public:
    PeriodListView(DbService& db, const QString& teacherId, const QString& classId, const QString& date,
                   QWidget* parent = nullptr);
};
