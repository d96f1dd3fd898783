#include "pedagogy/PedagogyRoutes.h"

#include "host/AppServices.h"
#include "pedagogy/CertificateModel.h"
#include "pedagogy/CertificateView.h"
#include "pedagogy/ClassCouncilView.h"
#include "pedagogy/ClassSheetView.h"
#include "pedagogy/ExamResultsView.h"
#include "pedagogy/ExamSessionModel.h"
#include "pedagogy/GradeGridModel.h"
#include "pedagogy/GradeGridView.h"
#include "pedagogy/LessonRecordView.h"
#include "pedagogy/PupilSelection.h"
#include "pedagogy/ReportCardModel.h"
#include "pedagogy/ReportCardView.h"
#include "pedagogy/SeatingPlanModel.h"
#include "pedagogy/SeatingPlanView.h"
#include "pedagogy/SignInSheetView.h"
#include "sync/Connectivity.h"
#include "ui/ViewHeader.h"
#include "workspace/RouteViews.h"

namespace {
template <typename View>
QWidget* followed(RouteContext& context, View* view)
{
    view->header()->followConnectivity(context.services.connectivity());
    return view;
}
} // namespace

void registerPedagogyRoutes()
{
    RouteViews::add(QStringLiteral("/pedagogie"), [](RouteContext& context) -> QWidget* {
        auto* model = new GradeGridModel(context.services.db(), context.services.sync());
        model->load();
        return followed(context, new GradeGridView(model));
    });
    RouteViews::add(QStringLiteral("/examens"), [](RouteContext& context) -> QWidget* {
        auto* model = new ExamSessionModel(context.services.db(), context.services.sync());
        model->load();
        return followed(context, new ExamResultsView(model));
    });
    RouteViews::add(QStringLiteral("/bulletins"), [](RouteContext& context) -> QWidget* {
        auto* model = new ReportCardModel(context.services.db());
        model->load();
        return followed(context, new ReportCardView(model));
    });
    RouteViews::add(QStringLiteral("/certificats"), [](RouteContext& context) -> QWidget* {
        auto* model = new CertificateModel(context.services.db());
        model->load();
        return followed(context, new CertificateView(model));
    });
    RouteViews::add(QStringLiteral("/conseils-classe"), [](RouteContext& context) -> QWidget* {
        return followed(context, new ClassCouncilView(context.services.db(), context.services.sync()));
    });
    RouteViews::add(QStringLiteral("/cahier-texte"), [](RouteContext& context) -> QWidget* {
        return followed(context, new LessonRecordView(context.services.db(), context.services.sync()));
    });
    RouteViews::add(QStringLiteral("/plan-classe"), [](RouteContext& context) -> QWidget* {
        auto* model = new SeatingPlanModel(context.services.db(), context.services.sync());
        model->load();
        return followed(context, new SeatingPlanView(model));
    });
    RouteViews::add(QStringLiteral("/emargement"), [](RouteContext& context) -> QWidget* {
        auto* selection = new PupilSelection(context.services.db());
        selection->load();
        return followed(context, new SignInSheetView(selection));
    });
    RouteViews::add(QStringLiteral("/fiche-classe"), [](RouteContext& context) -> QWidget* {
        return followed(context, new ClassSheetView(context.services.db()));
    });
}
