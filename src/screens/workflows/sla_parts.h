// What the two SLA pages share: their site filter and the query it gives.
#pragma once

#include "core/api/api_path.h"
#include "core/common.h"

#include <QString>

#include <functional>

class QComboBox;
class QHBoxLayout;
class QWidget;
class WebKit;

namespace slaparts {

// The filter's value for every site.
inline const QString kAllSites = QStringLiteral("all");

// Puts the site filter in `slot` in place of what was there: "All Sites" first, then one option per
// site (its id, its name). A choice ("all" when the drop-down hands over none) reaches `onChoose`
// after the drop-down's own signal has returned, as the reload it starts redraws the page.
QComboBox *siteFilter(WebKit &kit, QWidget *screen, QHBoxLayout *slot, const QString &current, const Records &sites,
                      std::function<void(QString)> onChoose);
// No query for every site, else `siteId`.
Query siteQuery(const QString &site);

} // namespace slaparts
