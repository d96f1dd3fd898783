#pragma once

#include "host/AppServices.h"
#include "host/platform/Dialogs.h"
#include "host/platform/LinkOpener.h"
#include "host/platform/NetworkMonitor.h"
#include "host/platform/Printer.h"
#include "session/SettingsStore.h"
#include "workspace/RouteTable.h"

#include <QTemporaryDir>
#include <QWidget>

#include <memory>

// One interface start for view tests: a temporary data folder with a real offline.db, a network set
// by hand, answered dialogs, a recording link opener, a printer writing PDF files, and the route
// tables. open() goes through the code the workspace uses: the table's guard, then the view.
class ViewHarness final
{
public:
    explicit ViewHarness(bool online = false, QString apiBase = QStringLiteral("http://127.0.0.1:9/api/v1"));
    ~ViewHarness();

    AppServices& app() { return *m_app; }
    InterfaceServices& services() { return *m_services; }
    DbService& db() { return m_services->db(); }
    SettingsStore& settings() { return m_app->settings(); }
    ManualNetworkMonitor& network() { return *m_network; }
    ScriptedDialogs& dialogs() { return *m_dialogs; }
    RecordingLinkOpener& links() { return *m_links; }
    PdfPrinter& printer() { return *m_printer; }
    QString dataDir() const { return m_dir.path(); }

    // The tables open() applies (the application's unless a test gives its own).
    void setRoutes(const RouteTable& routes) { m_routes = &routes; }
    void signInAs(const QString& userJson);

    // Where the address leads for the signed-in user, then that route's view: null when it led to
    // "/" or to a path without a route. landing says where it went.
    std::unique_ptr<QWidget> open(const QString& address);
    QString landing;
    // Every navigation the opened views asked for, "(replace)" marked.
    QStringList navigations;

    // Controls a keyboard can reach inside root (hidden ones included) whose accessible name, as
    // assistive technologies read it, is empty: "objectName (ClassName)".
    static QStringList unnamedControls(QWidget* root);

private:
    QTemporaryDir m_dir;
    ManualNetworkMonitor* m_network = nullptr;
    ScriptedDialogs* m_dialogs = nullptr;
    RecordingLinkOpener* m_links = nullptr;
    PdfPrinter* m_printer = nullptr;
    std::unique_ptr<AppServices> m_app;
    std::unique_ptr<InterfaceServices> m_services;
    const RouteTable* m_routes = nullptr;
};
