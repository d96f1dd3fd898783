/*
 * Builds the shared frame of a route view. The header comes first, then an optional back link, the
 * message band, an optional first-sync notice and the body layout. The back link, the notice and
 * navigation are added on demand. Failures and confirmations go through the band.
 */
#include "ui/Page.h"

#include "sync/SyncService.h"
#include "ui/Format.h"
#include "ui/MessageBand.h"
#include "ui/Theme.h"
#include "ui/ViewHeader.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcPage, "korvane.ui")

Page::Page(const QString& title, const QString& line, QWidget* parent) : QWidget(parent)
{
    m_top = new QVBoxLayout(this);
    m_top->setContentsMargins(Theme::viewMargins);
    m_header = new ViewHeader(title, line, this);
    // The header sits at index 0 of m_top, and the insertions below count positions from it.
    m_top->addWidget(m_header);
    // A page without a title (the profile) shows its header only for the offline badge.
    m_header->setVisible(!title.isEmpty());
    m_messages = new MessageBand(this);
    m_messages->setObjectName(QStringLiteral("pageMessage"));
    m_top->addWidget(m_messages);
    m_body = new QVBoxLayout();
    m_body->setContentsMargins(0, 0, 0, 0);
    m_top->addLayout(m_body, 1);
}

void Page::setBackLink(const QString& text, const QString& target)
{
    m_backTarget = target;
    // The button is made once. Later calls only change its text and the target that the click
    // reads at click time.
    if (!m_back) {
        m_back = new QPushButton(this);
        m_back->setObjectName(QStringLiteral("backLink"));
        m_back->setProperty("kind", "secondary");
        m_back->setCursor(Qt::PointingHandCursor);
        // Under the title, above the band.
        m_top->insertWidget(1, m_back, 0, Qt::AlignLeft);
        connect(m_back, &QPushButton::clicked, this, [this] { navigate(m_backTarget); });
    }
    m_back->setText(text);
    m_back->setAccessibleName(text);
}

void Page::navigate(const QString& target, bool replace) const
{
    // Without a navigator set, navigating does nothing.
    if (m_navigate)
        m_navigate(target, replace);
}

void Page::followConnectivity(Connectivity& connectivity)
{
    // Following connectivity shows the header even on an untitled page, for the offline badge.
    m_header->setVisible(true);
    m_header->followConnectivity(connectivity);
}

void Page::followFirstPull(SyncService& sync)
{
    if (!m_firstPull) {
        m_firstPull = new QLabel(this);
        m_firstPull->setObjectName(QStringLiteral("firstPullNotice"));
        m_firstPull->setWordWrap(true);
        m_firstPull->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 6px; padding: 8px 12px;")
                                       .arg(Theme::Color::goldLight.name(), Theme::Color::ink.name()));
        // Below the band, above the view's own widgets.
        m_top->insertWidget(m_top->indexOf(m_messages) + 1, m_firstPull);
    }
    const QString running = QStringLiteral("Première synchronisation en cours…");
    m_firstPull->setText(running);
    m_firstPull->setAccessibleName(running);
    m_firstPull->setVisible(sync.isFirstPullRunning());
    // Every connection uses the label as context, so it is dropped along with the label.
    connect(&sync, &SyncService::syncStarted, m_firstPull, [this, &sync] {
        m_firstPull->setText(QStringLiteral("Première synchronisation en cours…"));
        m_firstPull->setVisible(sync.isFirstPullRunning());
    });
    connect(&sync, &SyncService::pullProgress, m_firstPull, [this, &sync](qint64 merged, qint64 total) {
        if (!sync.isFirstPullRunning())
            return;
        QString text = QStringLiteral("Première synchronisation en cours…");
        // The merged count is capped at the total, and both are grouped: 12000 of 637000 reads "12
        // 000 / 637 000 lignes". Without a known total, only the running text shows.
        if (total > 0)
            text += QLatin1Char(' ') + Format::groupedFrancs(double(std::min(merged, total))) + QStringLiteral(" / ") +
                    Format::groupedFrancs(double(total)) + QStringLiteral(" lignes");
        m_firstPull->setText(text);
        m_firstPull->setAccessibleName(text);
    });
    connect(&sync, &SyncService::syncFinished, m_firstPull, [this] { m_firstPull->hide(); });
}

QLabel* Page::secondaryLabel(const QString& text, QWidget* parent, const QString& objectName)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setProperty("role", "secondary");
    label->setWordWrap(true);
    return label;
}

void Page::reportFailure(const QString& shown, const QString& logPrefix, const QString& detail)
{
    // Nothing is logged without a prefix, but the band always shows the error, with no delay.
    if (!logPrefix.isEmpty())
        qCWarning(lcPage).noquote() << logPrefix << detail;
    m_messages->showError(shown);
}

void Page::reportSuccess(const QString& text, int clearAfterSecs)
{
    // Seconds become milliseconds; 0 keeps the confirmation until the next message.
    m_messages->showSuccess(text, clearAfterSecs * 1000);
}
