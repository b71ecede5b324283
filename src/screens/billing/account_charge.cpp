/*
 * Turns the allocations of one invoice into a single POST; it catches nothing, so a failed call
 * reaches the caller, and kit must outlive the await.
 */
#include "screens/billing/account_charge.h"

#include "kit/web_kit.h"

namespace Billing {

QCoro::Task<void> chargeSplit(WebKit &kit, json::value invoiceId, QString patientId, std::vector<Allocation> allocations)
{
    json::array list;
    for (const Allocation &a : allocations) {
        json::object one{{"accountId", a.accountId.toStdString()}, {"amount", a.amount.toJson()}};
        if (!a.notes.isEmpty())
            one["notes"] = a.notes.toStdString();
        list.push_back(std::move(one));
    }
    // The id stays JSON, so a number is sent as a number and a text as a text.
    json::object sent{{"invoiceId", std::move(invoiceId)}, {"patientId", patientId.toStdString()}};
    sent["allocations"] = std::move(list);
    co_await kit.call(QStringLiteral("POST"), ApiPath("/api/group-accounts/charge-split"), json::value(std::move(sent)));
}

} // namespace Billing
