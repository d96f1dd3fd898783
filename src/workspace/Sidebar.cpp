/*
 * Builds the navigation column from top to bottom: a brand header, a school card, a scrollable
 * menu, two footer links and a profile/sign-out row. The sidebar owns a SidebarModel that loads
 * the menu through the given loader. The model reloads whenever connectivity changes, and its
 * changed signal rebuilds the school card and the menu. setCurrentPath updates the active markings
 * by rebuilding the footer and the menu. No click navigates by itself: each one emits
 * navigateRequested with a native path, webPortalRequested with a web path, or signOutRequested,
 * and routing is left to whoever connects to these signals.
 */
#include "workspace/Sidebar.h"

#include "session/SessionUser.h"
#include "session/SettingsStore.h"
#include "sync/Connectivity.h"
#include "ui/Theme.h"
#include "workspace/OutlineIcon.h"
#include "workspace/Roles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace {
// The placeholders, in arg order, are: normal text, hover/focus background, active background,
// active accent (left border and text), and disabled text. The [active="true"] selector reads the
// dynamic "active" property, so a change to that property shows only after a style sheet is
// applied again.
const QString kEntryStyle = QStringLiteral(
    "QPushButton { background: transparent; color: %1; border: none; border-left: 3px solid transparent;"
    " border-radius: 0; padding: 0; text-align: left; font-weight: 500; }"
    "QPushButton:hover { background: %2; }"
    "QPushButton:focus { background: %2; }"
    "QPushButton[active=\"true\"] { background: %3; border-left: 3px solid %4; color: %4; font-weight: 700; }"
    "QPushButton:disabled { color: %5; }");

QString entryStyle()
{
    using namespace Theme::Color;
    return kEntryStyle.arg(ink.name(), paper3.name(), forestLight.name(), forest.name(), inkSecondary.name());
}

// An entry row: icon place, text, and an optional tag; the labels let clicks through to the button.
void fillRow(QPushButton* button, const QPixmap& icon, const QString& text, const QString& tag)
{
    // The layout is installed on the button itself, so the labels fill the button's area and the
    // button's own text property stays empty.
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(12, 0, 10, 0);
    row->setSpacing(10);
    auto* iconLabel = new QLabel(button);
    iconLabel->setFixedSize(18, 18);
    iconLabel->setPixmap(icon);
    // Long labels are shortened so that the tag always stays readable.
    const int room = Sidebar::fixedWidth - 64 - (tag.isEmpty() ? 0 : 76);
    auto* textLabel = new QLabel(button->fontMetrics().elidedText(text, Qt::ElideRight, room), button);
    // The full text becomes the tooltip only when eliding actually shortened it.
    if (textLabel->text() != text)
        button->setToolTip(text);
    textLabel->setObjectName(QStringLiteral("entryText"));
    textLabel->setStyleSheet(QStringLiteral("background: transparent; color: inherit;"));
    row->addWidget(iconLabel);
    row->addWidget(textLabel, 1);
    if (!tag.isEmpty()) {
        auto* tagLabel = new QLabel(tag, button);
        tagLabel->setObjectName(QStringLiteral("entryTag"));
        tagLabel->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 6px; padding: 1px 6px;"
                                               " font-size: 8pt;")
                                    .arg(Theme::Color::paper4.name(), Theme::Color::inkSecondary.name()));
        row->addWidget(tagLabel);
    }
    // Every label ignores the mouse, so a click on the icon, text or tag reaches the button and
    // fires clicked.
    for (QLabel* label : button->findChildren<QLabel*>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The initials are the first letters of prenom and nom, upper-cased, and an empty prenom becomes
// "U". With no user the result is "U"; with prenom "jean" and nom "dupont" it is "JD".
QString initialsOf(const std::optional<SessionUser>& user)
{
    const QString prenom = user ? user->prenom() : QString();
    const QString nom = user ? user->nom() : QString();
    QString initials = prenom.isEmpty() ? QStringLiteral("U") : prenom.left(1);
    initials += nom.left(1);
    return initials.toUpper();
}

// The first part falls back from prenom to name() and then to "Utilisateur", and nom is appended
// when present. With no prenom, name "admin" and nom "Martin", the result is "admin Martin".
QString fullNameOf(const std::optional<SessionUser>& user)
{
    QString first = user ? user->prenom() : QString();
    if (first.isEmpty() && user)
        first = user->name();
    if (first.isEmpty())
        first = QStringLiteral("Utilisateur");
    const QString nom = user ? user->nom() : QString();
    return nom.isEmpty() ? first : first + QLatin1Char(' ') + nom;
}
} // namespace

