/*
 * Builds the three desk pages (the file list, the new-file form and a single file) as views over
 * their models, plus free helpers for photo decoding, file picking and common widgets. Each view
 * reparents its model to itself, connects the model's changed signal to its own show(), calls
 * show() once to paint the initial state and only then starts the model's load. Edits push every
 * keystroke or combo change into the model through setField. show() then rebuilds the derived
 * parts (list rows, document lists, category and class boxes) from model state. Each rebuild drops
 * the old container with deleteLater and inserts a new one. Leaving a page always goes through
 * navigate() with paths from the desk's path helpers.
 */
#include "enrolment/PreinscriptionDeskViews.h"

#include "host/platform/Dialogs.h"
#include "sync/Connectivity.h"
#include "ui/Badge.h"
#include "ui/Card.h"
#include "ui/MessageBand.h"
#include "ui/Theme.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

using namespace PreinscriptionDesk;

namespace PreinscriptionDesk {

// Returns a null image for empty input, for a header whose size cannot be read, or for a picture
// over the pixel limit; otherwise returns whatever the reader decodes.
QImage decodePhoto(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    // The reader pulls from this in-memory buffer. The buffer is local to this function, so it
    // lives until read() has finished.
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A forged header may announce a huge picture: refuse it before anything is allocated.
    const QSize size = reader.size();
    // The width is widened to qint64 before multiplying so huge sizes cannot overflow int.
    // Example: 4096×4096 = 16,777,216 pixels is accepted, while 5000×4000 = 20,000,000 is refused.
    // A format that cannot report its size gives an invalid QSize and is refused too.
    if (!size.isValid() || qint64(size.width()) * size.height() > 4096LL * 4096LL)
        return {};
    return reader.read();
}

// imageOnly chooses both the title and the filter; the pupil photo takes images only, while
// document pickers also allow PDF. Every caller treats an empty result as nothing chosen.
QString chooseFile(QWidget* parent, bool imageOnly)
{
    return Dialogs::instance().openFile(
        parent, imageOnly ? QStringLiteral("Photo de l'élève") : QStringLiteral("Photo ou scan du document"),
        imageOnly ? QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp)")
                  : QStringLiteral("Images ou PDF (*.png *.jpg *.jpeg *.gif *.webp *.pdf)"));
}

} // namespace PreinscriptionDesk

namespace {

// The accessible name is the visible text. kind defaults to "secondary"; passing nullptr sets no
// kind property at all, which the primary actions on these pages use.
QPushButton* button(const QString& text, QWidget* parent, const QString& name, const char* kind = "secondary")
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAccessibleName(text);
    if (kind)
        b->setProperty("kind", kind);
    return b;
}

// Each entry's value is stored as item data and its label as item text; the views read the value
// back with currentData().
QComboBox* choice(QWidget* parent, const QString& name, const QString& accessible, const QList<DeskChoice>& entries)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setAccessibleName(accessible);
    for (const DeskChoice& entry : entries)
        combo->addItem(entry.label, entry.value);
    return combo;
}

// withPlaceholder adds a first entry with a null value. The new-file form uses it so nothing is
// chosen yet. The file page omits it so a stored value maps straight onto a real option.
QList<DeskChoice> sexes(bool withPlaceholder)
{
    QList<DeskChoice> list;
    if (withPlaceholder)
        list.append({QString(), QStringLiteral("Sélectionner...")});
    list.append({QStringLiteral("M"), QStringLiteral("Masculin")});
    list.append({QStringLiteral("F"), QStringLiteral("Féminin")});
    return list;
}

// Same placeholder rule as sexes(): a null-valued first entry only when asked for.
QList<DeskChoice> statuses(bool withPlaceholder)
{
    QList<DeskChoice> list;
    if (withPlaceholder)
        list.append({QString(), QStringLiteral("Sélectionner...")});
    list.append({QStringLiteral("NAFF"), QStringLiteral("NAFF — non affecté DESPS")});
    list.append({QStringLiteral("AFF"), QStringLiteral("AFF — déjà affecté DESPS")});
    return list;
}

// An unknown value falls back to index 0. Example: an empty sexe on the file page, whose combo has
// no placeholder, makes findData return -1, so the combo shows "Masculin".
void selectValue(QComboBox* combo, const QString& value)
{
    const int index = combo->findData(value);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

QLineEdit* edit(QWidget* parent, const QString& name, const QString& accessible)
{
    auto* line = new QLineEdit(parent);
    line->setObjectName(name);
    line->setAccessibleName(accessible);
    return line;
}

// The text carries the check mark when on; it is also reused in the toggle's accessible name.
QString toggleText(bool on)
{
    return on ? QStringLiteral("✓ Conforme, dossier reçu") : QStringLiteral("Conforme, dossier reçu");
}

} // namespace

// ---- the list ----

