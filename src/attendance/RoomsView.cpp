/*
 * Shows every room as a card with a button to activate or deactivate it, plus a form to add a
 * room. openForm shows either the form or the add button, never both. Each successful write clears
 * the message band and rebuilds the list through reload, which deletes every card before reading
 * the rooms again. When the read fails, the list stays empty. When a write fails, the error goes
 * to reportFailure and the list is left as it was.
 */
#include "attendance/RoomsView.h"

#include "attendance/Timetable.h"
#include "attendance/TimetableViewParts.h"
#include "ui/Card.h"
#include "ui/MessageBand.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Takes items from the front until none remain and deletes each widget with its item, so the cards
// from an earlier reload don't pile up under the new ones.
void clearLayout(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}
} // namespace

RoomsView::RoomsView(DbService& db, SyncService& sync, QWidget* parent)
    : Page(QStringLiteral("Salles"), {}, parent), m_db(db), m_sync(sync)
{
    setBackLink(QStringLiteral("← Hub EDT"), QStringLiteral("/emploi-du-temps"));
    QVBoxLayout* layout = body();

    m_add = new QPushButton(QStringLiteral("Ajouter une salle"), this);
    m_add->setObjectName(QStringLiteral("addButton"));
    // The add button only reveals the form and gives the name field focus; nothing is written
    // until save.
    connect(m_add, &QPushButton::clicked, this, [this] { openForm(true); });
    layout->addWidget(m_add, 0, Qt::AlignLeft);

    m_form = new Card(QStringLiteral("Nouvelle salle"), this);
    m_form->setObjectName(QStringLiteral("roomForm"));
    auto* fields = new QFormLayout();
    m_name = new QLineEdit(m_form);
    m_name->setObjectName(QStringLiteral("nameField"));
    m_name->setPlaceholderText(QStringLiteral("Nom de la salle"));
    m_name->setAccessibleName(QStringLiteral("Nom de la salle"));
    m_type = TimetableViewParts::choices(Timetable::roomTypes(), QStringLiteral("typeField"), QStringLiteral("Type"),
                                         m_form);
    fields->addRow(QStringLiteral("Nom"), m_name);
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
    connect(save, &QPushButton::clicked, this, &RoomsView::save);
    // Pressing Enter in the name field saves, the same as the save button.
    connect(m_name, &QLineEdit::returnPressed, this, &RoomsView::save);
    connect(cancel, &QPushButton::clicked, this, [this] { openForm(false); });
    layout->addWidget(m_form);

    m_list = new QVBoxLayout();
    layout->addLayout(m_list);
    layout->addStretch(1);
    // The page starts with the form hidden and the add button visible.
    openForm(false);
    reload();
}

void RoomsView::openForm(bool open)
{
    m_form->setVisible(open);
    m_add->setVisible(!open);
    if (open)
        m_name->setFocus();
}

void RoomsView::reload()
{
    clearLayout(m_list);
    // Passing false asks for every room, inactive ones included, so a deactivated room can be
    // reactivated here.
    auto rooms = Timetable::rooms(m_db, false);
    if (!rooms) {
        reportFailure(QStringLiteral("Lecture des salles impossible : ") + rooms.error().message);
        return;
    }
    for (const Timetable::Room& r : std::as_const(*rooms)) {
        auto* row = new Card({}, this);
        row->setObjectName(QStringLiteral("roomRow"));
        row->setProperty("roomId", r.id);
        auto* line = new QHBoxLayout();
        auto* texts = new QVBoxLayout();
        texts->addWidget(new QLabel(r.nom, row));
        auto* detail = new QLabel(
            r.type + QStringLiteral(" · ") + (r.active ? QStringLiteral("Active") : QStringLiteral("Inactive")), row);
        detail->setObjectName(QStringLiteral("roomState"));
        detail->setProperty("role", "secondary");
        texts->addWidget(detail);
        line->addLayout(texts, 1);
        auto* toggle = new QPushButton(r.active ? QStringLiteral("Désactiver") : QStringLiteral("Activer"), row);
        toggle->setObjectName(QStringLiteral("toggleButton"));
        toggle->setAccessibleName(toggle->text() + QLatin1Char(' ') + r.nom);
        toggle->setProperty("kind", "secondary");
        // The handler captures the room's id and the state this card shows, then asks for the
        // opposite state.
        connect(toggle, &QPushButton::clicked, this, [this, id = r.id, active = r.active] {
            if (auto set = Timetable::setRoomActive(m_db, m_sync, id, !active); !set) {
                reportFailure(QStringLiteral("Enregistrement impossible : ") + set.error().message);
                return;
            }
            messages()->clearMessage();
            // The call is queued because reload deletes this card and its button while the
            // button's clicked handler is still running; a direct call would destroy the sender in
            // the middle of its signal.
            QMetaObject::invokeMethod(this, &RoomsView::reload, Qt::QueuedConnection);
        });
        line->addWidget(toggle);
        row->body()->addLayout(line);
        m_list->addWidget(row);
    }
}

void RoomsView::save()
{
    const QString name = m_name->text().trimmed();
    // The trimmed text is checked, so a name made only of spaces is refused before any write.
    if (const auto refusal = Timetable::checkRoom(name)) {
        reportFailure(*refusal);
        return;
    }
    // The type sent is the item data of the selected entry in the combo built from
    // Timetable::roomTypes, not its label.
    auto created = Timetable::createRoom(m_db, m_sync, name, m_type->currentData().toString());
    if (!created) {
        reportFailure(QStringLiteral("Enregistrement impossible : ") + created.error().message);
        return;
    }
    // On success the band is cleared and the field emptied, the form is closed, and the list is
    // rebuilt so it shows the new room.
    messages()->clearMessage();
    m_name->clear();
    openForm(false);
    reload();
}