Sidebar::Sidebar(SidebarModel::Loader loader, Connectivity& connectivity, const SettingsStore& settings,
                 QWidget* parent)
    : QFrame(parent), m_connectivity(connectivity), m_settings(settings)
{
    setObjectName(QStringLiteral("sidebar"));
    // fixedWidth also sets the elide widths in fillRow and rebuildSchoolCard, so text stays sized
    // to the column.
    setFixedWidth(fixedWidth);
    setStyleSheet(QStringLiteral("QFrame#sidebar { background: %1; border-right: 1px solid %2; }")
                      .arg(Theme::Color::paper.name(), Theme::Color::paper4.name()));
    // The model is parented to the sidebar and is destroyed with it.
    m_model = new SidebarModel(std::move(loader), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 16, 0, 12);
    layout->setSpacing(8);

    auto* brand = new QHBoxLayout;
    brand->setContentsMargins(16, 0, 16, 0);
    auto* logo = new QLabel(this);
    logo->setPixmap(QPixmap(QStringLiteral(":/logo.png")).scaled(36, 36, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    logo->setAccessibleName(QStringLiteral("Korvane Logo"));
    brand->addWidget(logo);
    auto* words = new QVBoxLayout;
    words->setSpacing(0);
    auto* product = new QLabel(QStringLiteral("Korvane"), this);
    product->setFont(Theme::displayFont(14));
    product->setProperty("role", "display");
    auto* tagline = new QLabel(QStringLiteral("ERP scolaire premium"), this);
    tagline->setProperty("role", "secondary");
    tagline->setStyleSheet(QStringLiteral("font-size: 8pt;"));
    words->addWidget(product);
    words->addWidget(tagline);
    brand->addLayout(words, 1);
    layout->addLayout(brand);

    auto* school = new QFrame(this);
    school->setObjectName(QStringLiteral("sidebarSchoolCard"));
    school->setStyleSheet(QStringLiteral("QFrame#sidebarSchoolCard { background: %1; border-radius: 8px; }")
                              .arg(Theme::Color::paper3.name()));
    auto* schoolLayout = new QVBoxLayout(school);
    schoolLayout->setContentsMargins(12, 8, 12, 8);
    schoolLayout->setSpacing(2);
    m_schoolName = new QLabel(school);
    m_schoolName->setObjectName(QStringLiteral("sidebarSchoolName"));
    m_schoolName->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(Theme::Color::inkDark.name()));
    m_roleLabel = new QLabel(school);
    m_roleLabel->setObjectName(QStringLiteral("sidebarRoleLabel"));
    m_roleLabel->setStyleSheet(QStringLiteral("color: %1; font-size: 9pt;").arg(Theme::Color::forest.name()));
    m_year = new QLabel(school);
    m_year->setObjectName(QStringLiteral("sidebarSchoolYear"));
    m_year->setProperty("role", "secondary");
    m_year->setStyleSheet(QStringLiteral("font-size: 9pt;"));
    schoolLayout->addWidget(m_schoolName);
    schoolLayout->addWidget(m_roleLabel);
    schoolLayout->addWidget(m_year);
    auto* schoolRow = new QHBoxLayout;
    schoolRow->setContentsMargins(12, 4, 12, 4);
    schoolRow->addWidget(school);
    layout->addLayout(schoolRow);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sidebarMenuScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: %1; }")
                              .arg(Theme::Color::paper.name()));
    // m_menu is created without a parent because QScrollArea::setWidget takes ownership of it
    // below.
    m_menu = new QWidget;
    m_menu->setObjectName(QStringLiteral("sidebarMenu"));
    m_menuLayout = new QVBoxLayout(m_menu);
    m_menuLayout->setContentsMargins(0, 0, 0, 0);
    m_menuLayout->setSpacing(1);
    scroll->setWidget(m_menu);
    layout->addWidget(scroll, 1);

    // Both footer links must exist before the constructor's call to rebuildFooter, which
    // dereferences them.
    m_syncLink = linkButton(QStringLiteral("sidebarSyncStatus"), QStringLiteral("Diagnostic sync"),
                            QStringLiteral("/sync-status"), OutlineIcon::sync, this);
    m_settingsLink = linkButton(QStringLiteral("sidebarSettings"), QStringLiteral("Paramètres locaux"),
                                QStringLiteral("/parametres"), OutlineIcon::sliders, this);
    layout->addWidget(m_syncLink);
    layout->addWidget(m_settingsLink);

    auto* userRow = new QHBoxLayout;
    userRow->setContentsMargins(12, 6, 12, 0);
    auto* profile = new QPushButton(this);
    profile->setObjectName(QStringLiteral("sidebarProfile"));
    profile->setToolTip(QStringLiteral("Mon profil"));
    profile->setCursor(Qt::PointingHandCursor);
    profile->setMinimumHeight(44);
    profile->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; padding: 0; "
                                          "text-align: left; } QPushButton:hover, QPushButton:focus { background: %1; "
                                          "border-radius: 8px; }")
                               .arg(Theme::Color::paper3.name()));
    auto* profileLayout = new QHBoxLayout(profile);
    profileLayout->setContentsMargins(4, 2, 4, 2);
    m_initials = new QLabel(profile);
    m_initials->setObjectName(QStringLiteral("sidebarInitials"));
    m_initials->setFixedSize(34, 34);
    m_initials->setAlignment(Qt::AlignCenter);
    m_initials->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 17px; font-weight: 700;")
                                  .arg(Theme::Color::forest.name()));
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    m_userName = new QLabel(profile);
    m_userName->setObjectName(QStringLiteral("sidebarUserName"));
    m_userName->setStyleSheet(QStringLiteral("font-weight: 600; color: %1; background: transparent;")
                                  .arg(Theme::Color::inkDark.name()));
    auto* mine = new QLabel(QStringLiteral("Mon profil"), profile);
    mine->setStyleSheet(QStringLiteral("font-size: 8pt; color: %1; background: transparent;")
                            .arg(Theme::Color::inkSecondary.name()));
    names->addWidget(m_userName);
    names->addWidget(mine);
    profileLayout->addWidget(m_initials);
    profileLayout->addLayout(names, 1);
    // The reason is the same as in fillRow: clicks on the initials or names must reach the profile
    // button.
    for (QLabel* label : profile->findChildren<QLabel*>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(profile, &QPushButton::clicked, this, [this] { Q_EMIT navigateRequested(QStringLiteral("/profil")); });
    userRow->addWidget(profile, 1);
    auto* signOut = new QPushButton(this);
    signOut->setIcon(QIcon(OutlineIcon::pixmap(OutlineIcon::signOut, Theme::Color::ink, 18, 2.0)));
    signOut->setObjectName(QStringLiteral("sidebarSignOut"));
    signOut->setToolTip(QStringLiteral("Déconnexion"));
    signOut->setAccessibleName(QStringLiteral("Déconnexion"));
    signOut->setProperty("kind", "secondary");
    signOut->setFixedSize(36, 36);
    signOut->setStyleSheet(QStringLiteral("padding: 0;"));
    connect(signOut, &QPushButton::clicked, this, &Sidebar::signOutRequested);
    userRow->addWidget(signOut);
    layout->addLayout(userRow);

    // A model change can alter the school name, the year and the sections, so the card and the
    // menu are rebuilt together. The footer depends only on the path and the stored user, so it is
    // left alone.
    connect(m_model, &SidebarModel::changed, this, [this] {
        rebuildSchoolCard();
        rebuildMenu();
    });
    // Going online or offline reloads the model, because the state of an entry depends on
    // connectivity.
    connect(&m_connectivity, &Connectivity::onlineChanged, this, [this] { reload(); });
    // The card and footer are filled at once from stored settings. The menu itself is first built
    // only when the model emits changed or a path is set.
    rebuildSchoolCard();
    rebuildFooter();
    reload();
}

