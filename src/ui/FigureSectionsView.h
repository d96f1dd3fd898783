#pragma once

#include "ui/FigureSections.h"

#include <QWidget>

#include <functional>

// Draws the sections of a service-figure page: one card per section, tiles in a grid, rows of
// label and value, notes, actions and links. Links go through `navigate`.
class FigureSectionsView final : public QWidget
{
    Q_OBJECT
public:
    FigureSectionsView(const QList<Figures::Section>& sections, std::function<void(const QString&)> navigate,
                       QWidget* parent = nullptr);

    static QColor toneColor(Figures::Tone tone);

private:
    QWidget* sectionCard(const Figures::Section& section);
    QWidget* lineWidget(const Figures::Line& line, QWidget* parent);
    QWidget* linkButton(const QString& text, const QString& path, QWidget* parent);

    std::function<void(const QString&)> m_navigate;
};
