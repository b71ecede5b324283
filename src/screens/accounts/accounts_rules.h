// The accounts panel's rules without widgets: who manages accounts, the arrears heading and the
// account search, how a wallet and an antenatal account name their holder, a deposit's amount and
// how it clears a debt, receipt numbers, the due-date countdown and the package's funding line.
#pragma once

#include "core/common.h"

#include <QColor>
#include <QDateTime>
#include <QPair>
#include <QString>

#include <optional>
#include <vector>

namespace accounts {
// Whether the role may manage accounts (deposits, new accounts, suspensions).
bool canManage(const QString &role);
// "1 account in arrears", "2 accounts in arrears".
QString arrearsHeading(int count);
// The accounts whose name or owner holds the search text, any case; all for an empty search.
std::vector<int> searched(const Records &accounts, const QString &search);
// A wallet's patient name ("Unknown Patient" when none), phone ("—" when none) and code.
QString walletName(const json::object &wallet);
QString walletPhone(const json::object &wallet);
QString walletCode(const json::object &wallet);

// A deposit's amount: the text read as a number above 0, else none ("12,500", "abc" and "0" are
// none), so no deposit of nothing is ever sent.
std::optional<Money> depositAmount(const QString &text);
// How a deposit into an overdrawn account clears its debt; none when the account owes nothing or
// the amount is no deposit.
struct DepositBreakdown
{
    Money owed;    // the debt before the deposit, above 0
    Money deposit; // above 0
    Money cleared; // the part of the deposit that goes to the debt
    Money after;   // the new balance
};
std::optional<DepositBreakdown> depositBreakdown(Money opening, const QString &amountText);
// An amount with its sign before the currency: "−UGX 20,000" (U+2212) or "UGX 30,000".
QString signedUgx(Money amount);
// The receipt number of a deposit's reply: the transaction id's first 8 characters, upper-cased;
// "—" without one.
QString receiptNumber(const json::object &reply);

// Antenatal accounts.
// The holder: the mother's name, else the account's owner.
QString ancName(const json::object &account);
// The mother's id the account is read by: `linkedPatientId`, else her `patient.id`, else empty.
QString ancPatientId(const json::object &account);
// Whole days from `now` to the date in the value (a bare date is local midnight): the hours between
// them divided by 24, rounded half away from zero; none when the value reads as no date.
std::optional<int> days(const json::value *value, const QDateTime &now);
// The countdown under a due date: in the list ("3d", "Due today", "3d past EDD") and in the
// detail ("3d to go", "Due today!", "3d overdue"), with its colour.
QPair<QString, QColor> eddListLine(int days);
QPair<QString, QColor> eddDetailLine(int days);
// The package column's funding line: "Still due: UGX …" or "Package fully funded ✓", with its
// colour; none without a package amount.
std::optional<QPair<QString, QColor>> fundingLine(const json::object &account);
// An enrolment amount: empty, or a number of 0 or more.
bool enrolmentAmountReads(const QString &text);

// The current local date and time as the receipts show it.
QString nowText();
// The objects of a JSON list, in its order.
Records objectsOf(const J &list);
} // namespace accounts
