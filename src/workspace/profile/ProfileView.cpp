/*
 * Builds the "/profil" page around a ProfileModel it owns: a stack whose first page shows the
 * loading text or load error and whose second holds the profile cards. Model signals drive the
 * display: the load state picks the stacked page, recordChanged refreshes the identity labels and
 * photo, messagesChanged updates the two bands, and busyChanged the buttons. Button handlers check
 * the required fields and pass the typed values to the model. After a successful deactivation the
 * view calls the restart callback given by the route.
 */
#include "workspace/profile/ProfileView.h"

#include "host/AppServices.h"
#include "host/platform/Dialogs.h"
#include "host/platform/OutsideLinks.h"
#include "sync/SyncService.h"
#include "ui/Card.h"
#include "ui/MessageBand.h"
#include "ui/ResponsiveRow.h"
#include "ui/Theme.h"
#include "workspace/profile/ProfileModel.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Side of the square photo label in pixels, also used to scale a downloaded avatar.
constexpr int photoSize = 64;

// Creates a named line edit; hidden masks the text as a password. With neither a placeholder nor
// an accessibleName, the accessible name stays empty.
QLineEdit* field(const QString& name, QWidget* parent, bool hidden = false, const QString& placeholder = {},
                 const QString& accessibleName = {})
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    // A placeholder disappears once typed into: assistive technologies need a name of their own.
    edit->setAccessibleName(accessibleName.isEmpty() ? placeholder : accessibleName);
    if (hidden)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QLabel* line(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Wrapping text in the secondary ink colour, used for the explanatory sentences under headings
    // and in cards.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::Color::inkSecondary.name()));
    return label;
}

// A required field that is empty takes the focus instead of sending anything.
bool requireFilled(const QList<QLineEdit*>& fields)
{
    // Fields are checked in list order; the first empty one gets the focus and the rest are not
    // looked at. Only an empty text counts, so spaces pass, and an empty list passes.
    for (QLineEdit* edit : fields) {
        if (edit->text().isEmpty()) {
            edit->setFocus();
            return false;
        }
    }
    return true;
}
} // namespace

