#pragma once

#include "schoollife/PupilServices.h"
#include "ui/Page.h"

class ChoicePicker;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// "/fournitures": the class choice, the supply list (left) and the hand-over form (right). Object
// names: "classChoice", "countLabel", "supplyList" (each line "supply" with its "badge"),
// "emptySupplies", "pupilChoice", "supplyChoice", "remarkEdit", "submitButton".
class SupplyHandoverView final : public Page
{
    Q_OBJECT
public:
    // Takes the model as its child and loads it.
    explicit SupplyHandoverView(SupplyHandover* model, QWidget* parent = nullptr);
    void submit();

private:
    void showClass();

    SupplyHandover* m_model;
    QLabel* m_count;
    QVBoxLayout* m_supplyList;
    QLabel* m_noSupply;
    ChoicePicker* m_pupil;
    ChoicePicker* m_supply;
    QLineEdit* m_remark;
    QPushButton* m_submit;
};

// "/cartes-scolaires": the class and pupil choices, the card, and "🖨️ Imprimer la Carte" which
// prints the card alone through the shared document printing. Object names: "classChoice",
// "pupilChoice", "printButton", "card" (with "cardName", "cardClass", "cardMatricule", "cardYear"),
// "noPupilLabel".
class PupilCardView final : public Page
{
    Q_OBJECT
public:
    PupilCardView(PupilCardModel* model, QString schoolName, QWidget* parent = nullptr);
    void print();

private:
    void showCard();

    PupilCardModel* m_model;
    QString m_schoolName;
    ChoicePicker* m_class;
    ChoicePicker* m_pupil;
    QPushButton* m_print;
    QWidget* m_card;
    QLabel* m_name;
    QLabel* m_className;
    QLabel* m_matricule;
    QLabel* m_year;
    QLabel* m_noPupil;
};
