/*
 * Registers, for each school-life entity type and action, the local table that holds the row an
 * outbox entry refers to, matching that table's id column to the entry's entity_id. The form-based
 * entries take their table, type and action from each form's own build, so a change to a spec
 * carries over here. The tap registers, the supply handover and the book return are not record
 * forms, so they are listed by hand.
 */
#include "schoollife/SchoolLifeLocalRows.h"

#include "schoollife/SchoolBoards.h"
#include "schoollife/SchoolLifeForms.h"
#include "schoollife/StaffForms.h"
#include "sync/LocalRows.h"

#include <tuple>

void registerSchoolLifeLocalRows()
{
    for (const RecordForm::Spec& spec : SchoolLifeForms::all() + StaffForms::all() +
                                          QList<RecordForm::Spec>{SchoolBoards::eventForm(), SchoolBoards::noticeForm()}) {
        // The build runs with empty input only to read its table, entity type and action. This
        // relies on every build setting those three regardless of input, as the staff form builds
        // do.
        const RecordForm::Write write = spec.build(RecordForm::Input{});
        LocalRowLink link;
        link.table = write.table;
        link.keys = {{QStringLiteral("id"), QStringLiteral("entity_id")}};
        LocalRows::registerLink(write.entityType, write.action, link);
    }
    // Entries written by the canteen and bus registers and by the supply handover, each pointing
    // at its own offline table.
    for (const auto& [type, action, table] :
         {std::tuple{"cantine_pointage", "RECORD_CANTINE_POINTAGE", "offline_cantine_pointages"},
          std::tuple{"transport_pointage", "RECORD_TRANSPORT_POINTAGE", "offline_transport_pointages"},
          std::tuple{"supply_distribution", "DISTRIBUTE_SUPPLIES", "offline_supply_distributions"}}) {
        LocalRowLink link;
        link.table = QString::fromUtf8(table);
        link.keys = {{QStringLiteral("id"), QStringLiteral("entity_id")}};
        LocalRows::registerLink(QString::fromUtf8(type), QString::fromUtf8(action), link);
    }
    // A return names the loan it closes.
    LocalRowLink returned;
    returned.table = QStringLiteral("offline_book_loans");
    returned.keys = {{QStringLiteral("id"), QStringLiteral("entity_id")}};
    // markReturned queues its entry with the loan id as entity id, so the return finds the same
    // loan row as the RECORD_BOOK_LOAN entry that created it.
    LocalRows::registerLink(QStringLiteral("book_loan"), QStringLiteral("RETURN_BOOK_LOAN"), returned);
}
