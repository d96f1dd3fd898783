#pragma once

#include <QList>
#include <QString>

// One entry of a choice list: the value it stands for and the text shown.
struct Choice
{
    QString value;
    QString label;
    bool operator==(const Choice&) const = default;
};

using ChoiceList = QList<Choice>;
