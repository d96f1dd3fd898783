#pragma once

#include "workspace/PortalView.h"

#include <QObject>

// The module's root object: makes the browser views of the portal.
class PortalModule final : public QObject, public PortalViewFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KORVANE_PORTAL_VIEW_FACTORY_IID)
    Q_INTERFACES(PortalViewFactory)

public:
    PortalView* create(const QString& userAgent, PortalView::Hooks hooks, QWidget* parent) override;
};
