#include "ui/SnapshotPage.h"

#include "sync/Connectivity.h"
#include "ui/Badge.h"
#include "ui/MessageBand.h"
#include "ui/SnapshotPageModel.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QLabel* titleLabel(const QString& text, QWidget* parent)
{
    auto* title = new QLabel(text, parent);
    title->setObjectName(QStringLiteral("snapshotTitle"));
    title->setProperty("role", "display");
    title->setFont(Theme::displayFont(Theme::viewTitleSize));
    title->setWordWrap(true);
    return title;
}
} // namespace

SnapshotPage::SnapshotPage(Texts texts, SnapshotPageModel* model, Connectivity& connectivity, Builder builder,
                           QWidget* parent)
    : QWidget(parent), m_texts(std::move(texts)), m_model(model), m_connectivity(connectivity),
      m_builder(std::move(builder))
{
    m_model->setParent(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Theme::viewMargins);
    layout->setSpacing(14);

    m_loading = new QLabel(m_texts.loading, this);
    m_loading->setObjectName(QStringLiteral("snapshotLoading"));
    m_loading->setProperty("role", "secondary");
    layout->addWidget(m_loading);

    m_failure = new QWidget(this);
    auto* failure = new QVBoxLayout(m_failure);
    failure->setContentsMargins(0, 0, 0, 0);
    failure->setSpacing(12);
    failure->addWidget(titleLabel(m_texts.title, m_failure));
    m_error = new MessageBand(m_failure);
    m_error->setObjectName(QStringLiteral("snapshotError"));
    failure->addWidget(m_error);
    m_retry = new QPushButton(QStringLiteral("Réessayer"), m_failure);
    m_retry->setObjectName(QStringLiteral("snapshotRetry"));
    m_retry->setAccessibleName(QStringLiteral("Réessayer"));
    failure->addWidget(m_retry, 0, Qt::AlignLeft);
    failure->addStretch(1);
    layout->addWidget(m_failure);

    m_page = new QWidget(this);
    auto* page = new QVBoxLayout(m_page);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(14);
    auto* header = new QHBoxLayout;
    auto* heading = new QVBoxLayout;
    heading->setSpacing(4);
    heading->addWidget(titleLabel(m_texts.title, m_page));
    for (int i = 0; i < m_texts.lines.size(); ++i) {
        auto* line = new QLabel(m_texts.lines.at(i), m_page);
        line->setObjectName(QStringLiteral("snapshotLine%1").arg(i));
        line->setProperty("role", "secondary");
        line->setWordWrap(true);
        heading->addWidget(line);
    }
    header->addLayout(heading, 1);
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
    page->addStretch(1);
    layout->addWidget(m_page, 1);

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
    m_actions->insertWidget(1, widget, 0, Qt::AlignTop);
}

void SnapshotPage::reload()
{
    m_model->load(m_connectivity.isOnline());
}

void SnapshotPage::rebuildContent()
{
    m_builtVersion = 0;
    show();
}

void SnapshotPage::show()
{
    const auto& payload = m_model->payload();
    const bool online = m_connectivity.isOnline();
    m_loading->setVisible(!payload && m_model->isLoading());
    m_failure->setVisible(!payload && !m_model->isLoading());
    m_page->setVisible(payload.has_value());
    if (!payload) {
        if (!m_model->isLoading())
            m_error->showMessage(m_model->error(), Theme::Tone::Caution);
        return;
    }
    const QString badge = m_model->badgeText(online);
    m_badge->setText(badge);
    m_badge->setVisible(!badge.isEmpty());
    // The content is rebuilt for each new payload, not for each change of the loading flag.
    if (m_content && m_builtVersion == m_model->payloadVersion())
        return;
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = m_builder ? m_builder(*payload, m_page) : nullptr;
    if (m_content)
        m_contentSlot->addWidget(m_content);
    m_builtVersion = m_model->payloadVersion();
}
