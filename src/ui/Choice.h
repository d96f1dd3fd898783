#pragma once

#include <QList>
#include <QString>

// One entry of a choice list: the value it stands for, the text shown, and an optional detail shown
// beside it (a pupil's class, so that two pupils of the same name differ).
struct Choice
{
    QString value;
    QString label;
    QString detail = {};
    // "Koné Awa (6e A)", or the label alone without a detail.
    QString text() const { return detail.isEmpty() ? label : label + QStringLiteral(" (") + detail + QLatin1Char(')'); }
    bool operator==(const Choice&) const = default;
};

using ChoiceList = QList<Choice>;
