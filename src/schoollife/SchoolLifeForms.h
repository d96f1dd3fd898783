#pragma once

#include "ui/RecordForm.h"

// The six record forms of school life, as data: "/infirmerie", "/sorties-anticipees", "/signalement",
// "/conges", "/demandes-raf", "/internat".
namespace SchoolLifeForms {
RecordForm::Spec infirmary();
RecordForm::Spec earlyDeparture();
RecordForm::Spec incidentReport();
RecordForm::Spec leaveRequest();
RecordForm::Spec rafRequest();
RecordForm::Spec boardingRoll();
QList<RecordForm::Spec> all();

// Value → label lists, in the order the forms offer them.
ChoiceList infirmaryDecisions();
ChoiceList collectorRelations();
ChoiceList reportTypes();
ChoiceList leaveTypes();
ChoiceList boardingStatuses();
} // namespace SchoolLifeForms
