/*
 * Lists the pedagogy pages with the factory that builds each page when its path is opened. Pages
 * backed by a model create it from the application's database, plus the sync service when the page
 * writes. They call load on it and then hand it to the view, which takes ownership as the
 * grade-grid header states. The other pages receive the services directly and read on their own.
 * Only "/pedagogie" sets the offline badge.
 */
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

QList<Route> pedagogyRoutes()
{
    return {
        {.pattern = QStringLiteral("/pedagogie"),
         .offlineBadge = true,
         .factory = [](RouteContext& context) -> QWidget* {
             auto* model = new GradeGridModel(context.services.db(), context.services.sync());
             // Loading happens here, before the view exists, so the view is built on a model that
             // is already filled.
             model->load();
             return new GradeGridView(model);
         }},
        {.pattern = QStringLiteral("/examens"),
         .factory = [](RouteContext& context) -> QWidget* {
             auto* model = new ExamSessionModel(context.services.db(), context.services.sync());
             model->load();
             return new ExamResultsView(model);
         }},
        {.pattern = QStringLiteral("/bulletins"),
         .factory = [](RouteContext& context) -> QWidget* {
             // Report cards and certificates get only the database, with no sync service.
             auto* model = new ReportCardModel(context.services.db());
             model->load();
             return new ReportCardView(model);
         }},
        {.pattern = QStringLiteral("/certificats"),
         .factory = [](RouteContext& context) -> QWidget* {
             auto* model = new CertificateModel(context.services.db());
             model->load();
             return new CertificateView(model);
         }},
        {.pattern = QStringLiteral("/conseils-classe"),
         .factory = [](RouteContext& context) -> QWidget* {
             return new ClassCouncilView(context.services.db(), context.services.sync());
         }},
        {.pattern = QStringLiteral("/cahier-texte"),
         .factory = [](RouteContext& context) -> QWidget* {
             // Built without a model: the view reads its classes and recent lessons itself in its
             // constructor.
             return new LessonRecordView(context.services.db(), context.services.sync());
         }},
        {.pattern = QStringLiteral("/plan-classe"),
         .factory = [](RouteContext& context) -> QWidget* {
             auto* model = new SeatingPlanModel(context.services.db(), context.services.sync());
             model->load();
             return new SeatingPlanView(model);
         }},
        {.pattern = QStringLiteral("/emargement"),
         .factory = [](RouteContext& context) -> QWidget* {
             auto* selection = new PupilSelection(context.services.db());
             // load returns false when the classes or pupils could not be read, but the view is
             // built regardless and the selection then holds empty lists.
             selection->load();
             return new SignInSheetView(selection);
         }},
        {.pattern = QStringLiteral("/fiche-classe"),
         .factory = [](RouteContext& context) -> QWidget* { return new ClassSheetView(context.services.db()); }},
    };
}
