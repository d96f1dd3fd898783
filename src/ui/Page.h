#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class Connectivity;
class MessageBand;
class QLabel;
class QPushButton;
class SyncService;
class QVBoxLayout;
class ViewHeader;

// The scaffold of every route view: the view margins, the title and its line, the header's offline
// badge that follows connectivity, an optional back link, the message band, then the view's own
// content in body(). The workspace attaches the navigator and connectivity when it opens the route.
class Page : public QWidget
{
    Q_OBJECT
public:
    using Navigate = std::function<void(const QString& target, bool replace)>;

    explicit Page(const QString& title, const QString& line = {}, QWidget* parent = nullptr);

    ViewHeader* header() const { return m_header; }
    MessageBand* messages() const { return m_messages; }
    // Where the view's own widgets go, below the band.
    QVBoxLayout* body() const { return m_body; }

    // "← Changer classe ou date" to an address of the workspace.
    void setBackLink(const QString& text, const QString& target);
    QPushButton* backLink() const { return m_back; }

    // Set by the workspace (and the test harness) when the route is opened.
    void setNavigator(Navigate navigate) { m_navigate = std::move(navigate); }
    void navigate(const QString& target, bool replace = false) const;
    // The header shows "Mode hors-ligne actif" whenever connectivity reports offline.
    void followConnectivity(Connectivity& connectivity);
    // While the workstation's first pull runs, "Première synchronisation en cours… 12 000 / 637 000
    // lignes" above the body, so that an empty list is not taken for an empty school.
    void followFirstPull(SyncService& sync);
    QLabel* firstPullNotice() const { return m_firstPull; }

    // A wrapping line in the secondary ink (notes, hints, small figures).
    static QLabel* secondaryLabel(const QString& text, QWidget* parent, const QString& objectName = {});

    // A save that failed: the French text on the band, and the console line with the view's prefix
    // ("Erreur sauvegarde appel:" + detail) when one is given. Never only the log line.
    void reportFailure(const QString& shown, const QString& logPrefix = {}, const QString& detail = {});
    // A "✅ …" confirmation, cleared after the delay the view's rules give.
    void reportSuccess(const QString& text, int clearAfterSecs = 5);

private:
    ViewHeader* m_header;
    MessageBand* m_messages;
    QVBoxLayout* m_body;
    QVBoxLayout* m_top;
    QPushButton* m_back = nullptr;
    QLabel* m_firstPull = nullptr;
    QString m_backTarget;
    Navigate m_navigate;
};
