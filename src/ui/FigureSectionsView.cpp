/*
 * Builds one card per Figures::Section and one widget per Figures::Line, mapping the figure tones
 * onto the theme's colours. Consecutive tile lines share a TileGrid, and every other line becomes
 * a horizontal row of labels and buttons. Link buttons pass their route to the navigate callback
 * given at construction, which may be empty.
 */
#include "ui/FigureSectionsView.h"

#include "ui/Card.h"
#include "ui/CounterTile.h"
#include "ui/Theme.h"
#include "ui/TileGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using Figures::Kind;
using Figures::Tone;

namespace {
// Ink and Muted have no theme tone and fall back to Neutral; toneColor handles both separately.
Theme::Tone themeTone(Tone tone)
{
    switch (tone) {
    case Tone::Alarm:
        return Theme::Tone::Alarm;
    case Tone::Caution:
        return Theme::Tone::Caution;
    case Tone::Good:
        return Theme::Tone::Good;
    case Tone::Ink:
    case Tone::Muted:
        break;
    }
    return Theme::Tone::Neutral;
}

constexpr int kTileColumns = 4;
} // namespace

QColor FigureSectionsView::toneColor(Tone tone)
{
    switch (tone) {
    case Tone::Ink:
        return Theme::Color::inkDark;
    case Tone::Muted:
        return Theme::Color::inkSecondary;
    default:
        return Theme::toneColor(themeTone(tone));
    }
}

FigureSectionsView::FigureSectionsView(const QList<Figures::Section>& sections,
                                       std::function<void(const QString&)> navigate, QWidget* parent)
    : QWidget(parent), m_navigate(std::move(navigate))
{
    setObjectName(QStringLiteral("figureSections"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    for (const Figures::Section& section : sections)
        layout->addWidget(sectionCard(section));
}

QWidget* FigureSectionsView::sectionCard(const Figures::Section& section)
{
    auto* card = new Card(section.title, this);
    card->setObjectName(QStringLiteral("card"));
    card->setProperty("section", section.id);
    card->setAccessibleName(section.title);
    // Only alarm and caution sections get a tinted background and border; the others keep the
    // card's own style.
    if (section.tone == Tone::Alarm || section.tone == Tone::Caution) {
        const Theme::Tone tone = themeTone(section.tone);
        card->setStyleSheet(QStringLiteral("QFrame#card { background: %1; border: 1px solid %2; }")
                                .arg(Theme::toneBackground(tone).name(), Theme::toneColor(tone).name()));
    }
    TileGrid* tiles = nullptr;
    // Consecutive Tile lines go into one grid; any other line resets tiles, so a later tile starts
    // a new grid below that line.
    for (const Figures::Line& line : section.lines) {
        if (line.kind == Kind::Tile) {
            if (!tiles) {
                tiles = new TileGrid(kTileColumns, card);
                card->body()->addWidget(tiles);
            }
            auto* tile = new CounterTile(line.label, line.value, card);
            tile->setAccessibleName(line.label + QStringLiteral(" : ") + line.value);
            tile->setProperty("tone", int(line.tone));
            // A muted tile gets the secondary ink on its value label instead of a theme tone.
            if (line.tone == Tone::Muted)
                tile->findChild<QLabel*>(QStringLiteral("tileValue"))
                    ->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::Color::inkSecondary.name()));
            else
                tile->setTone(themeTone(line.tone));
            if (!line.hint.isEmpty()) {
                auto* hint = new QLabel(line.hint, tile);
                hint->setObjectName(QStringLiteral("tileHint"));
                hint->setProperty("role", "secondary");
                hint->setWordWrap(true);
                // The hint is appended to the tile's own layout, under its value.
                tile->layout()->addWidget(hint);
            }
            tiles->addTile(tile);
            continue;
        }
        tiles = nullptr;
        card->body()->addWidget(lineWidget(line, card));
    }
    return card;
}

