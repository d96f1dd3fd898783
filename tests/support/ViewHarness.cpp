/*
 * Sets up one interface start for view tests. It installs replacements for the network monitor,
 * dialogs, link opener and printer into process-wide registries, then builds the app and interface
 * services on a temporary data folder and opens the real database. open() resolves an address
 * through a route table and the signed-in user before building that route's view, and records
 * every navigation the view asks for. unnamedControls walks a widget tree to find
 * keyboard-reachable controls whose accessible name is empty.
 */
#include "support/ViewHarness.h"

#include <QAbstractScrollArea>
#include <QAccessible>

#include "host/platform/Platform.h"
#include "session/SessionUser.h"
#include "workspace/RouteViews.h"
#include "workspace/Router.h"
#include "workspace/WorkspaceSetup.h"

ViewHarness::ViewHarness(bool online, QString apiBase)
{
    auto monitor = std::make_unique<ManualNetworkMonitor>(online);
    m_network = monitor.get();
    // Each registry owns what it receives; the harness keeps raw pointers for its accessors.
    Platform::setNetwork(std::move(monitor));
    auto dialogs = std::make_unique<ScriptedDialogs>();
    m_dialogs = dialogs.get();
    Dialogs::install(std::move(dialogs));
    auto opener = std::make_unique<RecordingLinkOpener>();
    m_links = opener.get();
    Platform::setLinkOpener(std::move(opener));
    auto printer = std::make_unique<PdfPrinter>(m_dir.path());
    m_printer = printer.get();
    Printer::install(std::move(printer));

    // Reset before the services are built, so this start behaves like a new process, as
    // TempDatabase::reopen does.
    DbService::resetProcessState();
    AppConfig config;
    config.dataDir = m_dir.path();
    config.apiBase = std::move(apiBase);
    config.networkMode = online ? QStringLiteral("online") : QStringLiteral("offline");
    m_app = std::make_unique<AppServices>(config);
    m_services = std::make_unique<InterfaceServices>(*m_app);
    // A database that cannot open stops the test program with its error.
    if (auto opened = m_services->initDatabase(); !opened)
        qFatal("offline.db: %s", qPrintable(opened.error().message));
    m_services->startConnectivity();
}

ViewHarness::~ViewHarness()
{
    // The printer, which writes into the temporary folder, is uninstalled before that folder is
    // removed.
    Printer::install(nullptr);
}

void ViewHarness::signInAs(const QString& userJson)
{
    // The user JSON goes straight into settings; open() reads it back through currentUser.
    settings().setValue(QStringLiteral("orsel_user"), userJson);
}

std::unique_ptr<QWidget> ViewHarness::open(const QString& address)
{
    // Uses the table given to setRoutes, or else the application's routes.
    const RouteTable& routes = m_routes ? *m_routes : applicationRoutes();
    landing = routes.resolve(address, currentUser(settings()));
    // Leading to the home path builds no view, but landing still records where the address went.
    if (Router::pathOf(landing) == Router::homePath())
        return nullptr;
    return std::unique_ptr<QWidget>(
        RouteViews::open(routes, *m_services, landing, [this](const QString& target, bool replace) {
            navigations.append(target + (replace ? QStringLiteral(" (replace)") : QString()));
        }));
}

QStringList ViewHarness::unnamedControls(QWidget* root)
{
    QStringList unnamed;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        // Widgets outside the tab order are skipped, and so are widgets that hand focus to a
        // proxy, since the proxy is checked on its own.
        if (!(widget->focusPolicy() & Qt::TabFocus) || widget->focusProxy())
            continue;
        // A choice list's popup is a window of its own, reached through the list, which is named.
        if (widget->window() != root->window())
            continue;
        // Parts of a control that the control names (a list's viewport, a spin box's editor).
        if (qobject_cast<QAbstractScrollArea*>(widget->parentWidget()) && !widget->parentWidget()->parentWidget())
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        QString name = accessible ? accessible->text(QAccessible::Name).trimmed() : QString();
        // An editor standing in for its control (a searchable list's text field) carries its name.
        QWidget* owner = widget->parentWidget();
        // When an editor has no name of its own, the name of the control it is the focus proxy for
        // is used.
        if (name.isEmpty() && owner && owner->focusProxy() == widget) {
            QAccessibleInterface* control = QAccessible::queryAccessibleInterface(owner);
            name = control ? control->text(QAccessible::Name).trimmed() : QString();
        }
        if (name.isEmpty())
            unnamed.append(widget->objectName() + QStringLiteral(" (") +
                           QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(')'));
    }
    return unnamed;
}
