#include "schoollife/SchoolLifeLocalRows.h"

#include "schoollife/SchoolLifeForms.h"
#include "sync/LocalRows.h"

void registerSchoolLifeLocalRows()
{
    for (const RecordForm::Spec& spec : SchoolLifeForms::all()) {
        const RecordForm::Write write = spec.build(RecordForm::Input{});
        LocalRowLink link;
        link.table = write.table;
        link.keys = {{QStringLiteral("id"), QStringLiteral("entity_id")}};
        LocalRows::registerLink(write.entityType, write.action, link);
    }
}