DeskListView::DeskListView(DeskFileList* model, Connectivity& connectivity, QWidget* parent)
    : Page(QStringLiteral("Préinscription"), QStringLiteral("Vérifier les pièces et proposer une classe"), parent),
      m_model(model), m_connectivity(connectivity)
{
    // Reparenting ties the model's lifetime to the view.
    m_model->setParent(this);
    setObjectName(QStringLiteral("deskListView"));
    messages()->setObjectName(QStringLiteral("deskListError"));
    auto* create = button(QStringLiteral("Créer un dossier"), this, QStringLiteral("deskCreate"), nullptr);
    create->setProperty("path", newPath());
    // Opens the new-file page; the button has no kind, marking it as the primary action.
    connect(create, &QPushButton::clicked, this, [this] { navigate(newPath()); });
    body()->addWidget(create, 0, Qt::AlignLeft);
    m_offline = new MessageBand(this);
    m_offline->setObjectName(QStringLiteral("deskOffline"));
    body()->addWidget(m_offline);
    m_loading = Page::secondaryLabel(loadingText(), this, QStringLiteral("deskLoading"));
    body()->addWidget(m_loading);
    m_empty = Page::secondaryLabel(DeskFileList::emptyText(), this, QStringLiteral("deskEmpty"));
    body()->addWidget(m_empty);
    // The stretch must stay last: show() inserts the rows just before it.
    body()->addStretch(1);
    // Both a model change and a connectivity change redraw the whole page state.
    connect(m_model, &DeskFileList::changed, this, &DeskListView::show);
    connect(&m_connectivity, &Connectivity::onlineChanged, this, &DeskListView::show);
    // show() runs before load() so the page is painted, offline band included, before any answer
    // arrives.
    show();
    m_model->load();
}

