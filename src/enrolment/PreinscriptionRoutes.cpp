/*
 * Builds the pre-registration route table: one route for each step from 1 to
 * Preinscription::stepCount, then the follow-up route, all limited to administrative staff. Each
 * factory creates a new model from the app services when its route opens and hands it to its view,
 * so each visit gets its own model object.
 */
#include "enrolment/PreinscriptionRoutes.h"

#include "enrolment/Preinscription.h"
#include "enrolment/PreinscriptionViews.h"
#include "host/AppServices.h"
#include "host/platform/Platform.h"
#include "sync/Connectivity.h"

namespace {
QWidget* stepView(RouteContext& context, int step)
{
    Connectivity& connectivity = context.services.connectivity();
    // Without a signed-in user the school id falls back to 0.
    const qint64 school = context.user ? context.user->activeEtablissementId() : 0;
    auto* model = new PreinscriptionModel(context.services.db(), context.services.sync(), context.services.app().api(),
                                          [&connectivity] { return connectivity.isOnline(); }, school);
    return new PreinscriptionStepView(model, step, connectivity);
}
} // namespace

QList<Route> preinscriptionRoutes()
{
    QList<Route> routes;
    // step is captured by value, so each route's factory keeps its own number; the third route's
    // factory always calls stepView with 3.
    for (int step = 1; step <= Preinscription::stepCount; ++step)
        routes.append({.pattern = Preinscription::stepPath(step),
                       .access = RouteAccess::administrativeStaff(),
                       .factory = [step](RouteContext& context) { return stepView(context, step); }});
    routes.append({.pattern = Preinscription::followUpPath(),
                   .access = RouteAccess::administrativeStaff(),
                   .factory = [](RouteContext& context) -> QWidget* {
                       Connectivity& connectivity = context.services.connectivity();
                       auto* model = new PreinscriptionFollowUp(
                           context.services.app().api(), Platform::linkOpener(),
                           [&connectivity] { return connectivity.isOnline(); },
                           context.query.queryItemValue(QStringLiteral("pending")) == QLatin1String("1"));
                       return new PreinscriptionFollowUpView(model, connectivity);
                   }});
    return routes;
}
