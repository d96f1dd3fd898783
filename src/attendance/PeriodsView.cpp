/*
 * Manages the timetable periods: an add form hidden behind a button, and a list of period cards,
 * each with a delete button. reload rebuilds the list from Timetable::periods and records how many
 * periods it listed. save checks the label and times with checkPeriod, creates the period with
 * that count, closes the form and reloads. A delete asks for confirmation and then queues the
 * reload instead of calling it directly, because the clicked button lives inside the list that
 * reload destroys.
 */
#include "attendance/PeriodsView.h"

#include "attendance/Timetable.h"
#include "attendance/TimetableViewParts.h"
#include "host/platform/Dialogs.h"
#include "ui/Card.h"
#include "ui/MessageBand.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {
// Items are taken from the front until none remain, and each widget is deleted with its item.
// m_list only ever receives widgets.
void clearLayout(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

QTimeEdit* timeField(const QString& name, const QString& accessible, QWidget* parent)
{
    // Every time field starts at 08:00 and shows hours and minutes.
    auto* edit = new QTimeEdit(QTime(8, 0), parent);
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    edit->setObjectName(name);
    edit->setAccessibleName(accessible);
    return edit;
}
} // namespace

PeriodsView::PeriodsView(DbService& db, SyncService& sync, QWidget* parent)
    : Page(QStringLiteral("Créneaux horaires"), {}, parent), m_db(db), m_sync(sync)
{
    setBackLink(QStringLiteral("← Hub EDT"), QStringLiteral("/emploi-du-temps"));
    QVBoxLayout* layout = body();

    m_add = new QPushButton(QStringLiteral("Ajouter un créneau"), this);
    m_add->setObjectName(QStringLiteral("addButton"));
    connect(m_add, &QPushButton::clicked, this, [this] { openForm(true); });
    layout->addWidget(m_add, 0, Qt::AlignLeft);

    m_form = new Card(QStringLiteral("Nouveau créneau"), this);
    m_form->setObjectName(QStringLiteral("periodForm"));
    auto* fields = new QFormLayout();
    m_label = new QLineEdit(m_form);
    m_label->setObjectName(QStringLiteral("labelField"));
    m_label->setPlaceholderText(QStringLiteral("Libellé"));
    m_label->setAccessibleName(QStringLiteral("Libellé"));
    m_start = timeField(QStringLiteral("startField"), QStringLiteral("Heure de début"), m_form);
    m_end = timeField(QStringLiteral("endField"), QStringLiteral("Heure de fin"), m_form);
    // The end field starts at 09:00, so a fresh form proposes a one-hour period.
    m_end->setTime(QTime(9, 0));
    m_type = TimetableViewParts::choices(Timetable::periodTypes(), QStringLiteral("typeField"), QStringLiteral("Type"),
                                         m_form);
    fields->addRow(QStringLiteral("Libellé"), m_label);
    fields->addRow(QStringLiteral("Début"), m_start);
    fields->addRow(QStringLiteral("Fin"), m_end);
    fields->addRow(QStringLiteral("Type"), m_type);
    m_form->body()->addLayout(fields);
    auto* buttons = new QHBoxLayout();
    auto* save = new QPushButton(QStringLiteral("Enregistrer"), m_form);
    save->setObjectName(QStringLiteral("saveButton"));
    auto* cancel = new QPushButton(QStringLiteral("Annuler"), m_form);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setProperty("kind", "secondary");
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    m_form->body()->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &PeriodsView::save);
    // Pressing Return in the label field saves, just like the button.
    connect(m_label, &QLineEdit::returnPressed, this, &PeriodsView::save);
    connect(cancel, &QPushButton::clicked, this, [this] { openForm(false); });
    layout->addWidget(m_form);

    m_list = new QVBoxLayout();
    layout->addLayout(m_list);
    layout->addStretch(1);
    // The page opens with the form closed and the list filled.
    openForm(false);
    reload();
}

