/*
 * Declares the periods page, a Page that holds the database and sync services by reference, an add
 * button, a form card with a label, start and end times and a type choice, and the layout that
 * lists the periods.
 */
#pragma once

#include "ui/Page.h"

class Card;
class DbService;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QVBoxLayout;
class SyncService;

// "/emploi-du-temps/creneaux": the school's periods; add one, delete one.
class PeriodsView final : public Page
{
    Q_OBJECT
public:
    PeriodsView(DbService& db, SyncService& sync, QWidget* parent = nullptr);

private:
    void reload();
    void openForm(bool open);
    void save();

    DbService& m_db;
    SyncService& m_sync;
    QPushButton* m_add;
    Card* m_form;
    QLineEdit* m_label;
    QTimeEdit* m_start;
    QTimeEdit* m_end;
    QComboBox* m_type;
    QVBoxLayout* m_list;
    int m_listed = 0;
};
