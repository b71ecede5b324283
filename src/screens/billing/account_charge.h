// Charging an invoice to group accounts: one request for every account charged, sent by the billing
// desk and by a visit's billing panel alike.
#pragma once

#include "core/json.h"
#include "core/money.h"

#include <QCoroTask>
#include <QString>

#include <vector>

class WebKit;

namespace Billing {

struct Allocation
{
    QString accountId;
    Money amount;
    QString notes; // sent only when not empty
};

// POST /api/group-accounts/charge-split with the invoice's id as its record holds it, the patient
// and the allocations in order; the backend charges every account or none.
QCoro::Task<void> chargeSplit(WebKit &kit, json::value invoiceId, QString patientId, std::vector<Allocation> allocations);

} // namespace Billing
