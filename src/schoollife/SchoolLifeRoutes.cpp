#include "schoollife/SchoolLifeRoutes.h"

#include "host/AppServices.h"
#include "schoollife/RecordFormRoute.h"
#include "schoollife/SchoolLifeForms.h"
#include "schoollife/StaffDirectoryView.h"
#include "schoollife/StaffForms.h"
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
    for (const RecordForm::Spec& spec : SchoolLifeForms::all() + StaffForms::all())
        routes.append(recordFormRoute(spec));
    routes.append({.pattern = QStringLiteral("/annuaire"), .factory = [](RouteContext& context) -> QWidget* {
                       auto* directory = new StaffDirectory;
                       directory->load(context.services.db());
                       return new StaffDirectoryView(directory);
                   }});
    return routes;
}
