/*
 * Turns the justification and re-entry ticket specs into their two record form routes.
 */
#include "attendance/AbsenceRoutes.h"

#include "attendance/AbsenceForms.h"
#include "schoollife/RecordFormRoute.h"

QList<Route> absenceRoutes()
{
    return {recordFormRoute(AbsenceForms::justification()), recordFormRoute(AbsenceForms::reentryTicket())};
}
