/*
 * Declares the rooms page. It keeps the form widgets and the list layout that reload rebuilds, and
 * it writes rooms through the database and sync services it holds by reference.
 */
#pragma once

#include "ui/Page.h"

class Card;
class DbService;
class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SyncService;

// "/emploi-du-temps/salles": the rooms; add one, activate or deactivate one.
class RoomsView final : public Page
{
    Q_OBJECT
public:
    RoomsView(DbService& db, SyncService& sync, QWidget* parent = nullptr);

private:
    void reload();
    void openForm(bool open);
    void save();

    DbService& m_db;
    SyncService& m_sync;
    QPushButton* m_add;
    Card* m_form;
    QLineEdit* m_name;
    QComboBox* m_type;
    QVBoxLayout* m_list;
};
