/*
 * Builds the main area's header and keeps it in step with the refresh model and the connectivity
 * monitor. The constructor lays out the text column, the refresh message with its dismiss button,
 * the offline dot, the connectivity badge and the refresh button. It then wires the model's
 * signals and calls each show method once, so the header matches the current state without waiting
 * for a change. One 90 ms timer drives tick(), which spins the refresh icon during a refresh and
 * pulses the offline dot. showOnline and showRunning each start or stop that timer after checking
 * the other's condition, so neither stops an animation the other still needs.
 */
#include "workspace/WorkspaceHeader.h"

#include "host/platform/Clock.h"
#include "session/SessionUser.h"
#include "session/SettingsStore.h"
#include "sync/Connectivity.h"
#include "ui/Badge.h"
#include "ui/ElidedLabel.h"
#include "ui/Theme.h"
#include "workspace/RefreshModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Draws a 32×32 circular arrow turned by angle degrees: a 280° arc that starts at 30° (QPainter
// arcs are in sixteenths of a degree) with a triangular head at its start; tick() passes multiples
// of 30 to turn it step by step.
QIcon refreshIcon(int angle, const QColor& color)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(16, 16);
    painter.rotate(angle);
    painter.setPen(QPen(color, 3.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(QRectF(-10, -10, 20, 20), 30 * 16, 280 * 16);
    painter.setBrush(color);
    painter.setPen(Qt::NoPen);
    // The point at 30° on the radius-10 circle (cos 30° ≈ 0.866, sin 30° = 0.5, y negated because
    // y grows downward), which is where the arc begins.
    const QPointF tip(10 * 0.866, -10 * 0.5);
    painter.drawPolygon(QPolygonF({tip + QPointF(-5, -4), tip + QPointF(5, -3), tip + QPointF(0, 5)}));
    return QIcon(pixmap);
}
} // namespace

WorkspaceHeader::WorkspaceHeader(Connectivity& connectivity, RefreshModel& refresh, const SettingsStore& settings,
                                 QWidget* parent)
    : QFrame(parent), m_connectivity(connectivity), m_refresh(refresh), m_settings(settings)
{
    // The style sheet selects by this object name, so the background and bottom border apply to
    // the header frame alone and not to the labels and buttons inside it.
    setObjectName(QStringLiteral("workspaceHeader"));
    setStyleSheet(QStringLiteral("QFrame#workspaceHeader { background: %1; border-bottom: 1px solid %2; }")
                      .arg(Theme::Color::paper.name(), Theme::Color::paper4.name()));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(28, 14, 24, 14);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_welcome = new ElidedLabel(this);
    m_welcome->setObjectName(QStringLiteral("headerWelcome"));
    m_welcome->setProperty("role", "display");
    m_welcome->setFont(Theme::displayFont(14));
    m_subtitle = new ElidedLabel(this);
    m_subtitle->setObjectName(QStringLiteral("headerSubtitle"));
    m_subtitle->setProperty("role", "secondary");
    texts->addWidget(m_welcome);
    texts->addWidget(m_subtitle);
    // Kept so addStatusLine() can append lines under the subtitle later.
    m_texts = texts;
    // A stretch of 1 gives the text column all the spare width and pushes the message, badge and
    // button to the right edge.
    layout->addLayout(texts, 1);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("headerRefreshMessage"));
    m_message->setWordWrap(true);
    m_message->setMaximumWidth(360);
    m_message->hide();
    layout->addWidget(m_message);
    m_dismiss = new QPushButton(QStringLiteral("×"), this);
    m_dismiss->setObjectName(QStringLiteral("headerDismissMessage"));
    m_dismiss->setAccessibleName(QStringLiteral("Fermer le message"));
    m_dismiss->setToolTip(QStringLiteral("Fermer le message"));
    m_dismiss->setProperty("kind", "secondary");
    m_dismiss->setCursor(Qt::PointingHandCursor);
    m_dismiss->hide();
    layout->addWidget(m_dismiss);
    m_dot = new QLabel(QStringLiteral("●"), this);
    m_dot->setObjectName(QStringLiteral("headerOfflineDot"));
    layout->addWidget(m_dot);
    m_badge = new Badge(QString(), Theme::Tone::Good, this);
    m_badge->setObjectName(QStringLiteral("headerConnectivity"));
    layout->addWidget(m_badge);
    m_button = new QPushButton(QStringLiteral("Actualiser"), this);
    m_button->setObjectName(QStringLiteral("headerRefresh"));
    m_button->setAccessibleName(QStringLiteral("Actualiser"));
    m_button->setIcon(refreshIcon(0, Qt::white));
    m_button->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_button);

    m_animation.setInterval(90);
    connect(&m_animation, &QTimer::timeout, this, &WorkspaceHeader::tick);
    // The button is disabled by showRunning() while a refresh runs, so a second click cannot start
    // another one.
    connect(m_button, &QPushButton::clicked, &m_refresh, &RefreshModel::refresh);
    connect(&m_refresh, &RefreshModel::runningChanged, this, &WorkspaceHeader::showRunning);
    connect(&m_refresh, &RefreshModel::messageChanged, this, &WorkspaceHeader::showMessage);
    connect(m_dismiss, &QPushButton::clicked, &m_refresh, &RefreshModel::dismissMessage);
    // messageChanged only reports later changes, so whatever message the model already holds is
    // shown here once.
    showMessage(m_refresh.message());
    connect(&m_connectivity, &Connectivity::onlineChanged, this, &WorkspaceHeader::showOnline);
    showOnline(m_connectivity.isOnline());
    // Called after showOnline(), whose tick() has advanced m_phase; showRunning() puts the phase
    // back to 0 and sets the resting or running icon.
    showRunning(m_refresh.isRunning());
    updateUser();
}

