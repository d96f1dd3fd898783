/*
 * Builds the route entries for the registration wizard, the head's class confirmation and the
 * student files. Each wizard step gets its own route, whose factory creates a fresh
 * RegistrationModel and step view. Steps 2 and 3 need administrative staff with a named draft and
 * otherwise send the user to step 1. Their tour samples seed such a draft first. Both confirmation
 * paths share one factory that passes the :id parameter to the model and the view.
 */
#include "enrolment/RegistrationRoutes.h"

#include "enrolment/Registration.h"
#include "enrolment/RegistrationViews.h"
#include "enrolment/StudentFiles.h"
#include "enrolment/StudentFilesView.h"
#include "host/AppServices.h"
#include "sync/Connectivity.h"

namespace {
// Steps 2 and 3 need the names of step 1: without them the wizard starts over. Anyone who may not
// register pupils is sent on from step 1 to the home.
RouteAccess laterStepAccess()
{
    // The third element is where a refused visit is sent: step 1.
    return {QStringLiteral("personnel administratif, brouillon nommé"),
            [](const OptionalUser& user) { return isAdministrativeStaff(user) && Registration::currentDraftHasNames(); },
            Registration::stepPath(1)};
}
// The tour visits steps 2 and 3 as someone half-way through the wizard: a run without a named draft
// gets a sample pupil's identity first, else both steps would only show step 1 again.
QStringList laterStepSample(int step, const OptionalUser& user)
{
    // A draft that already has names is left as it is; only staff without one get the sample
    // identity.
    if (isAdministrativeStaff(user) && !Registration::currentDraftHasNames())
        WizardDraft(Registration::draftKey())
            .merge({{QStringLiteral("first_name"), QStringLiteral("Awa")},
                    {QStringLiteral("last_name"), QStringLiteral("KONÉ")},
                    {QStringLiteral("statut_eleve"), QStringLiteral("NAFF")}});
    return {Registration::stepPath(step)};
}
} // namespace

QList<Route> registrationRoutes()
{
    QList<Route> routes;
    for (int step = 1; step <= Registration::stepCount; ++step)
        routes.append({.pattern = Registration::stepPath(step),
                       .access = step == 1 ? RouteAccess::administrativeStaff() : laterStepAccess(),
                       .samples = step == 1 ? RouteSamples()
                                            : RouteSamples([step](DbService&, const OptionalUser& user) {
                                                  // The step is captured by value, so each route's
                                                  // lambda keeps its own step number.
                                                  return laterStepSample(step, user);
                                              }),
                       .factory = [step](RouteContext& context) -> QWidget* {
                           // Each visit creates a new model; the step view reparents it and so
                           // owns it.
                           auto* model = new RegistrationModel(context.services.db(), context.services.sync());
                           return new RegistrationStepView(model, step);
                       }});
    const auto confirmation = [](RouteContext& context) -> QWidget* {
        // On the list path there is no "id", so the id is empty, which puts both the model and the
        // view in list mode.
        const QString id = context.params.value(QStringLiteral("id"));
        return new ClassConfirmationView(new ClassConfirmationModel(context.services.app().api(), id), id);
    };
    routes.append({.pattern = QStringLiteral("/director/classes-a-confirmer"), .factory = confirmation});
    routes.append({.pattern = QStringLiteral("/director/classes-a-confirmer/:id"), .factory = confirmation});
    return routes;
}

QList<Route> studentFileRoutes()
{
    return {{.pattern = QStringLiteral("/dossiers"),
             .factory = [](RouteContext& context) -> QWidget* {
                 Connectivity& connectivity = context.services.connectivity();
                 auto* list = new StudentListModel();
                 // The list is loaded from the local database before the view is created.
                 list->load(context.services.db());
                 auto* file = new StudentFileModel(context.services.db(), context.services.sync(),
                                                   context.services.app().api(),
                                                   [&connectivity] { return connectivity.isOnline(); });
                 return new StudentFilesView(list, file, connectivity);
             }}};
}
