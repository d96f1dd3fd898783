/*
 * Fills the link registry by calling each feature's registration function in turn. LocalRows runs
 * it through std::call_once before the first link lookup.
 */
#include "sync/LocalRows.h"

#include "attendance/AbsenceLocalRows.h"
#include "attendance/AttendanceLocalRows.h"
#include "attendance/ClockInLocalRows.h"
#include "cash/CashLocalRows.h"
#include "schoollife/SchoolLifeLocalRows.h"
#include "cash/CashRegisterLocalRows.h"
#include "cash/PaymentScheduleModel.h"
#include "enrolment/PreinscriptionLocalRows.h"
#include "enrolment/StudentFilesLocalRows.h"
#include "pedagogy/PedagogyLocalRows.h"

// Order matters only when two features register the same entity type and action, because
// registerLink replaces and the later call wins.
void registerLocalRowLinks()
{
    registerAttendanceLocalRows();
    registerClockInLocalRows();
    registerCashLocalRows();
    registerAbsenceLocalRows();
    registerSchoolLifeLocalRows();
    registerCashRegisterLocalRows();
    registerPaymentScheduleLocalRows();
    registerPreinscriptionLocalRows();
    registerPedagogyLocalRows();
    registerStudentFilesLocalRows();
}
