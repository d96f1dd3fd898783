#pragma once

#include "session/SessionUser.h"
#include "session/SettingsStore.h"
#include "support/ScriptedServer.h"
#include "support/ViewHarness.h"
#include "sync/SyncService.h"

#include <QJsonDocument>
#include <QJsonObject>

// A workstation whose service a test scripts over loopback: the view harness pointed at a
// ScriptedServer, with shortcuts to seed offline.db, queue outbox rows and sign in.
struct ScriptedWorkstation
{
    ScriptedServer server;
    ViewHarness harness;
    AppServices* app;
    InterfaceServices* services;
    ManualNetworkMonitor* network;
    ScriptedDialogs* dialogs;
    RecordingLinkOpener* links;

    explicit ScriptedWorkstation(bool online = false)
        : harness(online, server.apiBase()), app(&harness.app()), services(&harness.services()),
          network(&harness.network()), dialogs(&harness.dialogs()), links(&harness.links())
    {
    }

    DbService& db() { return harness.db(); }
    void exec(const QString& sql, const QVariantList& values = {})
    {
        if (!db().execute(sql, values))
            qFatal("%s", qPrintable(sql));
    }
    qint64 count(const QString& table)
    {
        return db().select("SELECT COUNT(*) as count FROM " + table)->constFirst().value("count").toLongLong();
    }
    void queue(const QString& createdAt, const QString& action = "CREATE_PAYMENT", const QString& status = "PENDING")
    {
        static int n = 0;
        exec("INSERT INTO offline_mutations (client_mutation_id, entity_type, entity_id, action, payload, created_at, "
             "status) VALUES ($1, 'payment', NULL, $2, '{}', $3, $4)",
             {QStringLiteral("m-%1").arg(++n), action, createdAt, status});
    }
    void signIn(const QJsonObject& user = {{"prenom", "Awa"}, {"nom", "Koné"}, {"role", "comptable"}})
    {
        app->settings().setValue(SyncService::tokenKey(), "t0k3n");
        storeCurrentUser(app->settings(), SessionUser(user));
    }
};

// The named child a test drives; a missing one stops the test program with its name.
template <typename T> T* namedChild(QWidget& parent, const char* name)
{
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}
