/*
 * Declares the page with a searchable pupil list beside a stacked right-hand panel for the
 * selected pupil's file. The panel shows name, class and phone labels, a card, a message box with
 * a spinner, and a grid of tiles. The page keeps separate online and offline parts, fed by the
 * connectivity state. It works through two models, one for the list and one for the selected file.
 */
#pragma once

#include "ui/Page.h"

class Connectivity;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class Spinner;
class StudentFileModel;
class StudentListModel;

// "/dossiers": the searchable pupil list on the left, the selected pupil's file on the right.
class StudentFilesView final : public Page
{
    Q_OBJECT
public:
    // Takes both models as its children.
    StudentFilesView(StudentListModel* list, StudentFileModel* file, Connectivity& connectivity,
                     QWidget* parent = nullptr);

    // The view owns both models, so the returned pointers stay valid only as long as the view
    // does.
    StudentListModel* listModel() const { return m_list; }
    StudentFileModel* fileModel() const { return m_file; }

private:
    void selectRow(const QModelIndex& index);
    void showFile();
    void showRelations();
    void showPaymentPart();
    void pay();
    void changeContact();

    StudentListModel* m_list;
    StudentFileModel* m_file;
    // Held by reference, so the Connectivity object must outlive this view.
    Connectivity& m_connectivity;
    QLineEdit* m_search;
    QListView* m_pupils;
    QStackedWidget* m_right;
    QLabel* m_name;
    QLabel* m_class;
    QLabel* m_phone;
    QLabel* m_cardName;
    QLabel* m_cardClass;
    QLabel* m_boxTitle;
    Spinner* m_spinner;
    QLabel* m_boxMessage;
    QLabel* m_centre;
    QWidget* m_tiles;
    QGridLayout* m_tileGrid;
    QWidget* m_onlinePart;
    QWidget* m_offlinePart;
};
