#pragma once

#include "schoollife/SchoolBoards.h"
#include "ui/Page.h"

#include <functional>

class DbService;
class QDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;
class RecordFormModel;
class RecordFormView;

// "/agenda" and "/annonces": the cards of the local base under the page's "new" button, which shows
// the record form in a dialog over the page (never a blocking exec(): tests drive it). "Annuler"
// only hides it, so what was typed is still there when it opens again. Object names: "newButton",
// "formDialog" (the record form inside it: "submitButton", field keys), "cancelButton", "cards",
// "emptyLabel"; each card "card" with "badge", "syncFlag", "title", "detail"….
class SchoolBoardView final : public Page
{
    Q_OBJECT
public:
    enum class Kind { Calendar, Notices };

    // Takes the form's model as its child.
    SchoolBoardView(Kind kind, DbService& db, RecordFormModel* form, QWidget* parent = nullptr);

    QDialog* dialog() const { return m_dialog; }
    RecordFormView* form() const { return m_form; }
    void openDialog();
    void reload();

private:
    QWidget* eventCard(const SchoolBoards::EventCard& card);
    QWidget* noticeCard(const SchoolBoards::NoticeCard& card);

    Kind m_kind;
    DbService& m_db;
    QDialog* m_dialog;
    RecordFormView* m_form;
    QWidget* m_cards;
    QVBoxLayout* m_cardsLayout;
    QWidget* m_empty;
};
