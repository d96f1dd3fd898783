/*
 * Builds the fallback screen for a path that no view handles. A centred card holds a compass icon,
 * a heading, a sentence quoting the path and a button that calls navigate with "/". Every widget
 * is a child of this view, so each one lives and dies with it.
 */
#include "workspace/NotFoundView.h"

#include "ui/Card.h"
#include "ui/Theme.h"
#include "workspace/OutlineIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

NotFoundView::NotFoundView(const QString& path, std::function<void(const QString&)> navigate, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("notFoundView"));
    // A stretch of 1 above and 2 below sets the card above the vertical middle. The stretches on
    // both sides of the row, together with the 560-pixel maximum width, keep it centred
    // horizontally.
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* card = new Card(QString(), this);
    card->setMaximumWidth(560);
    row->addWidget(card, 1);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(2);

    auto* icon = new QLabel(card);
    icon->setPixmap(OutlineIcon::pixmap(OutlineIcon::compass, Theme::Color::gold, 40, 2.0));
    icon->setAlignment(Qt::AlignCenter);
    icon->setAccessibleName(QStringLiteral("Rubrique introuvable"));
    card->body()->addWidget(icon);
    auto* heading = new QLabel(QStringLiteral("Rubrique introuvable"), card);
    heading->setObjectName(QStringLiteral("notFoundHeading"));
    heading->setProperty("role", "display");
    heading->setFont(Theme::displayFont(16));
    heading->setAlignment(Qt::AlignCenter);
    card->body()->addWidget(heading);
    auto* text = new QLabel(card);
    text->setObjectName(QStringLiteral("notFoundText"));
    text->setWordWrap(true);
    text->setTextFormat(Qt::RichText);
    // The path is inserted into rich text, so toHtmlEscaped keeps characters such as < or & from
    // being read as markup.
    text->setText(QStringLiteral("Aucun écran ne correspond à <code style=\"font-family: '%1'\">%2</code>. Si vous y "
                                 "êtes arrivé depuis le menu, signalez-le : c'est un défaut de l'application, pas une "
                                 "manipulation de votre part.")
                      .arg(QString::fromLatin1(Theme::monoFamily), path.toHtmlEscaped()));
    card->body()->addWidget(text);
    auto* home = new QPushButton(QStringLiteral("Revenir à l'accueil"), card);
    home->setObjectName(QStringLiteral("notFoundHome"));
    home->setAccessibleName(QStringLiteral("Revenir à l'accueil"));
    home->setProperty("kind", "secondary");
    home->setCursor(Qt::PointingHandCursor);
    // navigate is captured by value, so the button's lambda holds its own copy.
    connect(home, &QPushButton::clicked, this, [navigate] { navigate(QStringLiteral("/")); });
    card->body()->addWidget(home, 0, Qt::AlignCenter);
}