void Sidebar::reload()
{
    // The model is given the connectivity state as it is at the moment of this call.
    m_model->load(m_connectivity.isOnline());
}

void Sidebar::setCurrentPath(const QString& path)
{
    // The path is stored first because both rebuilds read m_currentPath to mark the active
    // entries.
    m_currentPath = path;
    rebuildFooter();
    rebuildMenu();
}

QPushButton* Sidebar::linkButton(const QString& name, const QString& text, const QString& path,
                                 const QString& icon, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(32);
    button->setStyleSheet(entryStyle());
    // Footer links never carry a tag and keep the ink icon colour. Their active look comes only
    // from the style sheet and rebuildFooter.
    fillRow(button, iconPixmap(icon, Theme::Color::ink, 18, devicePixelRatioF()), text, {});
    connect(button, &QPushButton::clicked, this, [this, path] { Q_EMIT navigateRequested(path); });
    return button;
}

QPixmap Sidebar::iconPixmap(const QString& pathData, const QColor& color, int size, qreal ratio)
{
    return OutlineIcon::pixmap(pathData, color, size, ratio);
}

QPushButton* Sidebar::entryButton(const MenuEntry& entry, QWidget* parent)
{
    // Enabled and active are read once, when the button is built, so a later change in
    // connectivity or path shows only after rebuildMenu runs again.
    const bool online = m_connectivity.isOnline();
    const bool enabled = entry.isEnabled(online);
    const bool active = entry.isActiveOn(m_currentPath);
    auto* button = new QPushButton(parent);
    // The object name uses the key, or the label when the key is empty, so entries can be found by
    // name. This is why rebuildMenu pulls old widgets out of the tree immediately.
    button->setObjectName(QStringLiteral("menuEntry_") + (entry.key.isEmpty() ? entry.label : entry.key));
    button->setAccessibleName(entry.label);
    button->setFixedHeight(34);
    button->setProperty("active", active);
    button->setStyleSheet(entryStyle());
    button->setEnabled(enabled);
    if (enabled)
        button->setCursor(Qt::PointingHandCursor);
    else
        button->setToolTip(QStringLiteral("Indisponible hors ligne"));
    // Disabled takes precedence over active, so an active entry shown offline still gets the grey
    // icon.
    const QColor iconColor = !enabled ? Theme::Color::inkSecondary
                             : active ? Theme::Color::forest
                                      : Theme::Color::ink;
    // A disabled entry gets the "hors ligne" tag, which also shrinks the room left for its label
    // in fillRow.
    fillRow(button, iconPixmap(entry.icon, iconColor, 18, devicePixelRatioF()), entry.label,
            enabled ? QString() : QStringLiteral("hors ligne"));
    // fillRow may have set the full label as the tooltip when it elided the text. Setting the
    // tooltip again here makes the offline notice the one that remains.
    if (!enabled)
        button->setToolTip(QStringLiteral("Indisponible hors ligne"));
    // Link entries navigate inside the app by nativePath. Every other entry asks for the web
    // portal at webPath.
    if (entry.isLink()) {
        // The path is copied into the lambda, so the slot does not depend on the entry reference
        // outliving this call.
        const QString path = entry.nativePath;
        connect(button, &QPushButton::clicked, this, [this, path] { Q_EMIT navigateRequested(path); });
    } else {
        const QString webPath = entry.webPath;
        connect(button, &QPushButton::clicked, this, [this, webPath] { Q_EMIT webPortalRequested(webPath); });
    }
    return button;
}

