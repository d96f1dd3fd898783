/*
 * Gathers the feature route tables and plugs the workspace's pieces into the root.
 * applicationRoutes() builds one shared table on its first call and applicationPaths() lists the
 * home, that table's patterns and the portal paths. installWorkspace() gives the root factories
 * for the sign-in view and the workspace, then creates the search palette and the assistant panel
 * as children of the root, so they outlive each swap between sign-in and workspace. The panel is
 * closed whenever the root leaves the workspace, and its conversation is emptied on return to
 * sign-in.
 */
#include "workspace/WorkspaceSetup.h"

#include "attendance/AbsenceRoutes.h"
#include "attendance/AttendanceRoutes.h"
#include "attendance/TimetableRoutes.h"
#include "cash/AccountRoutes.h"
#include "cash/CashRegisterRoutes.h"
#include "cash/CashRoutes.h"
#include "enrolment/PreinscriptionRoutes.h"
#include "enrolment/RegistrationRoutes.h"
#include "cash/CashierRoutes.h"
#include "cash/ExpenseRoutes.h"
#include "enrolment/PreinscriptionDeskRoutes.h"
#include "dashboards/DashboardRoutes.h"
#include "host/Root.h"
#include "schoollife/SchoolLifeRoutes.h"
#include "pedagogy/PedagogyRoutes.h"
#include "sync/status/SyncStatusView.h"
#include "workspace/profile/ProfileView.h"
#include "workspace/settings/LocalSettingsView.h"
#include "session/SignInView.h"
#include "workspace/QuickSearch.h"
#include "workspace/RouteTable.h"
#include "workspace/Router.h"
#include "workspace/Workspace.h"
#include "workspace/assistant/AssistantPanel.h"

const RouteTable& applicationRoutes()
{
    // The home "/" and the web portal paths are the workspace's own; feature folders add their table here.
    static const RouteTable table = [] {
        RouteTable routes;
        routes.add(syncStatusRoutes());
        routes.add(profileRoutes());
        routes.add(localSettingsRoutes());
        routes.add(attendanceRoutes());
        routes.add(timetableRoutes());
        routes.add(cashRoutes());
        routes.add(absenceRoutes());
        routes.add(schoolLifeRoutes());
        routes.add(cashRegisterRoutes());
        routes.add(accountRoutes());
        routes.add(preinscriptionRoutes());
        routes.add(registrationRoutes());
        routes.add(studentFileRoutes());
        routes.add(cashierRoutes());
        routes.add(dashboardRoutes());
        routes.add(pedagogyRoutes());
        routes.add(expenseRoutes());
        routes.add(preinscriptionDeskRoutes());
        return routes;
    }();
    return table;
}

QStringList applicationPaths()
{
    // Home first, then the table's patterns, then the portal paths.
    QStringList paths{Router::homePath()};
    paths.append(applicationRoutes().patterns());
    paths.append(Router::portalPaths());
    return paths;
}

void installWorkspace(Root& root)
{
    root.setSignInFactory([](Root& r) -> QWidget* {
        auto* view = new SignInView(r.app(), *r.services());
        // Queued, so the root's handler runs from the event loop after the sign-in view has
        // finished emitting, and can discard that view without deleting it during its own signal.
        QObject::connect(view, &SignInView::signedIn, &r, &Root::signedIn, Qt::QueuedConnection);
        return view;
    });
    root.setWorkspaceFactory([](Root& r) -> QWidget* {
        Workspace::Actions actions;
        // Queued for the same reason: sign-out is asked for from inside the workspace the root may
        // then replace.
        actions.signOut = [&r] { QMetaObject::invokeMethod(&r, &Root::signOut, Qt::QueuedConnection); };
        // The panel is looked up among the root's descendants each time; nothing happens if there
        // is none.
        actions.openAssistant = [&r] {
            if (auto* panel = r.findChild<AssistantPanel*>())
                panel->setOpen(true);
        };
        // No route table is passed, so the workspace applies applicationRoutes().
        return new Workspace(r.app(), *r.services(), r.databaseError(), std::move(actions));
    });
    // Over the sign-in view and the workspace alike, for the whole life of the interface.
    new QuickSearch(root.app().api(), &root);

    // The model is the conversation owned by the service client, so its messages survive the panel
    // being hidden and the workspace being rebuilt.
    auto* assistant = new AssistantPanel(AssistantModel::conversation(root.app().api()), &root);
    QObject::connect(assistant, &AssistantPanel::closeRequested, assistant, [assistant] { assistant->setOpen(false); });
    // Any state other than the workspace closes the panel; only the sign-in state also empties the
    // conversation, so other states keep it.
    QObject::connect(&root, &Root::stateChanged, assistant, [assistant](Root::State state) {
        if (state == Root::State::Workspace)
            return;
        assistant->setOpen(false);
        // The next person at this desk must not read the answers given to the one who left.
        if (state == Root::State::SignIn)
            assistant->model().clear();
    });
}
