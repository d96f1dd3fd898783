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
class SyncService;
class ViewHeader;

// "/cahier-texte": the lesson given and the homework set, recorded offline.
class LessonRecordView final : public QWidget
{
    Q_OBJECT
public:
    LessonRecordView(DbService& db, SyncService& sync, QWidget* parent = nullptr);
    ViewHeader* header() const { return m_header; }

private:
    void submit();
    void showRecent();

    DbService& m_db;
    SyncService& m_sync;
    ViewHeader* m_header;
    QComboBox* m_classes;
    QComboBox* m_subjects;
    QDateEdit* m_date;
    QLineEdit* m_title;
    QPlainTextEdit* m_content;
    QLineEdit* m_homework;
    QDateEdit* m_due;
    QPushButton* m_save;
    MessageBand* m_message;
    Card* m_recentCard;
    DataTable* m_recent;
};
