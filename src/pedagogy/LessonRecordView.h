/*
 * Declares the lesson-record page. It keeps references to the database and sync services it is
 * given, so both must outlive it. submit publishes the form and showRecent refreshes the table of
 * recent lessons.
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
class SyncService;

// "/cahier-texte": the lesson given and the homework set, recorded offline.
class LessonRecordView final : public Page
{
    Q_OBJECT
public:
    LessonRecordView(DbService& db, SyncService& sync, QWidget* parent = nullptr);

private:
    void submit();
    void showRecent();

    DbService& m_db;
    SyncService& m_sync;
    QComboBox* m_classes;
    QComboBox* m_subjects;
    QDateEdit* m_date;
    QLineEdit* m_title;
    QPlainTextEdit* m_content;
    QLineEdit* m_homework;
    QDateEdit* m_due;
    QPushButton* m_save;
    Card* m_recentCard;
    DataTable* m_recent;
};
