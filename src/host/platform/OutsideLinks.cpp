/*
 * Decides whether a clicked link leaves the window, and hands accepted addresses to the platform's
 * link opener. Only four schemes ever pass.
 */
#include "host/platform/OutsideLinks.h"

#include "host/platform/Platform.h"

bool OutsideLinks::hasOutsideScheme(const QUrl& url)
{
    // Lowercasing lets "HTTPS" or "Mailto" match as well.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel");
}

bool OutsideLinks::shouldOpenOutside(const QUrl& url, bool opensNewWindow, Qt::MouseButton button,
                                     Qt::KeyboardModifiers modifiers)
{
    if (button != Qt::LeftButton)
        return false;
    // Meta or Alt keeps even a Ctrl click inside the window.
    if (modifiers & (Qt::MetaModifier | Qt::AltModifier))
        return false;
    // For example, Ctrl plus a left click on an ordinary https link opens outside, while a plain
    // left click does so only when the link itself opens a new window.
    const bool newWindow = opensNewWindow || (modifiers & (Qt::ControlModifier | Qt::ShiftModifier));
    return newWindow && hasOutsideScheme(url);
}

bool OutsideLinks::open(const QUrl& url)
{
    if (!hasOutsideScheme(url))
        return false;
    return Platform::linkOpener().open(url);
}
