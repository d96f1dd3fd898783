/*
 * Shows a SnapshotPageModel's state on the page scaffold: a loading label, an error band with a
 * retry button, or the page widget with its secondary lines, badge, refresh button and
 * builder-made content. The constructor makes the model its child and connects retry, refresh and
 * connectivity changes to reload, and model changes to show. It then shows the initial state and
 * starts a load. show sets visibility from the payload and the loading flag, and calls the builder
 * only when the model's payload version differs from the one last built.
 */
#include "ui/SnapshotPage.h"

#include "sync/Connectivity.h"
#include "ui/Badge.h"
#include "ui/MessageBand.h"
#include "ui/SnapshotPageModel.h"
#include "ui/Theme.h"
#include "ui/ViewHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SnapshotPage::SnapshotPage(Texts texts, SnapshotPageModel* model, Connectivity& connectivity, Builder builder,
                           QWidget* parent)
    : Page(texts.title, texts.lines.value(0), parent), m_model(model), m_connectivity(connectivity),
      m_builder(std::move(builder))
{
    // The model becomes a child of the page and is deleted with it.
    m_model->setParent(this);
    body()->setSpacing(14);

    m_loading = new QLabel(texts.loading, this);
    m_loading->setObjectName(QStringLiteral("snapshotLoading"));
    m_loading->setProperty("role", "secondary");
    body()->addWidget(m_loading);

    messages()->setObjectName(QStringLiteral("snapshotError"));
    m_retry = new QPushButton(QStringLiteral("Réessayer"), this);
    m_retry->setObjectName(QStringLiteral("snapshotRetry"));
    m_retry->setAccessibleName(QStringLiteral("Réessayer"));
    body()->addWidget(m_retry, 0, Qt::AlignLeft);

    m_page = new QWidget(this);
    auto* page = new QVBoxLayout(m_page);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(14);
    auto* header = new QHBoxLayout;
    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    for (int i = 1; i < texts.lines.size(); ++i) {
        auto* line = new QLabel(texts.lines.at(i), m_page);
        line->setObjectName(QStringLiteral("snapshotLine%1").arg(i));
        line->setProperty("role", "secondary");
        line->setWordWrap(true);
        lines->addWidget(line);
    }
    header->addLayout(lines, 1);
    m_actions = new QHBoxLayout;
    m_actions->setSpacing(8);
    m_badge = new Badge(QString(), Theme::Tone::Caution, m_page);
    m_badge->setObjectName(QStringLiteral("snapshotBadge"));
    m_actions->addWidget(m_badge, 0, Qt::AlignTop);
    m_refresh = new QPushButton(QStringLiteral("Actualiser"), m_page);
    m_refresh->setObjectName(QStringLiteral("snapshotRefresh"));
    m_refresh->setAccessibleName(QStringLiteral("Actualiser"));
    m_refresh->setProperty("kind", "secondary");
    m_actions->addWidget(m_refresh, 0, Qt::AlignTop);
    header->addLayout(m_actions);
    page->addLayout(header);
    m_contentSlot = new QVBoxLayout;
    page->addLayout(m_contentSlot);
    body()->addWidget(m_page);
    body()->addStretch(1);

    connect(m_retry, &QPushButton::clicked, this, &SnapshotPage::reload);
    connect(m_refresh, &QPushButton::clicked, this, &SnapshotPage::reload);
    connect(m_model, &SnapshotPageModel::changed, this, &SnapshotPage::show);
    connect(&m_connectivity, &Connectivity::onlineChanged, this, &SnapshotPage::reload);
    show();
    reload();
}

void SnapshotPage::addHeaderWidget(QWidget* widget)
{
    widget->setParent(m_page);
    // Index 1 places the widget after the badge and before "Actualiser". Each later call inserts
    // at the same index, so widgets added later appear to the left of earlier ones.
    m_actions->insertWidget(1, widget, 0, Qt::AlignTop);
}

void SnapshotPage::reload()
{
    m_model->load(m_connectivity.isOnline());
}

void SnapshotPage::rebuildContent()
{
    // A present payload always has a version of at least 1, so 0 never matches and show calls the
    // builder again.
    m_builtVersion = 0;
    show();
}

void SnapshotPage::show()
{
    const auto& payload = m_model->payload();
    const bool online = m_connectivity.isOnline();
    // There are three states: no payload while loading shows only the loading text, no payload
    // after loading shows the error and retry, and any payload shows the page. With a payload, a
    // failed reload shows no message and the previous content stays.
    const bool loadingOnly = !payload && m_model->isLoading();
    const bool failed = !payload && !m_model->isLoading();
    // While the first load runs, only its text.
    header()->setVisible(!loadingOnly);
    m_loading->setVisible(loadingOnly);
    m_retry->setVisible(failed);
    m_page->setVisible(payload.has_value());
    if (failed)
        messages()->showMessage(m_model->error(), Theme::Tone::Caution);
    else
        messages()->clearMessage();
    if (!payload)
        return;
    // The text is empty when online with a fresh payload, and the badge is then hidden.
    const QString badge = m_model->badgeText(online);
    m_badge->setText(badge);
    m_badge->setVisible(!badge.isEmpty());
    // The content is rebuilt for each new payload, not for each change of the loading flag.
    if (m_content && m_builtVersion == m_model->payloadVersion())
        return;
    if (m_content) {
        // Hiding removes the old content from view at once, and deleteLater defers its deletion
        // until control returns to the event loop.
        m_content->hide();
        m_content->deleteLater();
    }
    // With no builder, or a builder that returns null, m_content stays null, so every later show
    // calls the builder again.
    m_content = m_builder ? m_builder(*payload, m_page) : nullptr;
    if (m_content)
        m_contentSlot->addWidget(m_content);
    m_builtVersion = m_model->payloadVersion();
}
