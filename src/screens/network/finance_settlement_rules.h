// What the finance tab's settlements, claims, disputes and exceptions views decide, without
// widgets: which actions a status offers, what each action sends, and the texts of their lines.
#pragma once

#include "core/json.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace NetFinance {

// ---- Settlements ------------------------------------------------------------------------------
// The settlement batch statuses in the filter's order.
QStringList batchStatuses();
// What a batch's detail offers at its status.
enum class SettlementOffer
{
    Nothing,
    Draft,   // an adjustment, approval, cancellation
    Payment, // a payment
};
SettlementOffer batchOffer(const QString &status);
// Whether the list row carries the "dispute" badge: `openDisputes` read as a decimal above 0.
bool batchDisputed(const json::object &row);
// "2024-05-01 – 2024-05-31"; "—" for a missing date, a short one whole.
QString batchPeriod(const json::object &row);
// The dialog's grey header: provider · start – end · currency.
QString batchHeader(const json::object &settlement);
// The preparation form can be sent: a provider and both dates (the currency may be empty).
bool canPrepareBatch(const QString &providerId, const QString &periodStart, const QString &periodEnd);
json::object settlementPrepareBody(const QString &providerId, const QString &currency, const QString &periodStart,
                                   const QString &periodEnd);
// The detail's lines: "Adjustment …", "Paid …", each amount in the batch currency.
QString adjustmentLine(const json::object &adjustment, const QString &currency);
QString paymentLine(const json::object &payment, const QString &currency);
// A detail action's body: `fields` in order, then `expectedVersion` as the last detail had it.
json::object batchActionBody(const QList<QPair<QString, QString>> &fields, const json::object &settlement);

// ---- Claims ---------------------------------------------------------------------------------
// The grey line: service · provider · date · claimed … [· approved …].
QString claimLine(const json::object &claim);

// ---- Disputes -------------------------------------------------------------------------------
// The buttons a dispute's status offers: (status sent, button label), in button order.
QList<QPair<QString, QString>> disputeActions(const QString &status);
// The header: provider · type [· settlement reference].
QString disputeHeader(const json::object &dispute);
// A decision's body: `status`, `notes` only when the field is not empty (sent untrimmed),
// `expectedVersion` as the dispute came.
json::object disputeBody(const json::object &dispute, const QString &status, const QString &notes);

// ---- Exceptions -----------------------------------------------------------------------------
QString unattributedLine(const json::object &entry);
QString mismatchLine(const json::object &entry);
QString exceptionRowLine(const json::object &entry);
// None of the three lists holds anything.
bool noExceptions(const json::object &reply);

} // namespace NetFinance
