#pragma once

#include "schoollife/TapRegister.h"
#include "ui/Page.h"

class ChoicePicker;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListView;

// "/cantine" and "/transport": the settings, the counter and the pupils' tiles three to a line, drawn
// by one list view over the register (thousands of pupils). A click, Enter or Space on a tile taps it.
// Object names: "classChoice", "dateEdit", "menuEdit", "lineChoice", "stopEdit", "tripChoice",
// "search", "tiles", "counterLabel".
class TapRegisterView final : public Page
{
    Q_OBJECT
public:
    // Takes the register as its child and loads it.
    explicit TapRegisterView(TapRegister* model, QWidget* parent = nullptr);

    TapRegister* model() const { return m_model; }
    void tapRow(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitTiles(int listWidth);

    TapRegister* m_model;
    QLabel* m_counter;
    QListView* m_tiles;
};
