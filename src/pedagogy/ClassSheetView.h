/*
 * Declares the class sheet page: it holds the database by reference and the widgets that showClass
 * rewrites whenever the picked class changes.
 */
#pragma once

#include "ui/Page.h"

class Card;
class CounterTile;
class DataTable;
class DbService;
class QComboBox;
class QLabel;

// "/fiche-classe": one class's figures from the local tables.
class ClassSheetView final : public Page
{
    Q_OBJECT
public:
    explicit ClassSheetView(DbService& db, QWidget* parent = nullptr);

private:
    void showClass();

    DbService& m_db;
    QComboBox* m_classes;
    CounterTile* m_headCount;
    QLabel* m_headCountNote;
    CounterTile* m_average;
    CounterTile* m_absences;
    QLabel* m_fees;
    Card* m_listCard;
    DataTable* m_list;
};
