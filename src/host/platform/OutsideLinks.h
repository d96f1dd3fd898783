#pragma once

#include <QUrl>
#include <Qt>

// Which links leave the window for the system browser or mail and phone applications.
namespace OutsideLinks {
// http, https, mailto and tel: the only schemes handed to the system.
bool hasOutsideScheme(const QUrl& url);
// A primary-button click on a link that opens a new window (or any link with Ctrl or Shift),
// without Meta or Alt, whose scheme is an outside one.
bool shouldOpenOutside(const QUrl& url, bool opensNewWindow, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
// Hands the address to the platform's opener when its scheme allows it; false otherwise.
bool open(const QUrl& url);
} // namespace OutsideLinks
