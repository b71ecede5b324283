// How a role looks in a list: its badge colours by role code (the owner purple, administrators
// blue and violet, the clinical roles green and teal …), for the staff directory and any list of
// accounts.
#pragma once

#include "kit/kit_paint.h"

#include <QString>

// The role's badge: its text in words, on the role's tone, outlined in its ink.
Pill rolePill(const QString &code, const QString &text);
