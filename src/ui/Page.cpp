#include "ui/Page.h"

#include "ui/MessageBand.h"
#include "ui/Theme.h"
#include "ui/ViewHeader.h"

#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcPage, "korvane.ui")

Page::Page(const QString& title, const QString& line, QWidget* parent) : QWidget(parent)
{
    m_top = new QVBoxLayout(this);
    m_top->setContentsMargins(Theme::viewMargins);
    m_header = new ViewHeader(title, line, this);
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
    if (m_navigate)
        m_navigate(target, replace);
}

void Page::followConnectivity(Connectivity& connectivity)
{
    m_header->setVisible(true);
    m_header->followConnectivity(connectivity);
}

void Page::reportFailure(const QString& shown, const QString& logPrefix, const QString& detail)
{
    if (!logPrefix.isEmpty())
        qCWarning(lcPage).noquote() << logPrefix << detail;
    m_messages->showError(shown);
}

void Page::reportSuccess(const QString& text, int clearAfterSecs)
{
    m_messages->showSuccess(text, clearAfterSecs * 1000);
}
