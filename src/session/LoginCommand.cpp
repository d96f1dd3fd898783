/*
 * Runs the sign-in from the command line. It reads the login from the arguments and one password
 * line from standard input, then builds a settings store, an API client and a SignInModel the way
 * the window does, and waits for the model's attempt to finish. On success it prints the user's
 * name and returns 0; a failed attempt returns 1, and any usage or empty-password error returns 2.
 */
#include "host/HeadlessCommands.h"
#include "host/platform/Platform.h"
#include "session/SessionUser.h"
#include "session/SettingsStore.h"
#include "session/SignInModel.h"
#include "sync/ApiClient.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QTextStream>

#include <cstdio>
#include <string>

namespace {
// One line of standard input, without its line ending; spaces are part of the password.
QString readPasswordLine()
{
    std::string line;
    int c = 0;
    // Reads byte by byte until a newline or end of input, so a password piped without a final
    // newline is still read whole.
    while ((c = std::getchar()) != EOF && c != '\n')
        line.push_back(char(c));
    // Drops a carriage return left by a Windows line ending: "abc \r\n" gives "abc ", and the
    // trailing space is kept.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromUtf8(line.data(), qsizetype(line.size()));
}
} // namespace

// `korvane login --login L --password-stdin`: the sign-in without its view.
int HeadlessCommands::login(const AppConfig& config, const QStringList& args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);

    QString login;
    bool passwordFromStdin = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // Both "--login L" and "--login=L" are accepted, and a later one replaces an earlier one.
        // A bare "--login" as the last argument falls to the unknown-option branch.
        if (arg == QLatin1String("--login") && i + 1 < args.size())
            login = args.at(++i);
        else if (arg.startsWith(QLatin1String("--login=")))
            login = arg.mid(int(qstrlen("--login=")));
        else if (arg == QLatin1String("--password-stdin"))
            passwordFromStdin = true;
        else {
            err << "option inconnue : " << arg << Qt::endl;
            err << "usage : korvane login --login IDENTIFIANT --password-stdin" << Qt::endl;
            return 2;
        }
    }
    if (login.isEmpty() || !passwordFromStdin) {
        err << "usage : korvane login --login IDENTIFIANT --password-stdin" << Qt::endl;
        return 2;
    }
    const QString password = readPasswordLine();
    if (password.isEmpty()) {
        err << "mot de passe vide sur l'entrée standard" << Qt::endl;
        return 2;
    }

    SettingsStore settings(QDir(config.dataDir).filePath(SettingsStore::defaultFileName()));
    QNetworkAccessManager network;
    ApiClient api(settings, config.apiBase, &network);
    SignInModel model(settings, api, [] { return Platform::network().isOnline(); });

    // waitFor runs an event loop until the task ends, so the network replies and the worker-thread
    // hashing can complete inside this command.
    const auto outcome = QCoro::waitFor(model.attempt(login, password));
    if (!outcome) {
        err << outcome.error() << Qt::endl;
        return 1;
    }
    const auto user = currentUser(settings);
    const QString shown = user ? user->displayName() : QString();
    out << (shown.isEmpty() ? login.trimmed() : shown) << Qt::endl;
    return 0;
}
