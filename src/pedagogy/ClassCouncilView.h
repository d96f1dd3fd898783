#pragma once

#include <QWidget>

class Card;
class DataTable;
class DbService;
class MessageBand;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;
class SyncService;
class ViewHeader;

// "/conseils-classe": the minutes of a class council, recorded offline.
class ClassCouncilView final : public QWidget
{
    Q_OBJECT
public:
    ClassCouncilView(DbService& db, SyncService& sync, QWidget* parent = nullptr);
    ViewHeader* header() const { return m_header; }

private:
    void submit();
    void showRecent();

    DbService& m_db;
    SyncService& m_sync;
    ViewHeader* m_header;
    QComboBox* m_classes;
    QDateEdit* m_date;
    QTimeEdit* m_time;
    QLineEdit* m_place;
    QLineEdit* m_agenda;
    QPlainTextEdit* m_decisions;
    QPushButton* m_save;
    MessageBand* m_message;
    Card* m_recentCard;
    DataTable* m_recent;
};
