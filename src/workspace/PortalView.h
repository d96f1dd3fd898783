#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <QtPlugin>

#include <functional>

// The browser part of the portal, drawn by a module that is loaded on first use: the program itself
// never links the browser engine, so start-up does not pay for it. Plain C++ without a meta-object,
// so that the module needs no symbol of the program.
class PortalView : public QWidget
{
public:
    // Shown: the page, or the service's own error page, is ready; Unreachable: no answer came.
    enum class Outcome { Shown, Unreachable };

    struct Hooks
    {
        // Asked for every navigation and new window: true when the address is the interface's own
        // and the client has taken it over; the view then never loads it.
        std::function<bool(const QUrl&)> handBack;
        // A new window towards any other address.
        std::function<void(const QUrl&)> openOutside;
        std::function<void(Outcome)> loaded;
    };

    using QWidget::QWidget;
    virtual void load(const QUrl& address) = 0;
};

// The module's root object.
class PortalViewFactory
{
public:
    virtual ~PortalViewFactory() = default;
    virtual PortalView* create(const QString& userAgent, PortalView::Hooks hooks, QWidget* parent) = 0;
};

#define KORVANE_PORTAL_VIEW_FACTORY_IID "app.korvane.desktop.PortalViewFactory/1"
Q_DECLARE_INTERFACE(PortalViewFactory, KORVANE_PORTAL_VIEW_FACTORY_IID)