// Recomputes the whole page from the model's state and the connectivity: offline band, loading
// label, error band, empty label, and finally a fresh set of row buttons.
void DeskListView::show()
{
    if (m_connectivity.isOnline())
        m_offline->clearMessage();
    else
        m_offline->showMessage(offlineNotice(), Theme::Tone::Caution);
    m_offline->setVisible(!m_connectivity.isOnline());
    const auto state = m_model->state();
    m_loading->setVisible(state == DeskFileList::State::Loading);
    // The error band is shown only in the Failed state; any other state clears a previous error.
    if (state == DeskFileList::State::Failed)
        messages()->showMessage(m_model->error(), Theme::Tone::Caution);
    else
        messages()->clearMessage();
    // The empty text appears only once loading succeeded with zero rows, not while loading or
    // after a failure.
    m_empty->setVisible(state == DeskFileList::State::Ready && m_model->rows().isEmpty());
    // The old rows are hidden at once but deleted later. The deletion waits until control returns
    // to the event loop, so no widget is destroyed while one of its own signals is being handled.
    if (m_rows) {
        m_rows->hide();
        m_rows->deleteLater();
        m_rows = nullptr;
    }
    // Rows are built only in the Ready state with at least one row; every other case leaves no row
    // container.
    if (state != DeskFileList::State::Ready || m_model->rows().isEmpty())
        return;
    m_rows = new QWidget(this);
    m_rows->setObjectName(QStringLiteral("deskRows"));
    auto* rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    // Each row is one flat button holding a title and a detail label, so the whole row is a single
    // click target.
    for (const ListRow& row : m_model->rows()) {
        auto* frame = new QPushButton(m_rows);
        frame->setProperty("kind", "secondary");
        frame->setProperty("deskRow", true);
        frame->setProperty("path", row.link);
        frame->setAccessibleName(row.name);
        frame->setMinimumHeight(56);
        // A row with an empty link is shown but cannot be clicked.
        frame->setEnabled(!row.link.isEmpty());
        // The link is captured by value so each button keeps its own target after the loop moves
        // on.
        connect(frame, &QPushButton::clicked, this, [this, link = row.link] { navigate(link); });
        auto* line = new QVBoxLayout(frame);
        line->setContentsMargins(14, 8, 14, 8);
        auto* name = new QLabel(row.name, frame);
        name->setObjectName(QStringLiteral("rowTitle"));
        name->setStyleSheet(QStringLiteral("font-weight: 700; background: transparent;"));
        line->addWidget(name);
        line->addWidget(Page::secondaryLabel(row.detail, frame, QStringLiteral("rowSubtitle")));
        // The labels let mouse events through, so clicking on the text still presses the row
        // button underneath.
        for (QLabel* label : frame->findChildren<QLabel*>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        rows->addWidget(frame);
    }
    // Inserting at count() - 1 puts the rows just above the trailing stretch added in the
    // constructor. The rows sit under the labels while the free space stays at the bottom.
    body()->insertWidget(body()->count() - 1, m_rows);
}

// ---- the new file ----

NewDeskFileView::NewDeskFileView(NewDeskFile* model, QWidget* parent)
    : Page(QStringLiteral("Nouveau dossier"), QStringLiteral("Famille présente au guichet"), parent), m_model(model)
{
    // The model now belongs to this view and is destroyed with it.
    m_model->setParent(this);
    setObjectName(QStringLiteral("newDeskFileView"));
    messages()->setObjectName(QStringLiteral("newDeskNotice"));
    m_loading = Page::secondaryLabel(loadingText(), this, QStringLiteral("newDeskLoading"));
    body()->addWidget(m_loading);
    m_form = new QWidget(this);
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(12);

    auto* pupil = new Card(QStringLiteral("Élève"), m_form);
    auto* pupilForm = new QFormLayout;
    // The form layout is kept so show() can hide or reveal the matricule row later.
    m_pupilForm = pupilForm;
    auto* photoRow = new QHBoxLayout;
    m_photo = button(QStringLiteral("Photo de l'élève"), pupil, QStringLiteral("newDeskPhoto"));
    m_preview = new QLabel(pupil);
    m_preview->setObjectName(QStringLiteral("newDeskPreview"));
    m_preview->setFixedSize(72, 72);
    m_preview->setScaledContents(true);
    photoRow->addWidget(m_photo);
    photoRow->addWidget(m_preview);
    photoRow->addStretch(1);
    pupilForm->addRow(QStringLiteral("Photo de l'élève"), photoRow);
    // Creates an edit named "newDesk_" plus the model field name and records it in m_edits. Every
    // text change writes to that same field in the model, and Enter in any of these edits calls
    // create().
    auto addEdit = [this](QFormLayout* layout, QWidget* parent, const QString& name, const QString& label) {
        QLineEdit* line = edit(parent, QStringLiteral("newDesk_") + name, label);
        m_edits.insert(name, line);
        layout->addRow(label, line);
        connect(line, &QLineEdit::textChanged, this,
                [this, name](const QString& text) { m_model->setField(name, text); });
        connect(line, &QLineEdit::returnPressed, this, [this] { m_model->create(); });
        return line;
    };
    addEdit(pupilForm, pupil, QStringLiteral("nom"), QStringLiteral("Nom *"));
    addEdit(pupilForm, pupil, QStringLiteral("prenom"), QStringLiteral("Prénom(s) *"));
    m_sexe = choice(pupil, QStringLiteral("newDesk_sexe"), QStringLiteral("Sexe *"), sexes(true));
    pupilForm->addRow(QStringLiteral("Sexe *"), m_sexe);
    // The level combo starts empty; show() fills it once the model has loaded its levels.
    m_level = choice(pupil, QStringLiteral("newDesk_niveau"), QStringLiteral("Niveau demandé *"), {});
    pupilForm->addRow(QStringLiteral("Niveau demandé *"), m_level);
    m_status = choice(pupil, QStringLiteral("newDesk_statut"), QStringLiteral("Statut élève *"), statuses(true));
    pupilForm->addRow(QStringLiteral("Statut élève *"), m_status);
    QLineEdit* matricule =
        addEdit(pupilForm, pupil, QStringLiteral("matricule_desps"), QStringLiteral("Matricule DESPS *"));
    // The matricule edit doubles as the key for setRowVisible, which hides its whole form row,
    // label included.
    m_matriculeRow = matricule;
    pupil->body()->addLayout(pupilForm);
    form->addWidget(pupil);

    auto* categoryCard = new Card(QStringLiteral("Catégorie du dossier"), m_form);
    // Categories are also filled in by show() after loadChoices() has answered.
    m_category = choice(categoryCard, QStringLiteral("newDesk_categorie"), QStringLiteral("Catégorie du dossier"), {});
    categoryCard->body()->addWidget(m_category);
    m_documentsHeading = new QLabel(categoryCard);
    m_documentsHeading->setObjectName(QStringLiteral("newDeskDocumentsHeading"));
    m_documentsHeading->setStyleSheet(QStringLiteral("font-weight: 700;"));
    categoryCard->body()->addWidget(m_documentsHeading);
    // buildDocuments() places the checklist for the chosen category into this slot on every
    // redraw.
    m_documentsSlot = new QVBoxLayout;
    categoryCard->body()->addLayout(m_documentsSlot);
    form->addWidget(categoryCard);

    auto* parentCard = new Card(QStringLiteral("Parent / tuteur"), m_form);
    auto* parentForm = new QFormLayout;
    addEdit(parentForm, parentCard, QStringLiteral("nom_parent"), QStringLiteral("Nom du parent *"));
    addEdit(parentForm, parentCard, QStringLiteral("telephone_parent"), QStringLiteral("Téléphone *"));
    parentCard->body()->addLayout(parentForm);
    form->addWidget(parentCard);

    auto* actions = new QHBoxLayout;
    auto* cancel = button(QStringLiteral("Annuler"), m_form, QStringLiteral("newDeskCancel"));
    // The primary button is the dialog default and has no kind property.
    m_create = button(QStringLiteral("Créer le dossier"), m_form, QStringLiteral("newDeskCreate"), nullptr);
    m_create->setDefault(true);
    actions->addWidget(cancel);
    actions->addWidget(m_create);
    actions->addStretch(1);
    form->addLayout(actions);
    body()->addWidget(m_form);
    body()->addStretch(1);

    // Each combo writes its current item data to the model. The placeholder writes an empty value,
    // which clears the field.
    connect(m_sexe, &QComboBox::currentIndexChanged, this,
            [this] { m_model->setField(QStringLiteral("sexe"), m_sexe->currentData().toString()); });
    connect(m_level, &QComboBox::currentIndexChanged, this,
            [this] { m_model->setField(QStringLiteral("niveau_id"), m_level->currentData().toString()); });
    connect(m_status, &QComboBox::currentIndexChanged, this,
            [this] { m_model->setField(QStringLiteral("statut_eleve"), m_status->currentData().toString()); });
    // The category goes through setCategory rather than setField, because it drives which
    // documents buildDocuments() lists.
    connect(m_category, &QComboBox::currentIndexChanged, this,
            [this] { m_model->setCategory(m_category->currentData().toString()); });
    // The photo picker allows images only; a cancelled dialog leaves the model untouched.
    connect(m_photo, &QPushButton::clicked, this, [this] {
        const QString path = chooseFile(this, true);
        if (!path.isEmpty())
            m_model->setPhoto(path);
    });
    connect(cancel, &QPushButton::clicked, this, [this] { navigate(listPath()); });
    connect(m_create, &QPushButton::clicked, this, [this] { m_model->create(); });
    connect(m_model, &NewDeskFile::changed, this, &NewDeskFileView::show);
    // On success the model hands back the new file's id, and the page moves straight to that file.
    connect(m_model, &NewDeskFile::created, this, [this](const QString& id) { navigate(filePath(id)); });
    show();
    // Choices are requested after the first show(), so the loading label is already up while they
    // arrive.
    m_model->loadChoices();
}

void NewDeskFileView::show()
{
    // The loading label and the form swap places: the form is only shown once choices are loaded.
    m_loading->setVisible(m_model->isLoadingChoices());
    m_form->setVisible(!m_model->isLoadingChoices());
    if (m_model->notice().isEmpty())
        messages()->clearMessage();
    else
        messages()->showMessage(m_model->notice(), Theme::Tone::Caution);
    // The level combo is rebuilt only when the level count differs from the last build, so later
    // redraws keep the user's selection. Example: 0 levels before loading, 6 after, so one rebuild
    // happens; further show() calls with 6 levels leave it alone.
    if (m_builtLevels != m_model->levels().size()) {
        // Blocking signals keeps clear() and addItem() from firing currentIndexChanged, which
        // would otherwise write into niveau_id during the rebuild.
        const QSignalBlocker block(m_level);
        m_level->clear();
        m_level->addItem(QStringLiteral("Sélectionner..."), QString());
        for (const DeskChoice& level : m_model->levels())
            m_level->addItem(level.label, level.value);
        m_builtLevels = int(m_model->levels().size());
    }
    // Same count-based rebuild as the levels, with the category placeholder carrying a null code.
    if (m_builtCategories != m_model->categories().size()) {
        const QSignalBlocker block(m_category);
        m_category->clear();
        m_category->addItem(QStringLiteral("Choisir la catégorie..."), QString());
        for (const DeskCategory& category : m_model->categories())
            m_category->addItem(category.label, category.code);
        m_builtCategories = int(m_model->categories().size());
    }
    // The matricule row is visible only while the status field is exactly "AFF"; "NAFF" and the
    // placeholder hide it.
    const bool affected = m_model->field(QStringLiteral("statut_eleve")) == QLatin1String("AFF");
    m_pupilForm->setRowVisible(m_matriculeRow, affected);
    // The preview is decoded on every redraw while a photo is held. Bytes that fail to decode
    // yield a null image, hence a null pixmap.
    if (m_model->hasPhoto())
        m_preview->setPixmap(QPixmap::fromImage(decodePhoto(m_model->photoBytes())));
    m_create->setText(m_model->createButtonText());
    // The model decides both the button text and whether creation is allowed yet.
    m_create->setEnabled(m_model->canCreate());
    buildDocuments();
}

// Rebuilds the checklist for the chosen category from scratch: a label per document, a check
// toggle and a file button. With no category, the heading is hidden and no list remains.
void NewDeskFileView::buildDocuments()
{
    const DeskCategory* category = m_model->chosenCategory();
    m_documentsHeading->setVisible(category != nullptr);
    if (category)
        m_documentsHeading->setText(QStringLiteral("Documents à vérifier — ") + category->label);
    // The previous list is hidden and deleted later, because this runs from show(), which can be
    // reached from a click on one of its own toggles.
    if (m_documents) {
        m_documents->hide();
        m_documents->deleteLater();
        m_documents = nullptr;
    }
    if (!category)
        return;
    m_documents = new QWidget(this);
    m_documents->setObjectName(QStringLiteral("newDeskDocuments"));
    auto* rows = new QVBoxLayout(m_documents);
    rows->setContentsMargins(0, 0, 0, 0);
    for (const DeskChoice& document : category->documents) {
        auto* line = new QHBoxLayout;
        auto* name = new QLabel(document.label, m_documents);
        name->setObjectName(QStringLiteral("documentLabel"));
        line->addWidget(name, 1);
        // The toggle's checked state and text come from the model. A click only asks the model to
        // flip the value, and the next redraw shows the result.
        const bool on = m_model->isDocumentOn(document.value);
        auto* toggle = button(toggleText(on), m_documents, QStringLiteral("documentToggle"));
        toggle->setProperty("code", document.value);
        toggle->setCheckable(true);
        toggle->setChecked(on);
        toggle->setAccessibleName(document.label + QStringLiteral(" : ") + toggleText(on));
        connect(toggle, &QPushButton::clicked, this, [this, code = document.value] { m_model->toggleDocument(code); });
        line->addWidget(toggle);
        // The file button's text reflects whether a file was already chosen for this document.
        const QString fileText = m_model->hasDocumentFile(document.value) ? QStringLiteral("Fichier joint — reprendre")
                                                                          : QStringLiteral("+ Photo/scan");
        auto* file = button(fileText, m_documents, QStringLiteral("documentFile"));
        file->setProperty("code", document.value);
        file->setAccessibleName(document.label + QStringLiteral(" : ") + fileText);
        // Document pickers allow PDF as well. On this form the path is only handed to
        // chooseDocumentFile, keyed by the document code.
        connect(file, &QPushButton::clicked, this, [this, code = document.value] {
            const QString path = chooseFile(this, false);
            if (!path.isEmpty())
                m_model->chooseDocumentFile(code, path);
        });
        line->addWidget(file);
        rows->addLayout(line);
    }
    m_documentsSlot->addWidget(m_documents);
}

// ---- one file ----

DeskFileView::DeskFileView(DeskFile* model, Connectivity& connectivity, QWidget* parent)
    : Page(QStringLiteral("Préinscription"), QString(), parent), m_model(model), m_connectivity(connectivity)
{
    // The model becomes a child of the view.
    m_model->setParent(this);
    setObjectName(QStringLiteral("deskFileView"));
    messages()->setObjectName(QStringLiteral("deskFileError"));
    // The back link returns to the file list.
    setBackLink(QStringLiteral("← Dossiers de préinscription"), listPath());
    m_loading = Page::secondaryLabel(loadingText(), this, QStringLiteral("deskFileLoading"));
    body()->addWidget(m_loading);
    m_content = new QWidget(this);
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* top = new QHBoxLayout;
    m_photo = new QLabel(m_content);
    m_photo->setObjectName(QStringLiteral("deskFilePhoto"));
    m_photo->setFixedSize(96, 96);
    m_photo->setScaledContents(true);
    top->addWidget(m_photo, 0, Qt::AlignTop);
    auto* who = new QVBoxLayout;
    m_name = new QLabel(m_content);
    m_name->setObjectName(QStringLiteral("deskFileName"));
    m_name->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 800;"));
    m_level = Page::secondaryLabel(QString(), m_content, QStringLiteral("deskFileLevel"));
    auto* amountRow = new QHBoxLayout;
    amountRow->addWidget(new QLabel(QStringLiteral("Montant dû"), m_content));
    m_amount = new QLabel(m_content);
    m_amount->setObjectName(QStringLiteral("deskFileAmount"));
    // The amount uses the theme's monospace font.
    m_amount->setFont(Theme::monoFont(10, QFont::DemiBold));
    amountRow->addWidget(m_amount);
    amountRow->addStretch(1);
    who->addWidget(m_name);
    who->addWidget(m_level);
    who->addLayout(amountRow);
    top->addLayout(who, 1);
    layout->addLayout(top);

    // The offline band lives inside the content widget, so it stays hidden as long as no file data
    // is shown.
    m_offline = new MessageBand(m_content);
    m_offline->setObjectName(QStringLiteral("deskFileOffline"));
    layout->addWidget(m_offline);

    // Identity, folded at first.
    auto* identityCard = new Card(QString(), m_content);
    // A checkable button drives the identity box's visibility directly through toggled/setVisible,
    // with no model involvement.
    auto* fold = button(QStringLiteral("Modifier l'identité"), identityCard, QStringLiteral("identityFold"));
    fold->setCheckable(true);
    identityCard->body()->addWidget(fold, 0, Qt::AlignLeft);
    auto* identity = new QWidget(identityCard);
    identity->setObjectName(QStringLiteral("identityBox"));
    identity->setVisible(false);
    connect(fold, &QPushButton::toggled, identity, &QWidget::setVisible);
    auto* identityForm = new QFormLayout(identity);
    // Like the new-file helper, but the caller chooses what Enter does: identity fields save the
    // identity, and completion fields save the completion data.
    auto addEdit = [this](QFormLayout* form, QWidget* parent, const QString& name, const QString& label,
                          std::function<void()> submit) {
        QLineEdit* line = edit(parent, QStringLiteral("deskFile_") + name, label);
        m_edits.insert(name, line);
        form->addRow(label, line);
        connect(line, &QLineEdit::textChanged, this,
                [this, name](const QString& text) { m_model->setField(name, text); });
        connect(line, &QLineEdit::returnPressed, this, submit);
        return line;
    };
    // The same save action serves both Enter in the identity fields and the identity button.
    auto saveIdentity = [this] { m_model->saveIdentity(); };
    addEdit(identityForm, identity, QStringLiteral("nom"), QStringLiteral("Nom *"), saveIdentity);
    addEdit(identityForm, identity, QStringLiteral("prenom"), QStringLiteral("Prénom(s) *"), saveIdentity);
    m_sexe = choice(identity, QStringLiteral("deskFile_sexe"), QStringLiteral("Sexe *"), sexes(false));
    identityForm->addRow(QStringLiteral("Sexe *"), m_sexe);
    addEdit(identityForm, identity, QStringLiteral("date_naissance"), QStringLiteral("Date de naissance"),
            saveIdentity);
    addEdit(identityForm, identity, QStringLiteral("lieu_naissance"), QStringLiteral("Lieu de naissance"),
            saveIdentity);
    m_status = choice(identity, QStringLiteral("deskFile_statut"), QStringLiteral("Statut élève *"), statuses(false));
    identityForm->addRow(QStringLiteral("Statut élève *"), m_status);
    addEdit(identityForm, identity, QStringLiteral("matricule_desps"), QStringLiteral("Matricule DESPS"), saveIdentity);
    addEdit(identityForm, identity, QStringLiteral("ecole_precedente"), QStringLiteral("École précédente"),
            saveIdentity);
    addEdit(identityForm, identity, QStringLiteral("classe_precedente"), QStringLiteral("Classe précédente"),
            saveIdentity);
    m_redoublant = new QCheckBox(QStringLiteral("Élève redoublant"), identity);
    m_redoublant->setObjectName(QStringLiteral("deskFile_redoublant"));
    m_redoublant->setAccessibleName(QStringLiteral("Élève redoublant"));
    identityForm->addRow(m_redoublant);
    addEdit(identityForm, identity, QStringLiteral("nom_parent"), QStringLiteral("Nom du parent / tuteur *"),
            saveIdentity);
    addEdit(identityForm, identity, QStringLiteral("telephone_parent"), QStringLiteral("Téléphone parent *"),
            saveIdentity);
    m_saveIdentity =
        button(QStringLiteral("Enregistrer l'identité"), identity, QStringLiteral("saveIdentity"), nullptr);
    m_identityResult = Page::secondaryLabel(QString(), identity, QStringLiteral("identityResult"));
    identityForm->addRow(m_saveIdentity);
    identityForm->addRow(m_identityResult);
    identityCard->body()->addWidget(identity);
    layout->addWidget(identityCard);

    // show() puts the category and class boxes in this slot, between the identity card and the
    // completion card.
    m_dynamicSlot = new QVBoxLayout;
    layout->addLayout(m_dynamicSlot);

    auto* completion = new Card(QStringLiteral("Compléter les informations"), m_content);
    completion->body()->addWidget(
        Page::secondaryLabel(QStringLiteral("Facultatif — n'empêche pas le passage à la caisse."), completion));
    auto* completionForm = new QFormLayout;
    auto saveCompletion = [this] { m_model->saveCompletion(); };
    completionForm->addRow(new QLabel(QStringLiteral("Élève"), completion));
    addEdit(completionForm, completion, QStringLiteral("nationalite"), QStringLiteral("Nationalité"), saveCompletion);
    addEdit(completionForm, completion, QStringLiteral("adresse_eleve"), QStringLiteral("Adresse"), saveCompletion);
    addEdit(completionForm, completion, QStringLiteral("telephone_eleve"), QStringLiteral("Téléphone"), saveCompletion);
    addEdit(completionForm, completion, QStringLiteral("email_eleve"), QStringLiteral("Email"), saveCompletion);
    completionForm->addRow(new QLabel(QStringLiteral("Parent / tuteur"), completion));
    m_link = choice(completion, QStringLiteral("deskFile_lien_parente"), QStringLiteral("Lien de parenté"),
                    {{QString(), QStringLiteral("Sélectionner...")},
                     {QStringLiteral("pere"), QStringLiteral("Père")},
                     {QStringLiteral("mere"), QStringLiteral("Mère")},
                     {QStringLiteral("tuteur"), QStringLiteral("Tuteur")},
                     {QStringLiteral("autre"), QStringLiteral("Autre")}});
    completionForm->addRow(QStringLiteral("Lien de parenté"), m_link);
    // Two fields share the visible label "Email", so their accessible names are set apart: the
    // pupil's here and the parent's on the next line.
    m_edits.value(QStringLiteral("email_eleve"))->setAccessibleName(QStringLiteral("Email de l'élève"));
    addEdit(completionForm, completion, QStringLiteral("email_parent"), QStringLiteral("Email"), saveCompletion)
        ->setAccessibleName(QStringLiteral("Email du parent"));
    addEdit(completionForm, completion, QStringLiteral("profession_parent"), QStringLiteral("Profession / Fonction"),
            saveCompletion);
    addEdit(completionForm, completion, QStringLiteral("quartier_residence_parent"),
            QStringLiteral("Quartier de résidence"), saveCompletion);
    addEdit(completionForm, completion, QStringLiteral("numero_piece_identite_parent"),
            QStringLiteral("Numéro de pièce d'identité (CNI)"), saveCompletion);
    completion->body()->addLayout(completionForm);
    m_saveCompletion =
        button(QStringLiteral("Enregistrer les informations"), completion, QStringLiteral("saveCompletion"), nullptr);
    m_completionResult = Page::secondaryLabel(QString(), completion, QStringLiteral("completionResult"));
    completion->body()->addWidget(m_saveCompletion, 0, Qt::AlignLeft);
    completion->body()->addWidget(m_completionResult);
    layout->addWidget(completion);
    body()->addWidget(m_content);
    body()->addStretch(1);

    connect(m_sexe, &QComboBox::currentIndexChanged, this,
            [this] { m_model->setField(QStringLiteral("sexe"), m_sexe->currentData().toString()); });
    connect(m_status, &QComboBox::currentIndexChanged, this,
            [this] { m_model->setField(QStringLiteral("statut_eleve"), m_status->currentData().toString()); });
    connect(m_link, &QComboBox::currentIndexChanged, this,
            [this] { m_model->setField(QStringLiteral("lien_parente"), m_link->currentData().toString()); });
    // The repeat flag goes through setRedoublant, not setField.
    connect(m_redoublant, &QCheckBox::toggled, this, [this](bool on) { m_model->setRedoublant(on); });
    connect(m_saveIdentity, &QPushButton::clicked, this, saveIdentity);
    connect(m_saveCompletion, &QPushButton::clicked, this, saveCompletion);
    // Fields are filled only on the first load. Later changed signals just call show(), which
    // never touches the edits, so text being typed is not overwritten.
    connect(m_model, &DeskFile::firstLoaded, this, &DeskFileView::fillFields);
    connect(m_model, &DeskFile::changed, this, &DeskFileView::show);
    connect(&m_connectivity, &Connectivity::onlineChanged, this, &DeskFileView::show);
    show();
    // The model's load starts after the first paint, so the loading label shows while it runs.
    m_model->load();
}

// Copies every model field into its edit, then selects the three combos and the repeat checkbox.
// Setting edit texts is not blocked, so each edit writes its own value straight back to the model.
void DeskFileView::fillFields()
{
    for (auto it = m_edits.constBegin(); it != m_edits.constEnd(); ++it)
        it.value()->setText(m_model->field(it.key()));
    // The blockers stop the combos and the checkbox from echoing to the model while they are set;
    // the three combos are written back explicitly below.
    const QSignalBlocker a(m_sexe), b(m_status), c(m_link), d(m_redoublant);
    selectValue(m_sexe, m_model->field(QStringLiteral("sexe")));
    selectValue(m_status, m_model->field(QStringLiteral("statut_eleve")));
    selectValue(m_link, m_model->field(QStringLiteral("lien_parente")));
    m_redoublant->setChecked(m_model->redoublant());
    // Combos show their first entry for an unknown value: the model keeps what the view shows.
    m_model->setField(QStringLiteral("sexe"), m_sexe->currentData().toString());
    // Example: a stored status the combo does not list falls to index 0, so the model receives
    // "NAFF". An unknown parent link falls to the placeholder and becomes empty.
    m_model->setField(QStringLiteral("statut_eleve"), m_status->currentData().toString());
    m_model->setField(QStringLiteral("lien_parente"), m_link->currentData().toString());
}

void DeskFileView::show()
{
    // Without data, only the loading label or the load error can show; the whole content widget
    // stays hidden.
    const bool data = m_model->hasData();
    m_loading->setVisible(!data && m_model->isLoading());
    m_content->setVisible(data);
    // The load error appears only when loading has ended with no data; once data exists, any load
    // error is cleared from the band.
    if (!data && !m_model->isLoading() && !m_model->loadError().isEmpty())
        messages()->showMessage(m_model->loadError(), Theme::Tone::Caution);
    else
        messages()->clearMessage();
    if (!data)
        return;
    m_name->setText(m_model->heading());
    m_level->setText(m_model->level());
    m_amount->setText(m_model->amountLine());
    const bool online = m_connectivity.isOnline();
    m_offline->setVisible(!online);
    if (!online)
        m_offline->showMessage(offlineNotice(), Theme::Tone::Caution);
    const QByteArray photo = m_model->photoBytes();
    // The photo is decoded only when its bytes differ from the last ones shown, so redraws after a
    // save or toggle skip the decode.
    if (photo != m_shownPhoto) {
        m_shownPhoto = photo;
        const QImage image = decodePhoto(photo);
        if (image.isNull())
            m_photo->clear();
        else
            m_photo->setPixmap(QPixmap::fromImage(image));
    }
    // The photo frame disappears when there is no pixmap, whether no photo exists or it failed to
    // decode.
    m_photo->setVisible(!m_photo->pixmap().isNull());
    m_saveIdentity->setEnabled(!m_model->isSavingIdentity());
    m_identityResult->setText(m_model->identityResult());
    m_saveCompletion->setEnabled(!m_model->isSavingCompletion());
    m_completionResult->setText(m_model->completionResult());

    // The old dynamic part is hidden and deleted only later. Its own buttons, such as "Changer",
    // call show() from their click handlers, so they must still exist when the handler returns.
    if (m_dynamic) {
        m_dynamic->hide();
        m_dynamic->deleteLater();
    }
    m_dynamic = new QWidget(m_content);
    auto* dynamic = new QVBoxLayout(m_dynamic);
    dynamic->setContentsMargins(0, 0, 0, 0);
    dynamic->setSpacing(12);
    // The category box is always built; the class box may be absent, and then nothing is added.
    dynamic->addWidget(categoryBox(m_dynamic));
    if (QWidget* box = classBox(m_dynamic))
        dynamic->addWidget(box);
    m_dynamicSlot->addWidget(m_dynamic);
}

// Builds a fresh category card on every redraw. With no category, it shows a generic heading, any
// category error and one button per available category. Once a category is set, it shows the
// label, a "Changer" button, a caisse badge driven by inOrder() and one line per required
// document.
QWidget* DeskFileView::categoryBox(QWidget* parent)
{
    auto* card = new Card(QString(), parent);
    card->setObjectName(QStringLiteral("categoryBox"));
    const QString category = m_model->category();
    auto* heading =
        new QLabel(category.isEmpty() ? QStringLiteral("Catégorie de l'élève") : categoryLabel(category), card);
    heading->setObjectName(QStringLiteral("categoryHeading"));
    heading->setStyleSheet(QStringLiteral("font-weight: 800;"));
    auto* headRow = new QHBoxLayout;
    headRow->addWidget(heading);
    // others = true leaves out the current category. Example: with codes A, B and C and B current,
    // the change row offers only A and C.
    auto categoryButtons = [this](QWidget* parent, bool others) {
        auto* row = new QHBoxLayout;
        for (const QString& code : m_model->categoryCodes()) {
            if (others && code == m_model->category())
                continue;
            auto* b = button(categoryLabel(code), parent, QStringLiteral("categoryChoice"));
            b->setProperty("code", code);
            connect(b, &QPushButton::clicked, this, [this, code] {
                // Closing the change row before setCategory means the next redraw draws it closed.
                m_changeOpen = false;
                m_model->setCategory(code);
            });
            row->addWidget(b);
        }
        row->addStretch(1);
        return row;
    };
    if (category.isEmpty()) {
        card->body()->addLayout(headRow);
        if (!m_model->categoryError().isEmpty())
            card->body()->addWidget(Page::secondaryLabel(m_model->categoryError(), card, QStringLiteral("categoryError")));
        card->body()->addLayout(categoryButtons(card, false));
        return card;
    }
    auto* change = button(QStringLiteral("Changer"), card, QStringLiteral("categoryChange"));
    // "Changer" only flips the local open flag and redraws; nothing reaches the model until a
    // category is picked.
    connect(change, &QPushButton::clicked, this, [this] {
        m_changeOpen = !m_changeOpen;
        show();
    });
    headRow->addWidget(change);
    auto* badge = new Badge(m_model->inOrder() ? QStringLiteral("Autorisé pour la caisse")
                                               : QStringLiteral("Fiche d'inscription en ligne requise"),
                            m_model->inOrder() ? Theme::Tone::Good : Theme::Tone::Caution, card);
    badge->setObjectName(QStringLiteral("categoryBadge"));
    headRow->addWidget(badge);
    headRow->addStretch(1);
    card->body()->addLayout(headRow);
    if (!m_model->categoryError().isEmpty())
        card->body()->addWidget(Page::secondaryLabel(m_model->categoryError(), card, QStringLiteral("categoryError")));
    if (m_changeOpen)
        card->body()->addLayout(categoryButtons(card, true));
    for (const QString& code : m_model->requiredDocuments()) {
        auto* line = new QHBoxLayout;
        auto* name = new QLabel(documentLabel(code), card);
        name->setObjectName(QStringLiteral("documentLabel"));
        line->addWidget(name, 1);
        const bool on = m_model->documentInOrder(code);
        auto* toggle = button(toggleText(on), card, QStringLiteral("documentToggle"));
        toggle->setProperty("code", code);
        toggle->setCheckable(true);
        toggle->setChecked(on);
        // While a document has a request in flight, both its toggle and its file button are
        // disabled.
        toggle->setEnabled(!m_model->isDocumentBusy(code));
        toggle->setAccessibleName(documentLabel(code) + QStringLiteral(" : ") + toggleText(on));
        connect(toggle, &QPushButton::clicked, this, [this, code] { m_model->toggleDocument(code); });
        line->addWidget(toggle);
        const QString fileText = m_model->documentHasFile(code) ? QStringLiteral("Fichier joint — remplacer")
                                                                : QStringLiteral("+ Photo ou fichier");
        auto* file = button(fileText, card, QStringLiteral("documentFile"));
        file->setProperty("code", code);
        file->setEnabled(!m_model->isDocumentBusy(code));
        file->setAccessibleName(documentLabel(code) + QStringLiteral(" : ") + fileText);
        // On this page the chosen path goes to sendDocumentFile, whereas the new-file form keeps
        // it with chooseDocumentFile.
        connect(file, &QPushButton::clicked, this, [this, code] {
            const QString path = chooseFile(this, false);
            if (!path.isEmpty())
                m_model->sendDocumentFile(code, path);
        });
        line->addWidget(file);
        card->body()->addLayout(line);
        // A per-document error sits under its line in the alarm colour and carries the code as a
        // property.
        if (!m_model->documentError(code).isEmpty()) {
            auto* error = Page::secondaryLabel(m_model->documentError(code), card, QStringLiteral("documentError"));
            error->setProperty("code", code);
            error->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::toneColor(Theme::Tone::Alarm).name()));
            card->body()->addWidget(error);
        }
    }
    return card;
}

