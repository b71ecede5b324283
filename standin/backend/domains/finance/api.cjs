'use strict';
// What other areas may ask of the finance office. It owns cashier shifts, expenditures, other
// income, refund requests and settlements between sites; no other area reads them except
// through these functions.

const rec = require('./records.cjs');
const { atSites, rowsBetween } = require('../../period-rows.cjs');

// For the reports: the office's records of [lo, hi) (ms) at `siteIds` (null: every site):
// expenditures and other income on their own days (UTC+3), refund requests by when they were
// made, cashier shifts by when they opened. Amounts as stored.
function officeRecordsBetween(store, lo, hi, siteIds) {
  const onDay = (r, key) => {
    const day = String(r[key] ?? '').slice(0, 10);
    const at = /^\d{4}-\d{2}-\d{2}$/.test(day) ? Date.parse(`${day}T00:00:00+03:00`) : Date.parse(r.createdAt ?? '');
    return !Number.isNaN(at) && at >= lo && at < hi && atSites(siteIds, r.siteId);
  };
  return {
    expenditures: store.listAll(rec.EXPENDITURES).filter((r) => onDay(r, 'expenditureDate')),
    otherIncome: store.listAll(rec.OTHER_INCOME).filter((r) => onDay(r, 'incomeDate')),
    refundRequests: rowsBetween(store, rec.REFUNDS, lo, hi).filter((r) => atSites(siteIds, r.siteId)),
    shifts: rowsBetween(store, rec.SHIFTS, lo, hi, { field: 'openedAt' }).filter((r) => atSites(siteIds, r.siteId)),
  };
}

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

module.exports = { officeRecordsBetween, openShiftOf, dayTotals, officeDay: rec.officeDay, raiseSettlement, heldForApprovedRefunds };

// A page of expenditures for the data browser (`options` as the store's `page`; {rows, total}
// counted and cut in SQL).
module.exports.expenditurePage = (store, options) => store.page('expenditures', '', options);
