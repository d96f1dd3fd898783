#pragma once

#include "store/DbService.h"
#include "ui/RecordForm.h"

class SyncService;

// The record forms of the staff and the library: "/suppleances", "/gouvernance", "/bibliotheque".
namespace StaffForms {
RecordForm::Spec replacement();
RecordForm::Spec delegation();
RecordForm::Spec bookLoan();
QList<RecordForm::Spec> all();

// Delegation scopes, value → label, in the order the form offers them.
ChoiceList delegationScopes();
// Every employee, by last name: "Nom Prénom (rôle)".
DbResult<RecordForm::LoadedChoices> employeeChoices(DbService& db);

// The delegation's state on `today` (YYYY-MM-DD): "À venir", "Active" or "Expirée".
QString delegationState(const QString& start, const QString& end, const QString& today);
} // namespace StaffForms

namespace LibraryLoans {
// Marks a current loan returned today and queues "RETURN_BOOK_LOAN" in the same transaction. Returns
// false (nothing written) when the loan is not "en_cours".
DbResult<bool> markReturned(DbService& db, SyncService& sync, const QString& loanId);
} // namespace LibraryLoans