void WorkspaceHeader::showMessage(const QString& message)
{
    // Colour, tooltip and the dismiss button follow the model's failure flag rather than the text:
    // a failure is coral, carries a tooltip and can be dismissed, any other message is forest
    // green. An empty message hides the label.
    const bool failure = m_refresh.isFailure();
    m_message->setText(message);
    m_message->setAccessibleName(message);
    m_message->setToolTip(failure ? message : QString());
    m_message->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;")
                                 .arg((failure ? Theme::Color::coral : Theme::Color::forest).name()));
    m_message->setVisible(!message.isEmpty());
    m_dismiss->setVisible(failure);
}

void WorkspaceHeader::addStatusLine(QWidget* line)
{
    // Reparenting gives the header ownership: the line is deleted along with the header.
    line->setParent(this);
    m_texts->addWidget(line);
}

QString WorkspaceHeader::frenchDay(const QDate& date)
{
    // The locale is fixed to French whatever the system's; "d" has no leading zero, so the 5th
    // reads "5" and not "05".
    return QLocale(QLocale::French, QLocale::France).toString(date, QStringLiteral("dddd d MMMM"));
}

void WorkspaceHeader::updateUser()
{
    const std::optional<SessionUser> user = currentUser(m_settings);
    QString name = QStringLiteral("Utilisateur");
    QString school;
    if (user) {
        // The first name falls back to the generic name when empty; trimming drops the joining
        // space when a part is missing, and when both parts are empty the default "Utilisateur" is
        // kept.
        const QString first = user->prenom().isEmpty() ? user->name() : user->prenom();
        const QString full = (first + QLatin1Char(' ') + user->nom()).trimmed();
        if (!full.isEmpty())
            name = full;
        school = user->etablissementNom();
    }
    m_welcome->setFullText(QStringLiteral("Bienvenue, ") + name);
    const QString day = frenchDay(Clock::nowLocal().date());
    // Yields "school — day", or the day alone when the user or their school name is missing.
    m_subtitle->setFullText(school.isEmpty() ? day : school + QStringLiteral(" — ") + day);
}

void WorkspaceHeader::showOnline(bool online)
{
    m_badge->setText(online ? QStringLiteral("En ligne") : QStringLiteral("Hors-ligne"));
    m_badge->setTone(online ? Theme::Tone::Good : Theme::Tone::Caution);
    m_badge->setToolTip(online ? QStringLiteral("Connexion Internet active")
                               : QStringLiteral("Connexion Internet indisponible"));
    m_badge->setAccessibleName(m_badge->text());
    m_button->setToolTip(online ? QStringLiteral("Synchroniser puis actualiser les données")
                                : QStringLiteral("Actualiser les données locales"));
    m_dot->setVisible(!online);
    // The timer runs while offline (the dot pulses) or while a refresh runs (the icon spins);
    // tick() is called at once so the dot takes its colour now rather than 90 ms later.
    if (!online || m_refresh.isRunning())
        m_animation.start();
    else
        m_animation.stop();
    tick();
}

void WorkspaceHeader::showRunning(bool running)
{
    m_button->setEnabled(!running);
    m_button->setText(running ? QStringLiteral("Synchronisation...") : QStringLiteral("Actualiser"));
    // Restarting the phase makes each spin begin from the upright icon; the icon is grey while
    // running and white at rest.
    m_phase = 0;
    if (running || !m_connectivity.isOnline())
        m_animation.start();
    else
        m_animation.stop();
    m_button->setIcon(refreshIcon(0, running ? Theme::Color::inkSecondary : QColor(Qt::white)));
}

void WorkspaceHeader::tick()
{
    // Each tick is 90 ms: the icon turns 30° per tick, a full turn every 12 ticks (1.08 s), and
    // phase / 6 flips every 6 ticks, so phases 0–5 are bright and 6–11 pale. The dot's colour is
    // also updated while online, when it is hidden.
    ++m_phase;
    if (m_refresh.isRunning())
        m_button->setIcon(refreshIcon(m_phase * 30 % 360, Theme::Color::inkSecondary));
    // The offline dot pulses between the caution colour and a pale one.
    const bool bright = (m_phase / 6) % 2 == 0;
    m_dot->setStyleSheet(QStringLiteral("color: %1; font-size: 10pt;")
                             .arg((bright ? Theme::Color::gold : Theme::Color::goldLight.darker(115)).name()));
}
