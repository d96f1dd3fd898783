#pragma once

#include "ui/RecordForm.h"

struct RouteContext;
class QWidget;

// The view of a record-form route: the form for the signed-in user, its header following connectivity.
QWidget* recordFormRoute(RouteContext& context, const RecordForm::Spec& spec);