QWidget* FigureSectionsView::linkButton(const QString& text, const QString& path, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("figureLink"));
    button->setProperty("kind", "secondary");
    button->setProperty("path", path);
    button->setAccessibleName(text);
    button->setCursor(Qt::PointingHandCursor);
    // The path is captured by value, and a click does nothing when no navigate callback was given.
    connect(button, &QPushButton::clicked, this, [this, path] {
        if (m_navigate)
            m_navigate(path);
    });
    return button;
}

QWidget* FigureSectionsView::lineWidget(const Figures::Line& line, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("figureLine"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // The line's tone colour is worked out once and used by notes, dots, "Bientôt" text and
    // values.
    const QString color = toneColor(line.tone).name();

    switch (line.kind) {
    case Kind::Heading: {
        auto* heading = new QLabel(line.label, row);
        heading->setObjectName(QStringLiteral("figureHeading"));
        heading->setStyleSheet(QStringLiteral("font-weight: 700; color: %1; margin-top: 6px;")
                                   .arg(Theme::Color::inkDark.name()));
        layout->addWidget(heading);
        break;
    }
    case Kind::Note: {
        if (line.bullet) {
            auto* dot = new QLabel(QStringLiteral("●"), row);
            dot->setObjectName(QStringLiteral("figureDot"));
            dot->setStyleSheet(QStringLiteral("color: %1;").arg(color));
            // Assistive technologies hear "Urgent" for an alarm dot and "À traiter" for any other
            // tone.
            dot->setAccessibleName(line.tone == Tone::Alarm ? QStringLiteral("Urgent") : QStringLiteral("À traiter"));
            layout->addWidget(dot, 0, Qt::AlignTop);
        }
        auto* note = new QLabel(line.label, row);
        note->setObjectName(QStringLiteral("figureNote"));
        note->setWordWrap(true);
        note->setProperty("tone", int(line.tone));
        note->setStyleSheet(QStringLiteral("color: %1;").arg(color));
        layout->addWidget(note, 1);
        break;
    }
    case Kind::Link:
        layout->addWidget(linkButton(line.linkText, line.link, row));
        layout->addStretch(1);
        break;
    case Kind::Action: {
        auto* count = new QLabel(line.count, row);
        count->setObjectName(QStringLiteral("actionCount"));
        count->setAlignment(Qt::AlignCenter);
        count->setMinimumSize(28, 28);
        count->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 4px; font-weight: 700;")
                                 .arg(Theme::Color::inkDark.name()));
        auto* label = new QLabel(line.label, row);
        label->setObjectName(QStringLiteral("figureLabel"));
        label->setWordWrap(true);
        layout->addWidget(count);
        layout->addWidget(label, 1);
        // An action with a route shows a link button; without one, its value is shown in italics
        // with the tooltip as its description.
        if (!line.link.isEmpty()) {
            layout->addWidget(linkButton(line.linkText, line.link, row));
        } else {
            auto* soon = new QLabel(line.value, row);
            soon->setObjectName(QStringLiteral("actionSoon"));
            soon->setToolTip(line.tooltip);
            soon->setAccessibleDescription(line.tooltip);
            soon->setStyleSheet(QStringLiteral("color: %1; font-style: italic;").arg(color));
            layout->addWidget(soon);
        }
        break;
    }
    // Row lines, and any Tile line that reaches here, become a wrapping label on the left and a
    // right-aligned value.
    case Kind::Row:
    case Kind::Tile: {
        auto* label = new QLabel(line.label, row);
        label->setObjectName(QStringLiteral("figureLabel"));
        label->setWordWrap(true);
        auto* value = new QLabel(line.value, row);
        value->setObjectName(QStringLiteral("figureValue"));
        value->setProperty("tone", int(line.tone));
        value->setFont(Theme::monoFont(10, QFont::DemiBold));
        value->setStyleSheet(QStringLiteral("color: %1;").arg(color));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The value is announced under its label's text.
        value->setAccessibleName(line.label);
        layout->addWidget(label, 1);
        layout->addWidget(value);
        if (!line.link.isEmpty())
            layout->addWidget(linkButton(line.linkText, line.link, row));
        break;
    }
    }
    return row;
}