void Sidebar::rebuildMenu()
{
    // takeAt(0) is repeated until it returns null, which also removes the trailing stretch. Spacer
    // items have no widget, so only the layout item itself is deleted.
    while (QLayoutItem* item = m_menuLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Out of the tree at once: a rebuilt entry must be the only one found by its name.
            widget->hide();
            widget->setParent(nullptr);
            // Destruction is deferred because rebuildMenu can run from the clicked handler of a
            // section title that is itself being removed.
            widget->deleteLater();
        }
        delete item;
    }
    const NavigationMenu& menu = m_model->menu();
    // When there are no sections, the menu shows a loading label while the model is loading.
    // Otherwise it shows a gold box with the model's unavailableText and a retry button wired to
    // reload.
    if (menu.sections.isEmpty()) {
        if (m_model->isLoading()) {
            auto* loading = new QLabel(QStringLiteral("Chargement du menu…"), m_menu);
            loading->setObjectName(QStringLiteral("menuLoading"));
            loading->setProperty("role", "secondary");
            loading->setContentsMargins(16, 8, 16, 8);
            m_menuLayout->addWidget(loading);
        } else {
            auto* box = new QFrame(m_menu);
            box->setObjectName(QStringLiteral("menuUnavailable"));
            box->setStyleSheet(QStringLiteral("QFrame#menuUnavailable { background: %1; border: 1px solid %2; "
                                              "border-radius: 8px; }")
                                   .arg(Theme::Color::goldLight.name(), Theme::Color::gold.name()));
            auto* boxLayout = new QVBoxLayout(box);
            auto* heading = new QLabel(QStringLiteral("Menu indisponible"), box);
            heading->setStyleSheet(QStringLiteral("font-weight: 700; background: transparent;"));
            auto* text = new QLabel(m_model->unavailableText(), box);
            text->setObjectName(QStringLiteral("menuUnavailableText"));
            text->setWordWrap(true);
            text->setStyleSheet(QStringLiteral("background: transparent; font-size: 9pt;"));
            auto* retry = new QPushButton(QStringLiteral(" Réessayer"), box);
            retry->setObjectName(QStringLiteral("menuRetry"));
            retry->setAccessibleName(QStringLiteral("Réessayer"));
            connect(retry, &QPushButton::clicked, this, &Sidebar::reload);
            boxLayout->addWidget(heading);
            boxLayout->addWidget(text);
            boxLayout->addWidget(retry, 0, Qt::AlignLeft);
            // The holder exists only to give the box side margins inside the menu column.
            auto* holder = new QWidget(m_menu);
            auto* holderLayout = new QVBoxLayout(holder);
            holderLayout->setContentsMargins(12, 4, 12, 4);
            holderLayout->addWidget(box);
            m_menuLayout->addWidget(holder);
        }
        // The stretch keeps the content packed at the top of the scroll area.
        m_menuLayout->addStretch(1);
        return;
    }
    for (const MenuSection& section : menu.sections) {
        // A section with a direct entry is drawn as that single entry, with no title and no
        // collapse toggle.
        if (section.direct) {
            m_menuLayout->addWidget(entryButton(*section.direct, m_menu));
            continue;
        }
        // Collapse state is keyed by section title and kept across rebuilds and reloads. Sections
        // sharing a title therefore collapse together.
        const bool collapsed = m_collapsed.contains(section.title);
        auto* title = new QPushButton(m_menu);
        title->setObjectName(QStringLiteral("menuSection_") + section.title);
        title->setAccessibleName(section.title);
        title->setCursor(Qt::PointingHandCursor);
        title->setFixedHeight(30);
        title->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; text-align: left; "
                                            "padding: 0; } QPushButton:focus { background: %1; }")
                                 .arg(Theme::Color::paper3.name()));
        auto* titleRow = new QHBoxLayout(title);
        titleRow->setContentsMargins(16, 8, 12, 0);
        auto* titleText = new QLabel(section.title.toUpper(), title);
        titleText->setStyleSheet(QStringLiteral("color: %1; font-size: 8pt; font-weight: 700; letter-spacing: 1px;")
                                     .arg(Theme::Color::inkSecondary.name()));
        auto* chevron = new QLabel(collapsed ? QStringLiteral("›") : QStringLiteral("⌄"), title);
        chevron->setObjectName(QStringLiteral("sectionChevron"));
        chevron->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::Color::inkSecondary.name()));
        titleRow->addWidget(titleText, 1);
        titleRow->addWidget(chevron);
        for (QLabel* label : title->findChildren<QLabel*>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QString key = section.title;
        // remove returns false when the key was absent, and the key is then inserted, so each
        // click flips the state. The whole menu is rebuilt so that the chevron and the items
        // follow.
        connect(title, &QPushButton::clicked, this, [this, key] {
            if (!m_collapsed.remove(key))
                m_collapsed.insert(key);
            rebuildMenu();
        });
        m_menuLayout->addWidget(title);
        if (collapsed)
            continue;
        // Groups come before the section's ungrouped items, and each group gets its own gold
        // heading.
        for (const MenuGroup& group : section.groups) {
            auto* heading = new QLabel(group.label, m_menu);
            heading->setObjectName(QStringLiteral("menuGroup_") + group.label);
            heading->setContentsMargins(18, 6, 12, 2);
            heading->setStyleSheet(QStringLiteral("color: %1; font-size: 8pt; font-weight: 600;")
                                       .arg(Theme::Color::gold.name()));
            m_menuLayout->addWidget(heading);
            for (const MenuEntry& entry : group.items)
                m_menuLayout->addWidget(entryButton(entry, m_menu));
        }
        for (const MenuEntry& entry : section.items)
            m_menuLayout->addWidget(entryButton(entry, m_menu));
    }
    m_menuLayout->addStretch(1);
}

