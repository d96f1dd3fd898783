/*
 * Builds the desk's route table: three entries, each pairing a path pattern with a factory that
 * creates the page widget and its model from the route context's services. The list and new-file
 * pages get only the API client. The single-file page also gets the id taken from the URL and a
 * callback that reads the stored token.
 */
#include "enrolment/PreinscriptionDeskRoutes.h"

#include "enrolment/PreinscriptionDesk.h"
#include "enrolment/PreinscriptionDeskViews.h"
#include "host/AppServices.h"
#include "session/SettingsStore.h"

QList<Route> preinscriptionDeskRoutes()
{
    return {
        {.pattern = PreinscriptionDesk::listPath(),
         .factory = [](RouteContext& context) -> QWidget* {
             // The model is created without a parent; the view adopts it with setParent, so it is
             // destroyed along with the page.
             return new DeskListView(new DeskFileList(context.services.app().api()), context.services.connectivity());
         }},
        {.pattern = PreinscriptionDesk::newPath(),
         .factory = [](RouteContext& context) -> QWidget* {
             return new NewDeskFileView(new NewDeskFile(context.services.app().api()));
         }},
        // The tour opens file 1 of the demo school, which is in order.
        {.pattern = QStringLiteral("/educateur/rentree/:id"),
         .samples = [](DbService&,
                       const OptionalUser&) { return QStringList{PreinscriptionDesk::filePath(QStringLiteral("1"))}; },
         .factory = [](RouteContext& context) -> QWidget* {
             SettingsStore& settings = context.services.app().settings();
             // The callback captures the store by reference and reads the token each time it is
             // called, not once here, so the store must outlive the DeskFile.
             auto* model = new DeskFile(context.services.app().api(), context.params.value(QStringLiteral("id")),
                                        [&settings] { return settings.text(ApiClient::tokenKey()); });
             return new DeskFileView(model, context.services.connectivity());
         }},
    };
}
