/*
 * Sets the console message format and turns off debug output for every korvane.* category.
 */
#include "host/Logging.h"

Q_LOGGING_CATEGORY(lcHost, "korvane.host")

void Logging::install()
{
    qSetMessagePattern(QStringLiteral("%{if-warning}[warn] %{endif}%{if-critical}[error] %{endif}"
                                      "%{if-fatal}[fatal] %{endif}%{message}"));
    QLoggingCategory::setFilterRules(QStringLiteral("korvane.*.debug=false"));
}
