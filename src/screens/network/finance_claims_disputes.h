// The finance tab's claims, disputes and exceptions: one card per claim or dispute with its text
// field and the actions its status offers, and the exceptions for a person to review with the
// retry of a missing financial record.
#pragma once

#include <QCoroTask>
#include <QString>

#include "core/json.h"

namespace NetFinance {
class FinanceHost;
}
class QWidget;

namespace FinanceClaimsDisputes {

QWidget *_claimsView(NetFinance::FinanceHost &host);
QWidget *_disputesView(NetFinance::FinanceHost &host);
QWidget *_exceptionsView(NetFinance::FinanceHost &host);

// A claim's action as drawn: its field's text goes with it, emptied once the action is done.
QCoro::Task<void> claimAction(NetFinance::FinanceHost &host, json::object claim, QString action);
// A dispute's decision; its notes stay (they may serve the next decision too).
QCoro::Task<void> resolve(NetFinance::FinanceHost &host, json::object dispute, QString status);
// Retries the financial record of a completed referral.
QCoro::Task<void> retry(NetFinance::FinanceHost &host, QString referralId);

// Makes the views the finance tab shows under "Claims", "Disputes" and "Exceptions".
void registerViews();

} // namespace FinanceClaimsDisputes
