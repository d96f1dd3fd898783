#pragma once

#include "host/AppConfig.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Commands of `korvane` that run without a window (IT staff, scripts, end-to-end tests).
namespace HeadlessCommands {
using Command = std::function<int(const AppConfig& config, const QStringList& args)>;

// The command named by the first positional argument, if it is a headless one.
std::optional<Command> find(const QString& name);

// What `korvane --help` prints: the commands and the options, in French.
QString usage();
// True when the arguments ask for the help (--help, -h or the command "help"), whatever else they hold.
bool asksForHelp(const QStringList& arguments);

// `korvane status [--json]`: the outbox, its oldest pending change, the last successful sync and the
// local table counts.
int status(const AppConfig& config, const QStringList& args);
// `korvane login --login L --password-stdin`: the online sign-in without its view (session/LoginCommand.cpp).
int login(const AppConfig& config, const QStringList& args);
} // namespace HeadlessCommands
