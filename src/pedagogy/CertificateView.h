#pragma once

#include <QWidget>

class CertificateModel;
class MessageBand;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class ViewHeader;

// "/certificats": a certificate of school attendance for a pupil, shown and printed. Nothing is stored.
class CertificateView final : public QWidget
{
    Q_OBJECT
public:
    // Takes ownership of the model (already loaded).
    explicit CertificateView(CertificateModel* model, QWidget* parent = nullptr);
    ViewHeader* header() const { return m_header; }
    QFrame* document() const { return m_document; }

private:
    void showPupils();
    void showDocument();

    CertificateModel* m_model;
    ViewHeader* m_header;
    QComboBox* m_classes;
    QComboBox* m_pupils;
    QDateEdit* m_date;
    QLineEdit* m_purpose;
    QPushButton* m_print;
    MessageBand* m_message;
    QLabel* m_placeholder;
    QFrame* m_document = nullptr;
    QVBoxLayout* m_documentSlot;
};
