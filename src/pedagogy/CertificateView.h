#pragma once

#include "ui/Page.h"

class CertificateModel;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// "/certificats": a certificate of school attendance for a pupil, shown and printed. Nothing is stored.
class CertificateView final : public Page
{
    Q_OBJECT
public:
    // Takes ownership of the model (already loaded).
    explicit CertificateView(CertificateModel* model, QWidget* parent = nullptr);
    QFrame* document() const { return m_document; }

private:
    void showPupils();
    void showDocument();

    CertificateModel* m_model;
    QComboBox* m_classes;
    QComboBox* m_pupils;
    QDateEdit* m_date;
    QLineEdit* m_purpose;
    QPushButton* m_print;
    QLabel* m_placeholder;
    QFrame* m_document = nullptr;
    QVBoxLayout* m_documentSlot;
};
