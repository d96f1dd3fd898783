#pragma once

#include <QStackedWidget>
#include <QUrl>

#include <functional>
#include <optional>

class Connectivity;
class PortalView;
class QLabel;
class QPushButton;
class SettingsStore;

// The hand-over to the service's web portal: an offline page, or the portal itself shown in
// the window through the service's bridge address. The browser engine is a module loaded on
// first use (PortalView.h).
class WebPortalBridge final : public QStackedWidget
{
    Q_OBJECT
public:
    WebPortalBridge(QString siteRoot, const SettingsStore& settings, Connectivity& connectivity,
                    QWidget* parent = nullptr);
    ~WebPortalBridge() override;

    // The portal page to open and the interface address the portal sends the user back to.
    void setTarget(const std::optional<QString>& target, const QString& returnUrl);
    // Shows the offline page or loads the bridge address, as the connectivity flag says.
    void refresh();

    QUrl currentAddress() const { return m_address; }
    bool hasBrowser() const { return m_view != nullptr; }
    // Tests load addresses through this instead of the browser engine.
    void setPageLoader(std::function<void(const QUrl&)> loader) { m_loader = std::move(loader); }
    // The browser module's file (without its suffix); by default "korvane-portal" beside the program.
    static void setModuleFile(const QString& file);

Q_SIGNALS:
    // A native route named by an address of the interface ("/finances").
    void nativeRouteRequested(const QString& route);

private:
    QWidget* buildOfflinePage();
    QWidget* buildLoadingPage();
    QWidget* buildUnavailablePage();
    void load(const QUrl& address);
    bool ensureBrowser();
    void loaded(bool shown);

    QString m_siteRoot;
    const SettingsStore& m_settings;
    Connectivity& m_connectivity;
    std::optional<QString> m_target;
    QString m_returnUrl;
    QUrl m_address;
    std::function<void(const QUrl&)> m_loader;
    QWidget* m_offlinePage;
    QWidget* m_loadingPage;
    QWidget* m_unavailablePage = nullptr;
    QLabel* m_loadingText;
    QPushButton* m_retry;
    QPushButton* m_diagnostics;
    PortalView* m_view = nullptr;
};