// Returns nothing without a category. While the file is not in order, it returns a plain pending
// notice. Otherwise it returns a card for choosing and proposing a class.
QWidget* DeskFileView::classBox(QWidget* parent)
{
    if (m_model->category().isEmpty())
        return nullptr;
    if (!m_model->inOrder()) {
        auto* line =
            Page::secondaryLabel(QStringLiteral(
                          "Fiche d'inscription en ligne à valider — le passage à la caisse n'est pas encore autorisé."),
                      parent, QStringLiteral("classPending"));
        return line;
    }
    auto* card = new Card(QStringLiteral("Proposer une classe"), parent);
    card->setObjectName(QStringLiteral("classBox"));
    auto* combo = new QComboBox(card);
    combo->setObjectName(QStringLiteral("classChoice"));
    combo->setAccessibleName(QStringLiteral("Choisir une classe"));
    // The placeholder sits at index 0, so combo index = class index + 1.
    combo->addItem(QStringLiteral("Choisir une classe"));
    for (const DeskFile::ClassOption& option : m_model->classes())
        combo->addItem(option.label);
    // The chosen class survives the rebuild when still in range. Example: m_chosenClass 2 selects
    // combo index 3. If the list shrinks to two classes, the choice resets to -1.
    if (m_chosenClass >= 0 && m_chosenClass < m_model->classes().size())
        combo->setCurrentIndex(m_chosenClass + 1);
    else
        m_chosenClass = -1;
    card->body()->addWidget(combo);
    auto* propose = button(QStringLiteral("Proposer cette classe"), card, QStringLiteral("classPropose"), nullptr);
    propose->setEnabled(m_chosenClass >= 0 && !m_model->isProposing());
    // The receiver is the propose button, so this connection goes away with the rebuilt card.
    // Moving back to the placeholder gives index 0, hence -1, which disables the button.
    connect(combo, &QComboBox::currentIndexChanged, propose, [this, propose](int index) {
        m_chosenClass = index - 1;
        propose->setEnabled(m_chosenClass >= 0 && !m_model->isProposing());
    });
    // The bounds are checked again at click time, in case the class list changed since the combo
    // was built.
    connect(propose, &QPushButton::clicked, this, [this] {
        if (m_chosenClass >= 0 && m_chosenClass < m_model->classes().size())
            m_model->proposeClass(m_model->classes().at(m_chosenClass).id);
    });
    card->body()->addWidget(propose, 0, Qt::AlignLeft);
    auto* result = Page::secondaryLabel(m_model->classResult(), card, QStringLiteral("classResult"));
    card->body()->addWidget(result);
    return card;
}
