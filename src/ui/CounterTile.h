#pragma once

#include "ui/Theme.h"

#include <QFrame>

class QLabel;

// A tile with a caption and a large figure (counts, amounts).
class CounterTile final : public QFrame
{
    Q_OBJECT
public:
    explicit CounterTile(const QString& caption, const QString& value = QStringLiteral("0"), QWidget* parent = nullptr);
    void setValue(const QString& value);
    QString value() const;
    QString caption() const;
    void setTone(Theme::Tone tone);
    // A short line under the figure ("Depuis ce poste"); hidden while empty.
    void setNote(const QString& note);
    QString note() const;

private:
    QLabel* m_caption;
    QLabel* m_value;
    QLabel* m_note;
};
