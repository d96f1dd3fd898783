/*
 * Builds the school-life route table. It has one route per record form from the school-life and
 * staff lists, then the staff directory, the calendar and notice boards, the canteen and bus tap
 * registers, the supply handover and the pupil cards. Each factory builds a new model from the
 * app's database and sync services every time the route opens, and passes it to the view that
 * shows it.
 */
#include "schoollife/SchoolLifeRoutes.h"

#include "host/AppServices.h"
#include "schoollife/RecordFormRoute.h"
#include "schoollife/SchoolBoards.h"
#include "schoollife/SchoolBoardsView.h"
#include "schoollife/SchoolLifeForms.h"
#include "schoollife/StaffDirectoryView.h"
#include "schoollife/PupilServicesView.h"
#include "schoollife/StaffForms.h"
#include "schoollife/TapRegisterView.h"
#include "ui/RecordFormView.h"

// The spec is captured by value, so the route keeps its own copy after the list it came from is
// gone.
Route recordFormRoute(const RecordForm::Spec& spec)
{
    return {.pattern = spec.route, .factory = [spec](RouteContext& context) -> QWidget* {
                QString userId;
                if (context.user) {
                    const QJsonValue id = context.user->json().value(QStringLiteral("id"));
                    // A numeric id is written as a whole number, so 42.0 becomes "42". A text id
                    // is kept as is, and with no signed-in user the id stays empty.
                    userId = id.isDouble() ? QString::number(qint64(id.toDouble())) : id.toString();
                }
                return new RecordFormView(
                    new RecordFormModel(context.services.db(), context.services.sync(), spec, userId));
            }};
}

QList<Route> schoolLifeRoutes()
{
    QList<Route> routes;
    // Form routes come first, school-life forms before staff forms. The board forms are not in
    // these lists and get no form page of their own.
    for (const RecordForm::Spec& spec : SchoolLifeForms::all() + StaffForms::all())
        routes.append(recordFormRoute(spec));
    routes.append({.pattern = QStringLiteral("/annuaire"), .factory = [](RouteContext& context) -> QWidget* {
                       auto* directory = new StaffDirectory;
                       directory->load(context.services.db());
                       return new StaffDirectoryView(directory);
                   }});
    // The calendar and notice boards each drive a record form model built without a user id,
    // unlike the plain form routes.
    routes.append({.pattern = QStringLiteral("/agenda"), .factory = [](RouteContext& context) -> QWidget* {
                       auto* form = new RecordFormModel(context.services.db(), context.services.sync(),
                                                        SchoolBoards::eventForm());
                       return new SchoolBoardView(SchoolBoardView::Kind::Calendar, context.services.db(), form);
                   }});
    routes.append({.pattern = QStringLiteral("/annonces"), .factory = [](RouteContext& context) -> QWidget* {
                       auto* form = new RecordFormModel(context.services.db(), context.services.sync(),
                                                        SchoolBoards::noticeForm());
                       return new SchoolBoardView(SchoolBoardView::Kind::Notices, context.services.db(), form);
                   }});
    for (const auto& [pattern, kind] : {std::pair{QStringLiteral("/cantine"), TapRegister::Kind::Canteen},
                                        std::pair{QStringLiteral("/transport"), TapRegister::Kind::Bus}}) {
        // Each route captures its own kind by value, so the canteen and bus pages share one
        // factory body.
        routes.append({.pattern = pattern, .factory = [kind](RouteContext& context) -> QWidget* {
                           return new TapRegisterView(
                               new TapRegister(kind, context.services.db(), context.services.sync()));
                       }});
    }
    routes.append({.pattern = QStringLiteral("/fournitures"), .factory = [](RouteContext& context) -> QWidget* {
                       return new SupplyHandoverView(
                           new SupplyHandover(context.services.db(), context.services.sync()));
                   }});
    routes.append({.pattern = QStringLiteral("/cartes-scolaires"), .factory = [](RouteContext& context) -> QWidget* {
                       // The school name shown on the cards comes from the signed-in user. It is
                       // empty when no one is signed in.
                       return new PupilCardView(new PupilCardModel(context.services.db()),
                                                context.user ? context.user->etablissementNom() : QString());
                   }});
    return routes;
}
