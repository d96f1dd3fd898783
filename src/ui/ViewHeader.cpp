/*
 * Builds a view heading: a title in the display face stacked above a secondary line on the left,
 * then any action widgets, then an offline badge at the far right that stays hidden until
 * followConnectivity ties it to the connectivity flag.
 */
#include "ui/ViewHeader.h"

#include "sync/Connectivity.h"
#include "ui/Badge.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ViewHeader::ViewHeader(const QString& title, const QString& line, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    m_row = layout;
    layout->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("viewTitle"));
    m_title->setProperty("role", "display");
    m_title->setFont(Theme::displayFont(Theme::viewTitleSize));
    m_title->setWordWrap(true);
    m_line = new QLabel(line, this);
    m_line->setObjectName(QStringLiteral("viewLine"));
    m_line->setProperty("role", "secondary");
    m_line->setWordWrap(true);
    // An empty line is hidden so it leaves no gap under the title; setLine keeps the same rule.
    m_line->setVisible(!line.isEmpty());
    texts->addWidget(m_title);
    texts->addWidget(m_line);
    layout->addLayout(texts, 1);
    m_offline = new Badge(QStringLiteral("Mode hors-ligne actif"), Theme::Tone::Caution, this);
    m_offline->setObjectName(QStringLiteral("offlineBadge"));
    m_offline->setVisible(false);
    layout->addWidget(m_offline, 0, Qt::AlignTop | Qt::AlignRight);
}

void ViewHeader::addAction(QWidget* action)
{
    action->setParent(this);
    // Inserting at the badge's index keeps the badge rightmost, with the actions in the order they
    // were added.
    m_row->insertWidget(m_row->indexOf(m_offline), action, 0, Qt::AlignTop);
}

void ViewHeader::setTitle(const QString& title)
{
    m_title->setText(title);
}

void ViewHeader::setLine(const QString& line)
{
    m_line->setText(line);
    m_line->setVisible(!line.isEmpty());
}

QString ViewHeader::title() const
{
    return m_title->text();
}

QString ViewHeader::line() const
{
    return m_line->text();
}

void ViewHeader::setOfflineText(const QString& text)
{
    m_offline->setText(text);
}

void ViewHeader::followConnectivity(Connectivity& connectivity)
{
    m_offline->setVisible(!connectivity.isOnline());
    // The current state is shown at once rather than waiting for the next onlineChanged; because
    // this header is the connection's context, the connection ends when the header is destroyed.
    connect(&connectivity, &Connectivity::onlineChanged, this, [this](bool online) { m_offline->setVisible(!online); });
}
