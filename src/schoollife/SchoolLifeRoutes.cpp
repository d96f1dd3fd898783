#include "schoollife/SchoolLifeRoutes.h"

#include "host/AppServices.h"
#include "schoollife/RecordFormRoute.h"
#include "schoollife/SchoolLifeForms.h"
#include "session/SessionUser.h"
#include "sync/Connectivity.h"
#include "ui/RecordFormView.h"
#include "ui/ViewHeader.h"
#include "workspace/RouteViews.h"

QWidget* recordFormRoute(RouteContext& context, const RecordForm::Spec& spec)
{
    QString userId;
    if (const auto user = currentUser(context.services.app().settings())) {
        const QJsonValue id = user->json().value(QStringLiteral("id"));
        userId = id.isDouble() ? QString::number(qint64(id.toDouble())) : id.toString();
    }
    auto* model = new RecordFormModel(context.services.db(), context.services.sync(), spec, userId);
    auto* view = new RecordFormView(model);
    view->header()->followConnectivity(context.services.connectivity());
    return view;
}

void registerSchoolLifeRoutes()
{
    // No role check: the service's menu decides who reaches these forms.
    for (const RecordForm::Spec& spec : SchoolLifeForms::all())
        RouteViews::add(spec.route, [spec](RouteContext& context) { return recordFormRoute(context, spec); });
}
