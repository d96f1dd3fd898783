#pragma once

#include "ui/Page.h"

class PlagesModel;
class QPushButton;
class QTableView;

// "/emploi-du-temps/plages": the time range of each class, chosen in a list and saved at once.
class PlagesView final : public Page
{
    Q_OBJECT
public:
    // Takes the loaded model as its child.
    explicit PlagesView(PlagesModel* model, QWidget* parent = nullptr);

    QTableView* table() const { return m_table; }

private:
    void save();
    void showSaveState();

    PlagesModel* m_model;
    QTableView* m_table;
    QPushButton* m_save;
};
