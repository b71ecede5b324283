// The stock on hand of each item at a site, from its stock rows (batches, stores). No widgets:
// the prescribing dialogs of the visit and of the ward read it alike.
#pragma once

#include "core/common.h"
#include "core/money.h"

#include <QHash>
#include <QString>

// The rows added up by `itemId` (rows without one are skipped), exactly: a quantity that is no
// number counts as 0, so an item whose batches are all empty has the entry 0 and an item without
// rows has none. With `orQuantity`, a row without `qtyOnHand` is read by its `quantity`.
QHash<QString, Decimal> stockByItem(const Records &rows, bool orQuantity = false);
