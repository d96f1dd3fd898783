#pragma once

#include <QWidget>

class ChoicePicker;
class MessageBand;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;
class ReportCardModel;
class ViewHeader;

// "/bulletins": a pupil's term report card, shown and printed.
class ReportCardView final : public QWidget
{
    Q_OBJECT
public:
    // Takes ownership of the model (already loaded).
    explicit ReportCardView(ReportCardModel* model, QWidget* parent = nullptr);
    ViewHeader* header() const { return m_header; }
    QFrame* document() const { return m_document; }

private:
    void showPupils();
    void showDocument();

    ReportCardModel* m_model;
    ViewHeader* m_header;
    QComboBox* m_classes;
    QComboBox* m_pupils;
    QComboBox* m_terms;
    QPushButton* m_print;
    MessageBand* m_message;
    QLabel* m_placeholder;
    QFrame* m_document = nullptr;
    QVBoxLayout* m_documentSlot;
};
