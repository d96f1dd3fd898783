/*
 * Registers Preinscription::withoutPasswords as the rewrite that AcknowledgedPayloads applies to
 * the pre-registration create action.
 */
#include "enrolment/PreinscriptionLocalRows.h"

#include "enrolment/Preinscription.h"
#include "sync/AcknowledgedPayloads.h"

void registerPreinscriptionLocalRows()
{
    AcknowledgedPayloads::registerRewrite(Preinscription::entityType(), Preinscription::createAction(),
                                          &Preinscription::withoutPasswords);
}
