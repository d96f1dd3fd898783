#include "cash/AccountRoutes.h"

#include "cash/DebtorsModel.h"
#include "cash/DebtorsView.h"
#include "host/AppServices.h"

QList<Route> accountRoutes()
{
    // No role check of their own: the service's menu decides who reaches them.
    return {
        {.pattern = QStringLiteral("/debiteurs"),
         .factory = [](RouteContext& context) -> QWidget* {
             return new DebtorsView(new DebtorsModel(context.services.db(), context.services.sync()));
         }},
    };
}
