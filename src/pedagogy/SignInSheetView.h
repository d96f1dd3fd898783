#pragma once

#include "ui/Page.h"

class PupilSelection;
class QComboBox;
class QDateEdit;
class QFrame;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// "/emargement": a sign-in sheet for a class, shown and printed. Nothing is stored.
class SignInSheetView final : public Page
{
    Q_OBJECT
public:
    // Takes ownership of the selection (already loaded).
    explicit SignInSheetView(PupilSelection* selection, QWidget* parent = nullptr);
    QFrame* document() const { return m_document; }

private:
    void showSheet();

    PupilSelection* m_selection;
    QComboBox* m_classes;
    QLineEdit* m_title;
    QDateEdit* m_date;
    QPushButton* m_print;
    QFrame* m_document = nullptr;
    QVBoxLayout* m_documentSlot;
};
