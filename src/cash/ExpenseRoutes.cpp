/*
 * Maps the "/depenses" route to a factory that builds the expenses view from the context's
 * services.
 */
#include "cash/ExpenseRoutes.h"

#include "cash/ExpensesView.h"

QList<Route> expenseRoutes()
{
    return {{.pattern = QStringLiteral("/depenses"),
             .factory = [](RouteContext& context) -> QWidget* { return ExpensesView::create(context.services); }}};
}
