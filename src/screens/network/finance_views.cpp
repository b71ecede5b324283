/*
 * Keeps one program-wide table of view builders by key, which setFinanceView fills and financeView
 * reads.
 */
#include "screens/network/finance_views.h"

#include <QHash>

namespace NetFinance {

namespace {
QHash<QString, FinanceView> &views()
{
    // Built on first use, so a registration running during static initialisation still finds it.
    static QHash<QString, FinanceView> registered;
    return registered;
}
} // namespace

// Registering a key again replaces its earlier builder.
void setFinanceView(const QString &key, FinanceView view) { views().insert(key, std::move(view)); }

// The reference points into the table: copy the builder if a registration may follow.
const FinanceView &financeView(const QString &key)
{
    static const FinanceView none;
    const auto found = views().constFind(key);
    return found == views().constEnd() ? none : *found;
}

} // namespace NetFinance
