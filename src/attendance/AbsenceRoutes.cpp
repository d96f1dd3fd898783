#include "attendance/AbsenceRoutes.h"

#include "attendance/AbsenceForms.h"
#include "schoollife/RecordFormRoute.h"
#include "workspace/RouteViews.h"

void registerAbsenceRoutes()
{
    // No role check: the service's menu decides who reaches these forms.
    for (const RecordForm::Spec& spec : {AbsenceForms::justification(), AbsenceForms::reentryTicket()})
        RouteViews::add(spec.route, [spec](RouteContext& context) { return recordFormRoute(context, spec); });
}
