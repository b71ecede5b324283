'use strict';
// GET /api/reception/shift-summary?site_id=&date=&shiftStart=&shiftEnd=: what
// the front desk of a site did in one shift, counted from the records. The
// window runs from date + shiftStart to date + shiftEnd in local time; an end
// at or before the start runs past midnight into the next day.

const { HttpError } = require('../../http.cjs');
const billing = require('../billing/api.cjs');
const visitsApi = require('../visits/api.cjs');
const audit = require('../audit/api.cjs');

function localAt(date, clock) {
  const [y, m, d] = date.split('-').map(Number);
  const [hh, mm] = clock.split(':').map(Number);
  return new Date(y, m - 1, d, hh, mm, 0, 0);
}

function countBy(records, key) {
  const counts = new Map();
  for (const r of records) counts.set(r[key] ?? 'UNKNOWN', (counts.get(r[key] ?? 'UNKNOWN') ?? 0) + 1);
  return [...counts.entries()];
}

// Amounts are summed in exact hundredths, never as floating shillings.
const hundredths = (value) => billing.cents(value) ?? 0;
const shillings = (h) => (Number(h) / 100).toFixed(2);

function summary(ctx) {
  const params = ctx.url.searchParams;
  const siteId = params.get('site_id') ?? '';
  const date = params.get('date') ?? '';
  const start = params.get('shiftStart') ?? '';
  const end = params.get('shiftEnd') ?? '';
  if (!/^\d{4}-\d{2}-\d{2}$/.test(date) || !/^\d{2}:\d{2}$/.test(start) || !/^\d{2}:\d{2}$/.test(end)) {
    throw new HttpError(400, 'BAD_QUERY', 'Give the date as YYYY-MM-DD and the shift times as HH:MM.');
  }
  const from = localAt(date, start);
  const to = localAt(date, end);
  if (to <= from) to.setDate(to.getDate() + 1);
  const within = (value) => {
    const at = new Date(value ?? '');
    return !Number.isNaN(at.getTime()) && at >= from && at < to;
  };
  const { store } = ctx.app;
  const ofSite = (collection, key = 'siteId') => store.query(collection, '', { filters: [{ names: [key], values: [siteId] }] });
  const patients = ofSite('patients').filter((p) => within(p.createdAt));
  const visits = visitsApi.visitsOfSite(store, siteId).filter((v) => within(v.createdAt));
  const referrals = ofSite('referrals', 'createdAtSiteId');
  const made = referrals.filter((r) => within(r.createdAt));
  // The money line counts every payment the signed-in user took in the shift: referral booking
  // payments and payments on invoices at this site (refunds are not payments taken).
  const userId = ctx.session.user.id;
  const byMethod = new Map();
  const add = (method, h) => byMethod.set(method ?? 'UNKNOWN', (byMethod.get(method ?? 'UNKNOWN') ?? 0) + Number(h));
  for (const p of referrals.flatMap((r) => r.bookingPayments ?? [])) {
    if (p.collectedBy === userId && within(p.collectedAt)) add(p.method, hundredths(p.amount));
  }
  for (const p of billing.paymentsRecordedBy(store, userId, from, to)) {
    if (!p.siteId || p.siteId === siteId) add(p.method, p.cents);
  }
  const total = [...byMethod.values()].reduce((a, b) => a + b, 0);
  const incidents = audit.incidentsReported(store, siteId, from.getTime(), to.getTime());
  return {
    status: 200,
    body: {
      summary: {
        patientsRegistered: patients.length,
        visitsCreated: visits.length,
        referralsMade: made.length,
        paymentsCollected: shillings(total),
        incidentsReported: incidents,
      },
      breakdowns: {
        visitsByType: countBy(visits, 'visitType').map(([type, count]) => ({ type, count })),
        paymentsByMethod: [...byMethod.entries()].map(([method, h]) => ({ method, amount: shillings(h) })),
        referralsByStatus: countBy(made, 'status').map(([status, count]) => ({ status, count })),
      },
    },
  };
}

module.exports = { summary };
