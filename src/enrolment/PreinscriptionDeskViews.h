/*
 * Declares the pages of the educator's back-to-school desk: a list of files, a form for a new file
 * and the page of one file, each a Page built around a model pointer passed to its constructor.
 * The list and file pages also take the Connectivity service and keep a MessageBand for the
 * offline state. Each page keeps pointers to its own child widgets and has a private show(). Two
 * free helpers turn a photo's bytes into an image and ask the user for a file.
 */
#pragma once

#include "enrolment/PreinscriptionDesk.h"
#include "ui/Page.h"

#include <QImage>

class Connectivity;
class MessageBand;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace PreinscriptionDesk {
// The photo's bytes as an image, decoded under a size ceiling; garbage gives a null image.
QImage decodePhoto(const QByteArray& bytes);
// Asks for an image or PDF through the platform's dialogs (tests answer them).
QString chooseFile(QWidget* parent, bool imageOnly);
} // namespace PreinscriptionDesk

// "/educateur/rentree"
class DeskListView final : public Page
{
    Q_OBJECT
public:
    DeskListView(DeskFileList* model, Connectivity& connectivity, QWidget* parent = nullptr);

private:
    void show();

    DeskFileList* m_model;
    Connectivity& m_connectivity;
    MessageBand* m_offline;
    QLabel* m_loading;
    QLabel* m_empty;
    QWidget* m_rows = nullptr;
};

// "/educateur/rentree/nouveau"
class NewDeskFileView final : public Page
{
    Q_OBJECT
public:
    NewDeskFileView(NewDeskFile* model, QWidget* parent = nullptr);

private:
    void show();
    void buildDocuments();

    NewDeskFile* m_model;
    QLabel* m_loading;
    QWidget* m_form;
    QPushButton* m_photo;
    QLabel* m_preview;
    // Text fields are held in a hash keyed by a field name instead of one member each, so code can
    // reach a field by its key.
    QHash<QString, QLineEdit*> m_edits;
    QComboBox* m_sexe;
    QComboBox* m_level;
    QComboBox* m_status;
    QWidget* m_matriculeRow;
    QFormLayout* m_pupilForm;
    QComboBox* m_category;
    QLabel* m_documentsHeading;
    QWidget* m_documents = nullptr;
    QVBoxLayout* m_documentsSlot;
    QString m_builtCategory;
    // Both counts start at -1, which no real item count can equal.
    int m_builtLevels = -1;
    int m_builtCategories = -1;
    QPushButton* m_create;
};

// "/educateur/rentree/:id"
class DeskFileView final : public Page
{
    Q_OBJECT
public:
    DeskFileView(DeskFile* model, Connectivity& connectivity, QWidget* parent = nullptr);

private:
    void show();
    void fillFields();
    QWidget* categoryBox(QWidget* parent);
    QWidget* classBox(QWidget* parent);

    DeskFile* m_model;
    Connectivity& m_connectivity;
    QLabel* m_loading;
    QWidget* m_content;
    QLabel* m_photo;
    QByteArray m_shownPhoto;
    QLabel* m_name;
    QLabel* m_level;
    QLabel* m_amount;
    MessageBand* m_offline;
    QHash<QString, QLineEdit*> m_edits;
    QComboBox* m_sexe;
    QComboBox* m_status;
    QComboBox* m_link;
    QCheckBox* m_redoublant;
    QPushButton* m_saveIdentity;
    QLabel* m_identityResult;
    QPushButton* m_saveCompletion;
    QLabel* m_completionResult;
    QVBoxLayout* m_dynamicSlot;
    QWidget* m_dynamic = nullptr;
    bool m_changeOpen = false;
    // Starts at -1, below any valid index or id.
    int m_chosenClass = -1;
};
