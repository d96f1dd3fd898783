/*
 * Builds the centred sign-in card and connects it to a SignInModel, which runs the attempt itself.
 * The view creates and parents the model, handing it a lambda that asks Connectivity whether the
 * machine is online. The model's busyChanged, errorChanged and signedIn signals drive the button,
 * the error line and the view's own signedIn. Return in either field or a click on the button
 * passes the current field texts to the model. Connectivity's onlineChanged shows or hides the
 * offline notice. paintEvent fills the whole widget with a radial gradient behind the card.
 */
#include "session/SignInView.h"

#include "host/AppInfo.h"
#include "host/AppServices.h"
#include "session/SignInModel.h"
#include "sync/Connectivity.h"
#include "ui/Card.h"
#include "ui/Theme.h"
#include "workspace/OutlineIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QAccessible>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadialGradient>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Returns a bold caption tied to its field with setBuddy, so the label and the field are linked
// for focus and accessibility.
QLabel* fieldLabel(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    label->setStyleSheet(QStringLiteral("font-weight: 600;"));
    return label;
}
} // namespace

SignInView::SignInView(AppServices& app, InterfaceServices& services, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("signInView"));
    Connectivity& connectivity = services.connectivity();
    // The lambda holds a reference to the Connectivity, so that object must outlive this view and
    // the model it owns.
    m_model = new SignInModel(app.settings(), app.api(), [&connectivity] { return connectivity.isOnline(); }, this);

    auto* outer = new QVBoxLayout(this);
    // Stretches above and below the row, and on each side of the card, keep the fixed-width card
    // centred both ways.
    outer->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* card = new Card(QString(), this);
    card->setFixedWidth(420);
    row->addWidget(card);
    row->addStretch(1);
    outer->addLayout(row);

    auto* body = card->body();
    body->setSpacing(10);
    auto* logo = new QLabel(card);
    logo->setObjectName(QStringLiteral("signInLogo"));
    logo->setPixmap(
        QPixmap(QStringLiteral(":/logo.png")).scaled(56, 56, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    logo->setAlignment(Qt::AlignCenter);
    logo->setAccessibleName(QStringLiteral("Korvane Logo"));
    body->addWidget(logo);
    auto* title = new QLabel(QStringLiteral("Orsel Desktop"), card);
    title->setObjectName(QStringLiteral("signInTitle"));
    title->setProperty("role", "display");
    title->setFont(Theme::displayFont(16));
    title->setAlignment(Qt::AlignCenter);
    body->addWidget(title);
    auto* subtitle = new QLabel(QStringLiteral("Authentification requise"), card);
    subtitle->setProperty("role", "secondary");
    subtitle->setAlignment(Qt::AlignCenter);
    body->addWidget(subtitle);

    // Hidden or shown only by showOnline, which the constructor calls once with the current state.
    m_offlineNotice = new QFrame(card);
    m_offlineNotice->setObjectName(QStringLiteral("signInOfflineNotice"));
    m_offlineNotice->setStyleSheet(QStringLiteral("QFrame#signInOfflineNotice { background: %1; border: 1px solid %2;"
                                                  " border-radius: 8px; }")
                                       .arg(Theme::Color::goldLight.name(), Theme::Color::gold.name()));
    auto* notice = new QVBoxLayout(m_offlineNotice);
    auto* noticeTitle = new QLabel(QStringLiteral("⚠️ Mode Hors-Ligne"), m_offlineNotice);
    noticeTitle->setStyleSheet(QStringLiteral("font-weight: 700; background: transparent;"));
    notice->addWidget(noticeTitle);
    auto* noticeText = new QLabel(QStringLiteral("Connexion possible uniquement via le cache local."), m_offlineNotice);
    noticeText->setWordWrap(true);
    noticeText->setStyleSheet(QStringLiteral("background: transparent;"));
    notice->addWidget(noticeText);
    body->addWidget(m_offlineNotice);

    // Stays hidden until errorChanged delivers a non-empty message.
    m_error = new QLabel(card);
    m_error->setObjectName(QStringLiteral("signInError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 6px; padding: 6px 8px;")
                               .arg(Theme::Color::coral.name(), Theme::Color::coralLight.name()));
    m_error->setAccessibleName(QStringLiteral("Erreur de connexion"));
    m_error->hide();
    body->addWidget(m_error);

    m_login = new QLineEdit(card);
    m_login->setObjectName(QStringLiteral("signInLogin"));
    m_login->setAccessibleName(QStringLiteral("Email ou Téléphone"));
    body->addWidget(fieldLabel(QStringLiteral("Email ou Téléphone"), m_login, card));
    body->addWidget(m_login);

    m_password = new QLineEdit(card);
    m_password->setObjectName(QStringLiteral("signInPassword"));
    m_password->setAccessibleName(QStringLiteral("Mot de passe"));
    m_password->setEchoMode(QLineEdit::Password);
    m_eye = new QToolButton(card);
    m_eye->setObjectName(QStringLiteral("signInShowPassword"));
    m_eye->setCheckable(true);
    m_eye->setIcon(QIcon(OutlineIcon::pixmap(OutlineIcon::eye, Theme::Color::ink, 18, 2.0)));
    m_eye->setAccessibleName(QStringLiteral("Afficher le mot de passe"));
    m_eye->setToolTip(QStringLiteral("Afficher le mot de passe"));
    m_eye->setFocusPolicy(Qt::NoFocus); // the tab order goes from the password straight to the button
    // Switches the echo mode and renames the button to the action its next press will take. For
    // example, once the password is shown, the tooltip reads "Masquer le mot de passe".
    connect(m_eye, &QToolButton::toggled, this, [this](bool shown) {
        m_password->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        const QString text = shown ? QStringLiteral("Masquer le mot de passe") : QStringLiteral("Afficher le mot de passe");
        m_eye->setAccessibleName(text);
        m_eye->setToolTip(text);
    });
    body->addWidget(fieldLabel(QStringLiteral("Mot de passe"), m_password, card));
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(m_password, 1);
    passwordRow->addWidget(m_eye);
    body->addLayout(passwordRow);

    m_submit = new QPushButton(QStringLiteral("Se connecter"), card);
    m_submit->setObjectName(QStringLiteral("signInSubmit"));
    m_submit->setAccessibleName(QStringLiteral("Se connecter"));
    m_submit->setDefault(true);
    body->addSpacing(4);
    body->addWidget(m_submit);

    auto* version = new QLabel(this);
    version->setObjectName(QStringLiteral("signInVersion"));
    version->setProperty("role", "secondary");
    version->setAlignment(Qt::AlignCenter);
    const QString known = AppInfo::applicationVersion();
    // An empty version string leaves the label blank instead of showing a bare "Version ".
    version->setText(known.isEmpty() ? QString() : QStringLiteral("Version ") + known);
    outer->addSpacing(8);
    outer->addWidget(version);
    outer->addStretch(1);

    // The eye button has NoFocus, so Tab moves from login to password to the button.
    setTabOrder(m_login, m_password);
    setTabOrder(m_password, m_submit);

    // Enter in either field and a click all go through the same submit slot. The model decides
    // whether an attempt actually starts.
    connect(m_login, &QLineEdit::returnPressed, this, &SignInView::submit);
    connect(m_password, &QLineEdit::returnPressed, this, &SignInView::submit);
    connect(m_submit, &QPushButton::clicked, this, &SignInView::submit);
    connect(m_model, &SignInModel::busyChanged, this, &SignInView::showBusy);
    // An empty message hides the line and returns before the alert, so clearing an error is not
    // announced.
    connect(m_model, &SignInModel::errorChanged, this, [this](const QString& message) {
        m_error->setText(message);
        m_error->setVisible(!message.isEmpty());
        if (message.isEmpty())
            return;
        // Announced with its text: a screen reader says why the sign-in failed, not only that it did.
        m_error->setAccessibleName(message);
        QAccessibleEvent alert(m_error, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    });
    connect(m_model, &SignInModel::signedIn, this, &SignInView::signedIn);
    connect(&connectivity, &Connectivity::onlineChanged, this, &SignInView::showOnline);
    // The signal covers only later changes, so the current state is applied here once.
    showOnline(connectivity.isOnline());
    m_login->setFocus();
}

void SignInView::submit()
{
    m_model->submit(m_login->text(), m_password->text());
}

// Disables the button and shows "Vérification..." while the model is busy, then restores both when
// busyChanged(false) arrives.
void SignInView::showBusy(bool busy)
{
    m_submit->setEnabled(!busy);
    m_submit->setText(busy ? QStringLiteral("Vérification...") : QStringLiteral("Se connecter"));
}

void SignInView::showOnline(bool online)
{
    m_offlineNotice->setVisible(!online);
}

void SignInView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The radius is 0.7 of the larger side. For a 1000×600 widget the radius is 700 and a corner
    // lies about 583 from the centre, which is 0.83 of the radius. So the corners land between the
    // paper2 and paper4 stops rather than on the outer colour.
    QRadialGradient background(rect().center(), std::max(width(), height()) * 0.7);
    background.setColorAt(0, Theme::Color::goldLight);
    background.setColorAt(0.55, Theme::Color::paper2);
    background.setColorAt(1, Theme::Color::paper4);
    painter.fillRect(rect(), background);
}
