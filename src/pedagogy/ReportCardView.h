#pragma once

#include "ui/Page.h"

class ChoicePicker;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;
class ReportCardModel;

// "/bulletins": a pupil's term report card, shown and printed.
class ReportCardView final : public Page
{
    Q_OBJECT
public:
    // Takes ownership of the model (already loaded).
    explicit ReportCardView(ReportCardModel* model, QWidget* parent = nullptr);
    QFrame* document() const { return m_document; }

private:
    void showPupils();
    void showDocument();

    ReportCardModel* m_model;
    QComboBox* m_classes;
    QComboBox* m_pupils;
    QComboBox* m_terms;
    QPushButton* m_print;
    QLabel* m_placeholder;
    QFrame* m_document = nullptr;
    QVBoxLayout* m_documentSlot;
};
