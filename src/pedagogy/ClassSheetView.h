#pragma once

#include <QWidget>

class Card;
class CounterTile;
class DataTable;
class DbService;
class MessageBand;
class QComboBox;
class QLabel;
class ViewHeader;

// "/fiche-classe": one class's figures from the local tables.
class ClassSheetView final : public QWidget
{
    Q_OBJECT
public:
    explicit ClassSheetView(DbService& db, QWidget* parent = nullptr);
    ViewHeader* header() const { return m_header; }

private:
    void showClass();

    DbService& m_db;
    ViewHeader* m_header;
    QComboBox* m_classes;
    MessageBand* m_message;
    CounterTile* m_headCount;
    QLabel* m_headCountNote;
    CounterTile* m_average;
    CounterTile* m_absences;
    QLabel* m_fees;
    Card* m_listCard;
    DataTable* m_list;
};
