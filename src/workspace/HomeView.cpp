/*
 * Builds the home screen of a teacher or of school life: a title and a line, three counter tiles,
 * and a grid of action cards whose clicks hand a route path to the navigate callback. The absence
 * and pending tiles mirror a HomeCounters that reads only while the view is shown; showEvent
 * starts it and hideEvent stops it. The network tile follows Connectivity's onlineChanged. The two
 * kinds differ in texts, log prefix and card list, and both lists end with the sync diagnostic
 * card.
 */
#include "workspace/HomeView.h"

#include "sync/Connectivity.h"
#include "ui/CounterTile.h"
#include "ui/Theme.h"
#include "workspace/HomeCounters.h"
#include "workspace/OutlineIcon.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// One home card: name suffixes the object name, icon names an OutlineIcon, title and description
// are both the visible and the accessible texts, and path is what navigate receives.
struct Action
{
    QString name;
    QString icon;
    QString title;
    QString description;
    QString path;
};

QPushButton* actionCard(const Action& action, QWidget* parent)
{
    // The whole card is a button, so it takes focus, keyboard activation and clicks; its own style
    // sheet overrides the application's filled-button look with a card look.
    auto* card = new QPushButton(parent);
    card->setObjectName(QStringLiteral("homeCard_") + action.name);
    card->setAccessibleName(action.title);
    card->setAccessibleDescription(action.description);
    card->setCursor(Qt::PointingHandCursor);
    card->setMinimumHeight(96);
    card->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 10px; "
                                       "text-align: left; padding: 0; }"
                                       "QPushButton:hover, QPushButton:focus { border: 1px solid %3; background: %4; }")
                            .arg(Theme::Color::paper.name(), Theme::Color::paper4.name(), Theme::Color::forest.name(),
                                 Theme::Color::paper2.name()));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 12, 16, 12);
    auto* icon = new QLabel(card);
    // The icon is drawn at 24 pixels, scaled by the card's device pixel ratio at creation time, so
    // it stays sharp on high-density screens.
    icon->setPixmap(OutlineIcon::pixmap(action.icon, Theme::Color::forest, 24, card->devicePixelRatioF()));
    icon->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* title = new QLabel(action.title, card);
    title->setStyleSheet(QStringLiteral("font-weight: 700; color: %1; background: transparent;")
                             .arg(Theme::Color::inkDark.name()));
    auto* description = new QLabel(action.description, card);
    description->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                   .arg(Theme::Color::inkSecondary.name()));
    for (QLabel* label : {icon, title, description}) {
        // The labels let mouse events through, so clicks, hover and the pointing cursor all belong
        // to the button under them.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(label);
    }
    return card;
}
} // namespace

