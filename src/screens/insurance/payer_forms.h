// Layout helpers the payer desk's screens share: the kit's column, captioned field, slot and
// layout emptying under the names these screens use, and a site choice's options.
#pragma once

#include "core/json.h"
#include "kit/kit_layout.h"

#include <QList>
#include <QPair>

#include <vector>

class QString;

namespace PayerForms {

using KitLayout::labelled;
using KitLayout::slot;
using KitLayout::stack;

// A site choice's options: the first one given, then each site by its id and name.
QList<QPair<QString, QString>> siteOptions(const QString &firstValue, const QString &firstLabel, const std::vector<json::object> &sites);

} // namespace PayerForms