void Sidebar::rebuildSchoolCard()
{
    // The school name falls back from the menu's etablissementNom to the stored user's, and then
    // to "Orsel Desktop".
    const std::optional<SessionUser> user = currentUser(m_settings);
    QString name = m_model->menu().etablissementNom;
    if (name.isEmpty() && user)
        name = user->etablissementNom();
    if (name.isEmpty())
        name = QStringLiteral("Orsel Desktop");
    // The visible name is elided to fixedWidth - 60, while the tooltip and the accessible name
    // carry the full name.
    m_schoolName->setText(fontMetrics().elidedText(name, Qt::ElideRight, fixedWidth - 60));
    m_schoolName->setToolTip(name);
    m_schoolName->setAccessibleName(name);
    const QString label = Roles::label(user ? user->role() : QString());
    m_roleLabel->setText(label);
    // The role and year rows are hidden when empty, so the card shrinks instead of showing blank
    // lines.
    m_roleLabel->setVisible(!label.isEmpty());
    m_year->setText(m_model->menu().anneeScolaire);
    m_year->setVisible(!m_model->menu().anneeScolaire.isEmpty());
}

void Sidebar::rebuildFooter()
{
    // A footer link is active only when the current path equals its path exactly.
    m_syncLink->setProperty("active", m_currentPath == QLatin1String("/sync-status"));
    m_settingsLink->setProperty("active", m_currentPath == QLatin1String("/parametres"));
    for (QPushButton* link : {m_syncLink, m_settingsLink})
        link->setStyleSheet(entryStyle()); // re-polish after the property change
    const std::optional<SessionUser> user = currentUser(m_settings);
    m_initials->setText(initialsOf(user));
    m_userName->setText(fullNameOf(user));
    // The profile button is found by the object name set in the constructor, so the two names must
    // stay identical.
    findChild<QPushButton*>(QStringLiteral("sidebarProfile"))->setAccessibleName(QStringLiteral("Mon profil"));
}
