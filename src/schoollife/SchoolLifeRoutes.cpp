#include "schoollife/SchoolLifeRoutes.h"

#include "host/AppServices.h"
#include "schoollife/RecordFormRoute.h"
#include "schoollife/SchoolLifeForms.h"
#include "ui/RecordFormView.h"

Route recordFormRoute(const RecordForm::Spec& spec)
{
    return {.pattern = spec.route, .factory = [spec](RouteContext& context) -> QWidget* {
                QString userId;
                if (context.user) {
                    const QJsonValue id = context.user->json().value(QStringLiteral("id"));
                    userId = id.isDouble() ? QString::number(qint64(id.toDouble())) : id.toString();
                }
                return new RecordFormView(
                    new RecordFormModel(context.services.db(), context.services.sync(), spec, userId));
            }};
}

QList<Route> schoolLifeRoutes()
{
    QList<Route> routes;
    for (const RecordForm::Spec& spec : SchoolLifeForms::all())
        routes.append(recordFormRoute(spec));
    return routes;
}
