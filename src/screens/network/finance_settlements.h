// The finance tab's settlements: the list with its preparation form and status filter, and one
// batch's dialog (its figures, lines, adjustments, payments and disputes, and the actions its
// status offers).
#pragma once

#include <QCoroTask>
#include <QString>

namespace NetFinance {
class FinanceHost;
}
class QWidget;

namespace FinanceSettlements {

// The view under the tab's frame.
QWidget *_settlementsView(NetFinance::FinanceHost &host);
// Reads one batch and shows its dialog; done when the dialog has closed (no dialog when the first
// read fails). The tab reads its view again once it has closed.
QCoro::Task<void> _settlementDetail(NetFinance::FinanceHost &host, QString id);
// Sends the preparation form; the new batch's dialog follows.
QCoro::Task<void> prepare(NetFinance::FinanceHost &host);

// Makes the view the finance tab shows under "Settlements".
void registerView();

} // namespace FinanceSettlements
