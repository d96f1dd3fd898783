#pragma once

#include "ui/RecordForm.h"
#include "workspace/RouteTable.h"

// The route row of a record form: any signed-in user (the service's menu decides), the form for the
// signed-in user.
Route recordFormRoute(const RecordForm::Spec& spec);