HomeView::HomeView(Kind kind, DbService& db, Connectivity& connectivity, bool linkedTeacher,
                   std::function<void(const QString&)> navigate, QWidget* parent)
    : QWidget(parent)
{
    const bool teacher = kind == Kind::Teacher;
    setObjectName(teacher ? QStringLiteral("teacherHome") : QStringLiteral("schoolLifeHome"));
    // The counters are parented to the view and log under a prefix that names the home.
    m_counters = new HomeCounters(db, teacher ? QStringLiteral("Accueil enseignant:")
                                              : QStringLiteral("Accueil vie scolaire:"), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Theme::viewMargins);
    layout->setSpacing(14);
    auto* title = new QLabel(teacher ? QStringLiteral("Accueil enseignant") : QStringLiteral("Accueil vie scolaire"), this);
    title->setObjectName(QStringLiteral("homeTitle"));
    title->setProperty("role", "display");
    title->setFont(Theme::displayFont(Theme::viewTitleSize));
    layout->addWidget(title);
    auto* line = new QLabel(teacher ? QStringLiteral("Choisissez une action pour commencer votre journée.")
                                    : QStringLiteral("Gérer les présences et la sécurité des élèves."), this);
    line->setProperty("role", "secondary");
    layout->addWidget(line);

    auto* tiles = new QHBoxLayout;
    // The counters show "0" until the first reading; the network tile gets its text from
    // showNetwork below.
    m_absences = new CounterTile(QStringLiteral("Absences du jour"), QStringLiteral("0"), this);
    m_absences->setObjectName(QStringLiteral("homeAbsences"));
    m_pending = new CounterTile(QStringLiteral("Sync en attente"), QStringLiteral("0"), this);
    m_pending->setObjectName(QStringLiteral("homePending"));
    m_network = new CounterTile(QStringLiteral("Réseau"), QString(), this);
    m_network->setObjectName(QStringLiteral("homeNetwork"));
    for (CounterTile* tile : {m_absences, m_pending, m_network})
        tiles->addWidget(tile, 1);
    layout->addLayout(tiles);

    QList<Action> actions;
    if (teacher) {
        // The slot roll-call card appears only when linkedTeacher is true, so a teacher home has
        // four or five cards; a school-life home always has five.
        if (linkedTeacher)
            actions.append({QStringLiteral("appelCreneau"), OutlineIcon::clock, QStringLiteral("Appel par créneau"),
                            QStringLiteral("Faire l’appel de votre séance"), QStringLiteral("/appel-creneau")});
        actions.append({QStringLiteral("notes"), OutlineIcon::pencil, QStringLiteral("Grille de notes"),
                        QStringLiteral("Saisir ou corriger des notes"), QStringLiteral("/pedagogie")});
        actions.append({QStringLiteral("edt"), OutlineIcon::calendar, QStringLiteral("Emploi du temps"),
                        QStringLiteral("Consulter votre EDT"), QStringLiteral("/emploi-du-temps")});
        actions.append({QStringLiteral("cahierTexte"), OutlineIcon::book, QStringLiteral("Cahier de textes"),
                        QStringLiteral("Publier devoirs et leçons"), QStringLiteral("/cahier-texte")});
    } else {
        actions.append({QStringLiteral("appel"), OutlineIcon::check, QStringLiteral("Appel journalier"),
                        QStringLiteral("Marquer les présences par classe"), QStringLiteral("/appel")});
        actions.append({QStringLiteral("justifications"), OutlineIcon::file, QStringLiteral("Justifier une absence"),
                        QStringLiteral("Enregistrer un motif d’absence"), QStringLiteral("/justifications")});
        actions.append({QStringLiteral("sorties"), OutlineIcon::exit, QStringLiteral("Sorties anticipées"),
                        QStringLiteral("Autoriser une sortie exceptionnelle"), QStringLiteral("/sorties-anticipees")});
        actions.append({QStringLiteral("infirmerie"), OutlineIcon::cross, QStringLiteral("Infirmerie"),
                        QStringLiteral("Saisir une visite ou un soin"), QStringLiteral("/infirmerie")});
    }
    actions.append({QStringLiteral("syncStatus"), OutlineIcon::sync, QStringLiteral("Diagnostic sync"),
                    QStringLiteral("Vérifier la file hors-ligne"), QStringLiteral("/sync-status")});

    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    QWidget* previous = nullptr;
    // Cards fill rows of three: with five cards, row 0 holds three and row 1 holds two, and card 4
    // lands at row 1, column 1.
    for (int i = 0; i < actions.size(); ++i) {
        QPushButton* card = actionCard(actions.at(i), this);
        const QString path = actions.at(i).path;
        // navigate and path are captured by value, so each card keeps its own route after the
        // loop's locals are gone.
        connect(card, &QPushButton::clicked, this, [navigate, path] { navigate(path); });
        grid->addWidget(card, i / 3, i % 3);
        // Tab order is chained in list order, which matches the reading order of the grid.
        if (previous)
            setTabOrder(previous, card);
        previous = card;
    }
    layout->addLayout(grid);
    layout->addStretch(1);

    connect(m_counters, &HomeCounters::countsChanged, this, &HomeView::showCounts);
    connect(&connectivity, &Connectivity::onlineChanged, this, &HomeView::showNetwork);
    // Both are shown once now, so the tiles are filled before the first reading or the first
    // connectivity change.
    showCounts();
    showNetwork(connectivity.isOnline());
}

void HomeView::showCounts()
{
    const HomeCounters::Counts counts = m_counters->counts();
    m_absences->setValue(QString::number(counts.absencesToday));
    m_pending->setValue(QString::number(counts.pendingSync));
    // Any pending change gives the pending tile the Caution tone and zero gives it Good; the
    // absence tile's tone is never set here.
    m_pending->setTone(counts.pendingSync > 0 ? Theme::Tone::Caution : Theme::Tone::Good);
}

void HomeView::showNetwork(bool online)
{
    m_network->setValue(online ? QStringLiteral("En ligne") : QStringLiteral("Hors-ligne"));
    m_network->setTone(online ? Theme::Tone::Good : Theme::Tone::Caution);
}

void HomeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each show reads at once and restarts the 8-second timer.
    m_counters->start();
}

void HomeView::hideEvent(QHideEvent* event)
{
    // Stopping before the base handler runs means a hidden home no longer queries the database.
    m_counters->stop();
    QWidget::hideEvent(event);
}
