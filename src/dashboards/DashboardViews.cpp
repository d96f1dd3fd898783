/*
 * Builds one of three dashboard pages as a SnapshotPage. It maps Which to a snapshot kind and a
 * header, gives the page a model that loads that snapshot, and supplies a builder that turns each
 * loaded payload into figure sections. For the Suivi dashboard, when the signed-in user's role
 * shows office instructions, a request to "/me/today?limit=5" fills a count shared with the
 * builder. The page is then rebuilt so the next build can use that count.
 */
#include "dashboards/DashboardViews.h"

#include "dashboards/DashboardModels.h"
#include "host/AppServices.h"
#include "host/platform/Clock.h"
#include "session/SessionUser.h"
#include "sync/ApiClient.h"
#include "sync/SnapshotView.h"
#include "ui/FigureSectionsView.h"
#include "ui/SnapshotPage.h"
#include "ui/SnapshotPageModel.h"

#include <QPointer>

#include <memory>

namespace DashboardViews {

QWidget* create(Which which, InterfaceServices& services, std::function<void(const QString&)> navigate)
{
    AppServices& app = services.app();
    // Any value other than Pilotage or Strategie, meaning Suivi, falls through to the Pedagogie
    // snapshot kind.
    const SnapshotView::Kind kind = which == Which::Pilotage    ? SnapshotView::Kind::Pilotage
                                    : which == Which::Strategie ? SnapshotView::Kind::Strategie
                                                                : SnapshotView::Kind::Pedagogie;
    // The loader's flag is true only for the Pilotage dashboard.
    auto* model = new SnapshotPageModel(
        SnapshotPageModel::loaderFor(SnapshotView(kind, app.api(), services.db(), app.settings()),
                                     which == Which::Pilotage));

    const Dashboards::Header header = which == Which::Pilotage    ? Dashboards::pilotageHeader()
                                      : which == Which::Strategie ? Dashboards::strategieHeader()
                                                                  : Dashboards::suiviHeader();
    // The lines start empty and are filled in a fixed order: today's local date (Pilotage only),
    // the header's optional line, then the question last.
    SnapshotPage::Texts texts{header.title, {}, header.loadingText};
    if (which == Which::Pilotage)
        texts.lines.append(Dashboards::headerDate(Clock::nowLocal().date()));
    if (!header.line.isEmpty())
        texts.lines.append(header.line);
    texts.lines.append(header.question);

    // The office instructions' count, asked once per opening and only for the head of studies.
    auto taskCount = std::make_shared<std::optional<int>>();
    // The builder runs on each content build and captures the shared count by pointer. Builds made
    // before the instructions answer arrives pass an empty optional to suiviSections; later builds
    // see the stored count.
    SnapshotPage::Builder builder = [which, navigate, taskCount](const QJsonValue& payload, QWidget* parent) {
        QList<Figures::Section> sections;
        if (which == Which::Pilotage)
            sections = Dashboards::pilotageSections(payload);
        else if (which == Which::Strategie)
            sections = Dashboards::strategieSections(payload);
        else
            sections = Dashboards::suiviSections(payload, *taskCount);
        return new FigureSectionsView(sections, navigate, parent);
    };
    auto* page = new SnapshotPage(texts, model, services.connectivity(), builder);
    page->setObjectName(which == Which::Pilotage    ? QStringLiteral("pilotageView")
                        : which == Which::Strategie ? QStringLiteral("strategieView")
                                                    : QStringLiteral("suiviPedagogiqueView"));

    const auto user = currentUser(app.settings());
    if (which == Which::Suivi && user && Dashboards::showsOfficeInstructions(user->role())) {
        // The page is the context object of this connection.
        QCoro::connect(app.api().get(QStringLiteral("/me/today?limit=5")), page,
                       [page, taskCount](const ApiResult& answer) {
                           // A failed call leaves the card out.
                           if (!answer)
                               return;
                           *taskCount = Dashboards::countTaskKeys(*answer);
                           page->rebuildContent();
                       });
    }
    return page;
}

} // namespace DashboardViews
