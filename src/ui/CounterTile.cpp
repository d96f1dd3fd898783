/*
 * Builds a frame named "card" that stacks a wrapping caption, a large monospaced figure and an
 * optional note. The note stays hidden until it has text. The tone recolours only the figure.
 */
#include "ui/CounterTile.h"

#include <QLabel>
#include <QVBoxLayout>

CounterTile::CounterTile(const QString& caption, const QString& value, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("card"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 12);
    m_caption = new QLabel(caption, this);
    m_caption->setObjectName(QStringLiteral("tileCaption"));
    m_caption->setProperty("role", "mono");
    m_caption->setWordWrap(true);
    m_value = new QLabel(value, this);
    m_value->setObjectName(QStringLiteral("tileValue"));
    m_value->setFont(Theme::monoFont(16, QFont::DemiBold));
    layout->addWidget(m_caption);
    layout->addWidget(m_value);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("tileNote"));
    m_note->setProperty("role", "secondary");
    m_note->setWordWrap(true);
    // The note starts hidden; setNote shows it only for non-empty text.
    m_note->setVisible(false);
    layout->addWidget(m_note);
    // Gives the figure its neutral colour at once, so a tile is coloured before any setTone call.
    setTone(Theme::Tone::Neutral);
}

void CounterTile::setValue(const QString& value)
{
    m_value->setText(value);
}

QString CounterTile::value() const
{
    return m_value->text();
}

QString CounterTile::caption() const
{
    return m_caption->text();
}

void CounterTile::setTone(Theme::Tone tone)
{
    // Neutral uses the dark ink colour instead of the neutral tone's colour; every other tone uses
    // its own tone colour.
    const QColor color = tone == Theme::Tone::Neutral ? Theme::Color::inkDark : Theme::toneColor(tone);
    m_value->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
}

void CounterTile::setNote(const QString& note)
{
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
}

QString CounterTile::note() const
{
    return m_note->text();
}