// The add button and the form are shown in turn. Closing the form does not clear its fields.
void PeriodsView::openForm(bool open)
{
    m_form->setVisible(open);
    m_add->setVisible(!open);
    if (open)
        m_label->setFocus();
}

void PeriodsView::reload()
{
    // The list is cleared before the read. A failed read therefore leaves an empty list with only
    // the message, and m_listed keeps its earlier value.
    clearLayout(m_list);
    auto periods = Timetable::periods(m_db);
    if (!periods) {
        reportFailure(QStringLiteral("Lecture des créneaux impossible : ") + periods.error().message);
        return;
    }
    // save passes this count to createPeriod: with 3 periods listed, the next creation receives 3.
    m_listed = int(periods->size());
    if (periods->isEmpty()) {
        auto* none = new QLabel(QStringLiteral("Aucun créneau. Ajoutez-en un pour placer des séances."), this);
        none->setObjectName(QStringLiteral("emptyList"));
        none->setProperty("role", "secondary");
        m_list->addWidget(none);
        return;
    }
    for (const Timetable::Period& p : std::as_const(*periods)) {
        auto* row = new Card({}, this);
        row->setObjectName(QStringLiteral("periodRow"));
        row->setProperty("periodId", p.id);
        auto* line = new QHBoxLayout();
        auto* texts = new QVBoxLayout();
        texts->addWidget(new QLabel(p.libelle, row));
        auto* detail = new QLabel(Timetable::shortTime(p.start) + QStringLiteral(" – ") + Timetable::shortTime(p.end) +
                                      QStringLiteral(" · ") + p.type,
                                  row);
        detail->setProperty("role", "secondary");
        texts->addWidget(detail);
        line->addLayout(texts, 1);
        auto* remove = new QPushButton(QStringLiteral("Supprimer"), row);
        remove->setObjectName(QStringLiteral("deleteButton"));
        remove->setAccessibleName(QStringLiteral("Supprimer le créneau ") + p.libelle);
        remove->setProperty("kind", "danger");
        // The id and label are captured by value because the period list is local to this call.
        connect(remove, &QPushButton::clicked, this, [this, id = p.id, libelle = p.libelle] {
            if (!Dialogs::instance().confirm(this, QStringLiteral("Supprimer le créneau « %1 » ?").arg(libelle)))
                return;
            if (auto removed = Timetable::deletePeriod(m_db, m_sync, id); !removed) {
                reportFailure(QStringLiteral("Suppression impossible : ") + removed.error().message);
                return;
            }
            messages()->clearMessage();
            // The reload is queued because it deletes the row card that owns the button whose
            // clicked signal is still running. Deferring it to the event loop avoids deleting that
            // button mid-emission.
            QMetaObject::invokeMethod(this, &PeriodsView::reload, Qt::QueuedConnection);
        });
        line->addWidget(remove);
        row->body()->addLayout(line);
        m_list->addWidget(row);
    }
}

void PeriodsView::save()
{
    // The label is trimmed, so a label of spaces alone reaches checkPeriod empty. The times are
    // formatted as HH:mm, matching what the list shows.
    const QString label = m_label->text().trimmed();
    const QString start = m_start->time().toString(QStringLiteral("HH:mm"));
    const QString end = m_end->time().toString(QStringLiteral("HH:mm"));
    if (const auto refusal = Timetable::checkPeriod(label, start, end)) {
        reportFailure(*refusal);
        return;
    }
    auto created = Timetable::createPeriod(m_db, m_sync, label, start, end, m_type->currentData().toString(), m_listed);
    if (!created) {
        reportFailure(QStringLiteral("Enregistrement impossible : ") + created.error().message);
        return;
    }
    // After a success only the label is cleared; the times and type stay for the next period.
    messages()->clearMessage();
    m_label->clear();
    openForm(false);
    reload();
}
