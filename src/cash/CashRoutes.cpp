#include "cash/CashRoutes.h"

#include "cash/PaymentDeskModel.h"
#include "cash/PaymentDeskView.h"
#include "host/AppServices.h"
#include "sync/Connectivity.h"

QList<Route> cashRoutes()
{
    return {
        // No role check of its own: the service's menu decides who reaches it.
        {.pattern = QStringLiteral("/finances"),
         .factory = [](RouteContext& context) -> QWidget* {
             Connectivity& connectivity = context.services.connectivity();
             auto* model = new PaymentDeskModel(context.services.db(), context.services.sync(),
                                             [&connectivity] { return connectivity.isOnline(); });
             return new PaymentDeskView(model);
         }},
    };
}