// The model is a child of the view, so it is destroyed with it.
ProfileView::ProfileView(ApiClient& api, SettingsStore& settings, std::function<void()> restartInterface,
                         QWidget* parent)
    : Page({}, {}, parent), m_model(new ProfileModel(api, settings, this)),
      m_restartInterface(std::move(restartInterface))
{
    setObjectName(QStringLiteral("profileView"));
    QVBoxLayout* layout = body();
    m_pages = new QStackedWidget(this);
    m_stateText = new QLabel(ProfileModel::loadingText(), m_pages);
    m_stateText->setObjectName(QStringLiteral("profileStateText"));
    m_stateText->setAlignment(Qt::AlignCenter);
    m_stateText->setWordWrap(true);
    // Index 0 is the state text and index 1 the profile page; showState depends on this order.
    m_pages->addWidget(m_stateText);
    // m_pages must exist before this call, because the profile page is created as its child.
    m_pages->addWidget(buildProfile());
    layout->addWidget(m_pages);

    connect(m_model, &ProfileModel::loadStateChanged, this, &ProfileView::showState);
    connect(m_model, &ProfileModel::recordChanged, this, &ProfileView::showRecord);
    connect(m_model, &ProfileModel::messagesChanged, this, &ProfileView::showMessages);
    connect(m_model, &ProfileModel::busyChanged, this, &ProfileView::setBusy);
    // After a successful change the three password fields are emptied so neither password stays on
    // screen.
    connect(m_model, &ProfileModel::passwordChanged, this, [this] {
        m_currentPassword->clear();
        m_newPassword->clear();
        m_confirmation->clear();
    });
    // With no restart callback, a deactivation leaves this view shown.
    connect(m_model, &ProfileModel::sessionEnded, this, [this] {
        if (m_restartInterface)
            m_restartInterface();
    });
    connect(m_model, &ProfileModel::avatarLoaded, this, [this](const QByteArray& bytes) {
        QPixmap pixmap;
        // Bytes that are not a readable image leave the initials showing.
        // KeepAspectRatioByExpanding fills the whole square, so a 200×100 image becomes 128×64
        // before it is set on the 64×64 label.
        if (pixmap.loadFromData(bytes)) {
            m_photo->setPixmap(
                pixmap.scaled(photoSize, photoSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
            m_photo->setProperty("showsPhoto", true);
        }
    });
    // Shows the page for the current state before the request goes out.
    showState();
    m_model->load();
}

QWidget* ProfileView::buildProfile()
{
    auto* page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("profilePage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    auto* heading = new QLabel(QStringLiteral("Mon profil"), page);
    heading->setObjectName(QStringLiteral("profileHeading"));
    heading->setFont(Theme::displayFont(Theme::viewTitleSize));
    layout->addWidget(heading);
    layout->addWidget(line(QStringLiteral("Gérer vos informations personnelles et la sécurité du compte."), page));
    // Two separate bands, so showMessages can show or clear a success and an error independently.
    m_success = new MessageBand(page);
    m_success->setObjectName(QStringLiteral("profileSuccess"));
    m_error = new MessageBand(page);
    m_error->setObjectName(QStringLiteral("profileError"));
    layout->addWidget(m_success);
    layout->addWidget(m_error);

    // Three cards side by side in a wide window, one under the other in the smallest one.
    auto* cards = new ResponsiveRow(page);
    cards->layout()->setSpacing(14);

    auto* details = new Card(QString(), page);
    details->setObjectName(QStringLiteral("detailsCard"));
    auto* identity = new QHBoxLayout;
    m_photo = new QLabel(details);
    m_photo->setObjectName(QStringLiteral("profilePhoto"));
    m_photo->setFixedSize(photoSize, photoSize);
    m_photo->setAlignment(Qt::AlignCenter);
    // Colours for the initials, and a radius of photoSize / 2 = 32 px, which turns the 64 px
    // square into a circle.
    m_photo->setStyleSheet(
        QStringLiteral("background: %1; color: %2; border-radius: %3px; font-weight: 700; font-size: 20px;")
            .arg(Theme::Color::forestLight.name(), Theme::Color::forest.name())
            .arg(photoSize / 2));
    auto* who = new QVBoxLayout;
    m_name = new QLabel(details);
    m_name->setObjectName(QStringLiteral("profileName"));
    m_name->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px;"));
    m_role = new QLabel(details);
    m_role->setObjectName(QStringLiteral("profileRole"));
    m_school = new QLabel(details);
    m_school->setObjectName(QStringLiteral("profileSchool"));
    m_school->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::Color::inkSecondary.name()));
    who->addWidget(m_name);
    who->addWidget(m_role);
    who->addWidget(m_school);
    identity->addWidget(m_photo);
    identity->addLayout(who, 1);
    details->body()->addLayout(identity);
    m_photoButton = new QPushButton(QStringLiteral("Changer la photo"), details);
    m_photoButton->setObjectName(QStringLiteral("changePhotoButton"));
    details->body()->addWidget(m_photoButton, 0, Qt::AlignLeft);
    auto* form = new QFormLayout;
    // The detail fields get no placeholder; their visible text comes from the form rows below.
    m_prenom = field(QStringLiteral("prenomField"), details);
    m_nom = field(QStringLiteral("nomField"), details);
    m_email = field(QStringLiteral("emailField"), details);
    // The input hints only guide on-screen keyboards; nothing here checks the address or the
    // number.
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_telephone = field(QStringLiteral("telephoneField"), details);
    m_telephone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    form->addRow(QStringLiteral("Prénom"), m_prenom);
    form->addRow(QStringLiteral("Nom"), m_nom);
    form->addRow(QStringLiteral("E-mail"), m_email);
    form->addRow(QStringLiteral("Téléphone"), m_telephone);
    details->body()->addLayout(form);
    m_saveButton = new QPushButton(QStringLiteral("Enregistrer"), details);
    m_saveButton->setObjectName(QStringLiteral("saveProfileButton"));
    details->body()->addWidget(m_saveButton, 0, Qt::AlignRight);
    cards->addWidget(details, 1);

    auto* security = new Card(QStringLiteral("Sécurité"), page);
    security->setObjectName(QStringLiteral("securityCard"));
    security->body()->addWidget(
        line(QStringLiteral("Le changement de mot de passe révoque les sessions API existantes."), security));
    m_currentPassword =
        field(QStringLiteral("currentPasswordField"), security, true, QStringLiteral("Mot de passe actuel"));
    m_newPassword = field(QStringLiteral("newPasswordField"), security, true, QStringLiteral("Nouveau mot de passe"));
    m_confirmation = field(QStringLiteral("confirmationField"), security, true, QStringLiteral("Confirmation"));
    security->body()->addWidget(m_currentPassword);
    security->body()->addWidget(m_newPassword);
    security->body()->addWidget(m_confirmation);
    m_passwordButton = new QPushButton(QStringLiteral("Modifier le mot de passe"), security);
    m_passwordButton->setObjectName(QStringLiteral("changePasswordButton"));
    security->body()->addWidget(m_passwordButton);
    security->body()->addStretch(1);
    cards->addWidget(security, 1);

    auto* privacy = new Card(QStringLiteral("Confidentialité et compte"), page);
    privacy->setObjectName(QStringLiteral("privacyCard"));
    privacy->body()->addWidget(
        line(QStringLiteral("Consultez les règles du service ou contrôlez votre accès."), privacy));
    // Each pair is a button label and a path under the service's site root.
    const QList<std::pair<QString, QString>> pages{
        {QStringLiteral("Confidentialité"), QStringLiteral("/confidentialite")},
        {QStringLiteral("Conditions d'utilisation"), QStringLiteral("/conditions-utilisation")},
        {QStringLiteral("Supprimer mon compte"), QStringLiteral("/supprimer-compte")}};
    for (const auto& [label, path] : pages) {
        auto* link = new QPushButton(label, privacy);
        // The object name is "link" plus the path without its leading slash: "/confidentialite"
        // gives "linkconfidentialite".
        link->setObjectName(QStringLiteral("link") + path.mid(1));
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setStyleSheet(QStringLiteral("text-align: left; color: %1; text-decoration: underline;")
                                .arg(Theme::Color::forest.name()));
        // The path is captured by value, and the full address is built from the model's site root
        // at click time.
        connect(link, &QPushButton::clicked, this, [this, path] { OutsideLinks::open(QUrl(m_model->pageUrl(path))); });
        privacy->body()->addWidget(link);
    }
    privacy->body()->addWidget(new QLabel(QStringLiteral("Mot de passe pour désactiver l'accès"), privacy));
    // The field has no placeholder, so the label text above it is repeated as its accessible name.
    m_deactivationPassword = field(QStringLiteral("deactivationPasswordField"), privacy, true, {},
                                   QStringLiteral("Mot de passe pour désactiver l'accès"));
    privacy->body()->addWidget(m_deactivationPassword);
    m_deactivateButton = new QPushButton(QStringLiteral("Désactiver mon compte"), privacy);
    m_deactivateButton->setObjectName(QStringLiteral("deactivateButton"));
    m_deactivateButton->setProperty("kind", "danger");
    privacy->body()->addWidget(m_deactivateButton);
    privacy->body()->addStretch(1);
    cards->addWidget(privacy, 1);
    layout->addWidget(cards);
    layout->addStretch(1);

    // Sends the four fields as typed, even when they are empty; while a request is pending the
    // model ignores the click.
    connect(m_saveButton, &QPushButton::clicked, this,
            [this] { m_model->save(m_prenom->text(), m_nom->text(), m_email->text(), m_telephone->text()); });
    connect(m_photoButton, &QPushButton::clicked, this, [this] {
        const QString file = Dialogs::instance().openFile(this, QStringLiteral("Changer la photo"),
                                                          QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp)"));
        // An empty result from the dialog sends nothing.
        if (!file.isEmpty())
            m_model->uploadAvatar(file);
    });
    connect(m_passwordButton, &QPushButton::clicked, this, [this] {
        // All three fields must be filled before anything is sent.
        if (requireFilled({m_currentPassword, m_newPassword, m_confirmation}))
            m_model->changePassword(m_currentPassword->text(), m_newPassword->text(), m_confirmation->text());
    });
    connect(m_deactivateButton, &QPushButton::clicked, this, &ProfileView::deactivate);
    return page;
}

void ProfileView::showState()
{
    // Failed reuses the state label on page 0, with the model's error in place of the loading
    // text.
    switch (m_model->loadState()) {
    case ProfileModel::LoadState::Loading:
        m_stateText->setText(ProfileModel::loadingText());
        m_pages->setCurrentIndex(0);
        return;
    case ProfileModel::LoadState::Failed:
        m_stateText->setText(m_model->loadError());
        m_pages->setCurrentIndex(0);
        return;
    case ProfileModel::LoadState::Ready:
        m_pages->setCurrentIndex(1);
        return;
    }
}

void ProfileView::showRecord()
{
    // Each new record resets the photo to initials and starts a new download, so a changed
    // avatar_url replaces the picture once it arrives and a missing one leaves the initials.
    m_name->setText(m_model->fullName());
    m_role->setText(m_model->roleLabel());
    m_school->setText(m_model->schoolName());
    m_photo->setPixmap(QPixmap());
    m_photo->setText(m_model->initials());
    m_photo->setProperty("showsPhoto", false);
    m_model->fetchAvatar();
    // The form is filled once, from the first load; later answers do not overwrite what is typed.
    if (!m_fieldsFilled) {
        m_fieldsFilled = true;
        m_prenom->setText(m_model->prenom());
        m_nom->setText(m_model->nom());
        m_email->setText(m_model->email());
        m_telephone->setText(m_model->telephone());
    }
}

void ProfileView::showMessages()
{
    // Each band follows its own text and clears when that text is empty, so the clearing done in
    // begin hides both bands before a request.
    if (m_model->success().isEmpty())
        m_success->clearMessage();
    else
        m_success->showMessage(m_model->success(), Theme::Tone::Good);
    if (m_model->error().isEmpty())
        m_error->clearMessage();
    else
        m_error->showError(m_model->error());
}

void ProfileView::setBusy(bool busy)
{
    // The photo button is not in this list; uploadAvatar itself ignores clicks while busy.
    for (QPushButton* button : {m_saveButton, m_passwordButton, m_deactivateButton})
        button->setEnabled(!busy);
}

void ProfileView::deactivate()
{
    // The password check comes first, so an empty field never opens the confirmation; declining
    // the confirmation sends nothing.
    if (!requireFilled({m_deactivationPassword}))
        return;
    if (!Dialogs::instance().confirm(this, ProfileModel::deactivationQuestion()))
        return;
    m_model->deactivate(m_deactivationPassword->text());
}

QList<Route> profileRoutes()
{
    // Each visit builds a new view from the application's API client and settings.
    return {{.pattern = QStringLiteral("/profil"), .factory = [](RouteContext& context) -> QWidget* {
                 InterfaceServices& services = context.services;
                 // The root restarts the interface on this request (queued), which shows the sign-in view.
                 auto restart = [&services] { Q_EMIT services.sync().interfaceRestartRequested(); };
                 return new ProfileView(services.app().api(), services.app().settings(), restart);
             }}};
}
