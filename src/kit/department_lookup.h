// A department's name by its id, for screens that show the department a record names.
#pragma once

#include "core/common.h"
#include "core/json.h"

#include <QString>

// The `name`, as text, of the first of `departments` whose `id` equals `id` as a JSON value (3 is
// not "3"); "—" when none does or `id` is absent.
QString departmentNameIn(const Records &departments, const json::value *id);
