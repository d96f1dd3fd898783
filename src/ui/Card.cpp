/*
 * Builds a frame named "card" that holds a title label above a nested vertical body layout. The
 * title is hidden while its text is empty.
 */
#include "ui/Card.h"

#include <QLabel>
#include <QVBoxLayout>

Card::Card(const QString& title, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("card"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 16);
    layout->setSpacing(8);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("cardTitle"));
    // An empty title takes no room in the layout until setTitle gives it some text.
    m_title->setVisible(!title.isEmpty());
    layout->addWidget(m_title);
    m_body = new QVBoxLayout();
    m_body->setSpacing(6);
    layout->addLayout(m_body);
}

void Card::setTitle(const QString& title)
{
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
}

QString Card::title() const
{
    return m_title->text();
}
