// What the platform console journeys share: the console's record table once its tab has loaded,
// and the row of one record in it.
#pragma once

#include "core/json_view.h"
#include "kit/records_table.h"
#include "screens/platform/platform_screen.h"

#include <QString>

namespace journey {

// The page's table while it is shown and no load is under way; nullptr otherwise.
inline RecordsTable *recordsOf(PlatformScreen *page)
{
    auto *t = page->findChild<RecordsTable *>(QStringLiteral("records"));
    return t && t->isVisible() && !page->isLoading() ? t : nullptr;
}

// The row of the record whose `key` is `value` in the page's table; -1 when none.
inline int rowWhere(PlatformScreen *page, const char *key, const QString &value)
{
    RecordsTable *t = recordsOf(page);
    if (!t)
        return -1;
    for (int row = 0; row < t->recordsModel()->rowCount(); ++row)
        if (J(t->recordsModel()->record(row))[key].str() == value)
            return row;
    return -1;
}

} // namespace journey
