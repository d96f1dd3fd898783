/*
 * Shows a SyncStateLine as a rich-text label. The constructor renders the current state at once
 * and then again on each changed signal. A refused state becomes a focusable link to the
 * diagnostics path, and activating it hands that path to the navigate callback. Other states are
 * grey text that takes no focus.
 */
#include "sync/status/SyncStateLabel.h"

#include "sync/status/SyncStateLine.h"
#include "ui/Theme.h"

SyncStateLabel::SyncStateLabel(SyncStateLine& line, std::function<void(const QString& path)> navigate, QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("syncStateLine"));
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The callback is moved into the lambda. An empty std::function is checked, so activating the
    // link then does nothing.
    connect(this, &QLabel::linkActivated, this, [navigate = std::move(navigate)](const QString& path) {
        if (navigate)
            navigate(path);
    });
    connect(&line, &SyncStateLine::changed, this, [this](const SyncStateLine::State& state) {
        show(state.text, state.kind == SyncStateLine::Kind::Refused);
    });
    show(line.state().text, line.state().kind == SyncStateLine::Kind::Refused);
}

void SyncStateLabel::show(const QString& text, bool refused)
{
    // Escaping stops characters such as "<" or "&" in the state text from being read as markup.
    const QString escaped = text.toHtmlEscaped();
    if (refused) {
        setText(QStringLiteral("<a href=\"%1\" style=\"color: %2; font-weight: 600;\">⚠️ %3</a>")
                    .arg(SyncStateLine::diagnosticsPath(), Theme::Color::coral.name(), escaped));
        setFocusPolicy(Qt::StrongFocus);
    } else {
        setText(QStringLiteral("<span style=\"color: %1;\">%2</span>").arg(Theme::Color::inkSecondary.name(), escaped));
        setFocusPolicy(Qt::NoFocus);
    }
    setAccessibleName(QStringLiteral("État de la synchronisation : ") + text);
}
