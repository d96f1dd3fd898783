#include "schoollife/SchoolLifeLocalRows.h"

#include "schoollife/SchoolLifeForms.h"
#include "schoollife/StaffForms.h"
#include "sync/LocalRows.h"

void registerSchoolLifeLocalRows()
{
    for (const RecordForm::Spec& spec : SchoolLifeForms::all() + StaffForms::all()) {
        const RecordForm::Write write = spec.build(RecordForm::Input{});
        LocalRowLink link;
        link.table = write.table;
        link.keys = {{QStringLiteral("id"), QStringLiteral("entity_id")}};
        LocalRows::registerLink(write.entityType, write.action, link);
    }
    // A return names the loan it closes.
    LocalRowLink returned;
    returned.table = QStringLiteral("offline_book_loans");
    returned.keys = {{QStringLiteral("id"), QStringLiteral("entity_id")}};
    LocalRows::registerLink(QStringLiteral("book_loan"), QStringLiteral("RETURN_BOOK_LOAN"), returned);
}
