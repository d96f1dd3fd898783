/*
 * Registers the "/finances" route. Its factory builds a PaymentDeskModel from the database, the
 * sync service, a live online check and whether the user takes payments. It then sets the receipt
 * issuer and wraps the model in a PaymentDeskView.
 */
#include "cash/CashRoutes.h"

#include "cash/PaymentDeskModel.h"
#include "cash/PaymentDeskView.h"
#include "host/AppServices.h"
#include "sync/ApiClient.h"
#include "sync/Connectivity.h"

QList<Route> cashRoutes()
{
    return {
        // No role check of its own: the service's menu decides who reaches it.
        {.pattern = QStringLiteral("/finances"),
         .firstPullNotice = true,
         .factory = [](RouteContext& context) -> QWidget* {
             Connectivity& connectivity = context.services.connectivity();
             // The lambda holds a reference to the connectivity service and reads its state on
             // every call, so that service must outlive the model.
             auto* model = new PaymentDeskModel(context.services.db(), context.services.sync(),
                                                [&connectivity] { return connectivity.isOnline(); },
                                                takesPayments(context.user));
             // Without a user the issuer name is empty.
             model->setReceiptIssuer(context.user ? context.user->etablissementNom() : QString(),
                                     context.services.app().api().siteRoot());
             return new PaymentDeskView(model);
         }},
    };
}
