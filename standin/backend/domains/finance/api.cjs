'use strict';
// What other areas may ask of the finance office. It owns cashier shifts, expenditures, other
// income, refund requests and settlements between sites; no other area reads them except
// through these functions.

const rec = require('./records.cjs');

// The user's open cashier shift, or null.
const openShiftOf = (store, userId) => rec.openShiftOf(store, userId);

// A day's (UTC+3, "YYYY-MM-DD") expenditures and other income of one site (all sites when none),
// in shillings: {expenditures, otherIncome}.
function dayTotals(store, day, siteId = null) {
  const sum = (collection, dayKey) => store.listAll(collection)
    .filter((r) => String(r[dayKey] ?? '').slice(0, 10) === day && (!siteId || r.siteId === siteId))
    .reduce((s, r) => s + rec.cents(r.amount), 0);
  return { expenditures: rec.shillings(sum(rec.EXPENDITURES, 'expenditureDate')), otherIncome: rec.shillings(sum(rec.OTHER_INCOME, 'incomeDate')) };
}

// Raises a settlement when one site has collected money that is another's (a booking paid at the
// site that referred the patient, for the site that serves it): {fromSiteId (holds the money),
// toSiteId (is owed it), amount (shillings, text or number), reason, source}. The new record.
const raiseSettlement = (store, debt) => rec.raiseSettlement(store, debt);

// What an invoice's approved refund requests, not yet paid, hold back of what was paid on it, in
// hundredths: a refund at the desk leaves that much for them.
const heldForApprovedRefunds = (store, invoiceId) => rec.approvedUnpaidCents(store, invoiceId);

module.exports = { openShiftOf, dayTotals, officeDay: rec.officeDay, raiseSettlement, heldForApprovedRefunds };
