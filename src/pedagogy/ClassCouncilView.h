/*
 * Declares the class council page: it keeps references to the database and sync services, the form
 * widgets read by submit, and the recent-council card and table refreshed by showRecent.
 */
#pragma once

#include "ui/Page.h"

class Card;
class DataTable;
class DbService;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;
class SyncService;

// "/conseils-classe": the minutes of a class council, recorded offline.
class ClassCouncilView final : public Page
{
    Q_OBJECT
public:
    ClassCouncilView(DbService& db, SyncService& sync, QWidget* parent = nullptr);

private:
    void submit();
    void showRecent();

    DbService& m_db;
    SyncService& m_sync;
    QComboBox* m_classes;
    QDateEdit* m_date;
    QTimeEdit* m_time;
    QLineEdit* m_place;
    QLineEdit* m_agenda;
    QPlainTextEdit* m_decisions;
    QPushButton* m_save;
    Card* m_recentCard;
    DataTable* m_recent;
};
