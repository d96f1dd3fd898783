#pragma once

#include <QWidget>

class MessageBand;
class PupilSelection;
class QComboBox;
class QDateEdit;
class QFrame;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class ViewHeader;

// "/emargement": a sign-in sheet for a class, shown and printed. Nothing is stored.
class SignInSheetView final : public QWidget
{
    Q_OBJECT
public:
    // Takes ownership of the selection (already loaded).
    explicit SignInSheetView(PupilSelection* selection, QWidget* parent = nullptr);
    ViewHeader* header() const { return m_header; }
    QFrame* document() const { return m_document; }

private:
    void showSheet();

    PupilSelection* m_selection;
    ViewHeader* m_header;
    QComboBox* m_classes;
    QLineEdit* m_title;
    QDateEdit* m_date;
    QPushButton* m_print;
    MessageBand* m_message;
    QFrame* m_document = nullptr;
    QVBoxLayout* m_documentSlot;
};
