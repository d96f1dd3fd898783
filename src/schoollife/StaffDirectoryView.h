#pragma once

#include "schoollife/StaffDirectory.h"
#include "ui/Page.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;

// "/annuaire": the search box, the role filter and the employees' cards three to a line, drawn by one
// list view over the directory model.
class StaffDirectoryView final : public Page
{
    Q_OBJECT
public:
    // Takes the model as its child.
    explicit StaffDirectoryView(StaffDirectory* model, QWidget* parent = nullptr);

private:
    void showEmptyState();

    StaffDirectory* m_model;
    QLineEdit* m_search;
    QComboBox* m_role;
    QListView* m_cards;
    QLabel* m_empty;
};
