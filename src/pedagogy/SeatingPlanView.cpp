/*
 * Seating-plan page with a class picker, one combo box per seat of the rows × seatsPerRow grid,
 * and a save button. Choosing a seat entry calls place, and choosing a class calls setClass. Both
 * end in planChanged, which makes showPlan refill the pupil count and every seat box from the
 * model's map. Save writes through the model and shows either a success message or the error text
 * in the message band.
 */
#include "pedagogy/SeatingPlanView.h"

#include "pedagogy/PedagogyViewKit.h"
#include "pedagogy/SeatingPlanModel.h"
#include "ui/Card.h"
#include "ui/MessageBand.h"
#include "ui/Theme.h"
#include "ui/ViewHeader.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SeatingPlanView::SeatingPlanView(SeatingPlanModel* model, QWidget* parent) : Page(QStringLiteral("🪑 Plan de Classe & Disposition des Places"),
                              QStringLiteral("Disposition spatiale des tables et affectation des élèves par rangée en "
                                             "salle de classe."), parent), m_model(model)
{
    m_model->setParent(this);
    auto* layout = body();

    auto* top = new QHBoxLayout();
    top->addWidget(new QLabel(QStringLiteral("Classe sélectionnée :"), this));
    m_classes = PedagogyViewKit::choiceBox(QStringLiteral("classPicker"), QStringLiteral("Classe sélectionnée"), this);
    PedagogyViewKit::setChoices(m_classes, m_model->classes(), m_model->classId());
    top->addWidget(m_classes);
    m_count = PedagogyViewKit::label({}, this, "secondary");
    m_count->setObjectName(QStringLiteral("pupilCount"));
    top->addWidget(m_count, 1);
    layout->addLayout(top);

    auto* room = new Card({}, this);
    auto* board = PedagogyViewKit::label(QStringLiteral("⬛ TABLEAU NOIR / BUREAU DU PROFESSEUR"), room);
    board->setAlignment(Qt::AlignHCenter);
    room->body()->addWidget(board);
    auto* grid = new QGridLayout();
    // Each plan row uses two grid rows: "Place n" captions on the even one, the row label and seat
    // boxes on the odd one. Example: plan row 2 puts captions on grid row 4 and boxes on grid row
    // 5. Column 0 holds the row label.
    for (int row = 0; row < SeatingPlanModel::rows; ++row) {
        grid->addWidget(new QLabel(QStringLiteral("Rangée %1").arg(row + 1), room), row * 2 + 1, 0);
        for (int seat = 0; seat < SeatingPlanModel::seatsPerRow; ++seat) {
            const QString key = SeatingPlanModel::seatKey(row, seat);
            grid->addWidget(new QLabel(QStringLiteral("Place %1").arg(seat + 1), room), row * 2, seat + 1);
            auto* box = PedagogyViewKit::choiceBox(QStringLiteral("seat_") + key,
                                                   QStringLiteral("Rangée %1, place %2").arg(row + 1).arg(seat + 1),
                                                   room);
            // Five seats a row fit the smallest window: the closed list shows a short name, the open one all.
            box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            // The closed box keeps room for at least 3 characters.
            box->setMinimumContentsLength(3);
            grid->addWidget(box, row * 2 + 1, seat + 1);
            m_seats.insert(key, box);
            // activated fires only on a user's choice. The programmatic refills in showPlan
            // therefore never call place back.
            connect(box, &QComboBox::activated, this,
                    [this, key, box] { m_model->place(key, PedagogyViewKit::currentValue(box)); });
        }
    }
    room->body()->addLayout(grid);
    layout->addWidget(room);

    m_save = new QPushButton(QStringLiteral("Enregistrer le Plan"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setAccessibleName(QStringLiteral("Enregistrer le Plan"));
    layout->addWidget(m_save, 0, Qt::AlignLeft);
    layout->addStretch(1);

    showPlan();
    connect(m_classes, &QComboBox::currentIndexChanged, this, [this] {
        // Clears an earlier save message. setClass also drops any unsaved placements of the
        // previous class.
        messages()->clearMessage();
        m_model->setClass(PedagogyViewKit::currentValue(m_classes));
    });
    connect(m_model, &SeatingPlanModel::planChanged, this, &SeatingPlanView::showPlan);
    connect(m_save, &QPushButton::clicked, this, [this] {
        // With no class there is nothing to save, and no message is shown.
        if (m_model->classId().isEmpty())
            return;
        const auto saved = m_model->save();
        if (saved)
            messages()->showSuccess(QStringLiteral("✅ Plan de classe sauvegardé localement."), 5000);
        else
            messages()->showError(saved.error());
    });
}

void SeatingPlanView::showPlan()
{
    // Counts every pupil of the class, seated or not.
    m_count->setText(QStringLiteral("(%1 élèves inscrits)").arg(m_model->pupils().size()));
    const ChoiceList choices = m_model->seatChoices();
    for (auto it = m_seats.constBegin(); it != m_seats.constEnd(); ++it)
        PedagogyViewKit::setChoices(it.value(), choices, m_model->pupilAt(it.key()));
}
