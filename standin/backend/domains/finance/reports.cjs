'use strict';
// The cashbook of a period and the sales report: billing's payments and invoices (through its
// api.cjs) beside the office's own expenditures and other income. Every sum is in integer
// hundredths. Times without a zone are read in UTC+3, the office's clock.

const { HttpError } = require('../../http.cjs');
const { scopeIds } = require('../../site-access.cjs');
const billing = require('../billing/api.cjs');
const rec = require('./records.cjs');

const { cents, shillings } = rec;
const text = (v) => (v === undefined || v === null ? '' : String(v));

// A local date-time text ("2025-03-07T06:00:00", seconds optional) as a moment in UTC+3; a text
// with its own zone keeps it. A 400 naming the field when it is none.
function officeMoment(value, field) {
  const t = text(value).trim();
  const m = /^(\d{4}-\d{2}-\d{2})(?:T(\d{2}):(\d{2})(?::(\d{2}))?)?(Z|[+-]\d{2}:\d{2})?$/.exec(t);
  const ms = m ? Date.parse(`${m[1]}T${m[2] ?? '00'}:${m[3] ?? '00'}:${m[4] ?? '00'}${m[5] ?? '+03:00'}`) : NaN;
  if (Number.isNaN(ms)) throw new HttpError(400, 'BAD_FIELD', `The ${field === 'from' ? 'start' : 'end'} of the period is not a date and time.`, { field });
  return ms;
}

function staffName(app, id) {
  if (!id) return '';
  return app.local?.byId?.(id)?.fullName ?? app.directory?.byId?.(id)?.fullName ?? '';
}

const SCOPED_ROLES = new Set(['CASHIER', 'CASHIER_EXTRA']);

function ownRecords(store, collection, sites) {
  return store.query(collection, '', { sites: scopeIds(sites) });
}

// Where an expenditure or other income falls: its own date, the one the user chose; the moment
// it was recorded when that is on the same day, else the start of the chosen day (UTC+3), so that
// the cashbook and the sales report place it on the same day.
function datedMoment(day, createdAt) {
  const recorded = new Date(createdAt ?? '').getTime();
  const chosen = text(day).slice(0, 10);
  if (!/^\d{4}-\d{2}-\d{2}$/.test(chosen)) return recorded;
  if (!Number.isNaN(recorded) && rec.officeDay(recorded) === chosen) return recorded;
  return Date.parse(`${chosen}T00:00:00+03:00`);
}

const inScope = (sites, siteId) => { const ids = scopeIds(sites); return !ids || !siteId || ids.includes(String(siteId)); };

// The cashbook's movements of [lo, hi] (ms, both inclusive) within the site scope, read from
// `records` (anything with all(collection)): payments and refunds that moved money and deposits
// into accounts (billing's), expenditures and other income on their own dates. `mine(userId)`
// keeps a cashier's own. Each row as the cashbook lists it, with its type's total in `totals`
// (hundredths) and `at`, `siteId` and `cents` for the caller.
function cashbookRows(records, lo, hi, sites, mine = () => true, nameOf = () => '') {
  const rows = [];
  const totals = { PAYMENT: 0, REFUND: 0, EXPENDITURE: 0, OTHER_INCOME: 0 };
  const add = (type, c, at, siteId, row) => {
    totals[type] += c;
    rows.push({ type, amount: shillings(c), ...row, at, siteId, cents: c });
  };
  for (const m of billing.cashMovementsOf(records, lo, hi + 1, sites)) {
    if (!mine(m.by)) continue;
    const when = new Date(m.at).toISOString();
    if (m.kind === 'DEPOSIT') {
      add('PAYMENT', m.cents, m.at, m.siteId, {
        id: m.id, createdAt: m.deposit.createdAt ?? when, patient_name: m.deposit.patientName || null, invoice_number: null,
        reference: m.deposit.reference ?? null, method: m.method, description: `Deposit: ${m.account ?? 'account'}`,
        received_by: m.deposit.performerName || nameOf(m.by) || null,
      });
      continue;
    }
    const p = m.payment;
    const common = {
      id: p.id, createdAt: p.receivedAt ?? p.createdAt ?? when, patient_name: billing.patientNameOf(m.invoice) || null,
      invoice_number: m.invoice?.invoiceNumber ?? null, reference: p.reference ?? null, method: p.method ?? null,
    };
    if (m.kind === 'PAYMENT') add('PAYMENT', m.cents, m.at, m.siteId, { ...common, received_by: nameOf(p.receivedBy) || null });
    else add('REFUND', m.cents, m.at, m.siteId, { ...common, description: p.reference ?? null, issued_by: nameOf(p.receivedBy) || null });
  }
  const within = (at) => !Number.isNaN(at) && at >= lo && at <= hi;
  for (const e of records.all(rec.EXPENDITURES)) {
    const at = datedMoment(e.expenditureDate, e.createdAt);
    if (!within(at) || !inScope(sites, e.siteId) || !mine(e.recordedBy)) continue;
    add('EXPENDITURE', cents(e.amount), at, e.siteId ?? null, {
      id: e.id, createdAt: new Date(at).toISOString(), category: e.category ?? null, description: e.description ?? null,
      reference: e.reference ?? null, method: e.method ?? 'CASH', recorded_by: e.recordedByName || nameOf(e.recordedBy) || null,
    });
  }
  for (const o of records.all(rec.OTHER_INCOME)) {
    const at = datedMoment(o.incomeDate, o.createdAt);
    if (!within(at) || !inScope(sites, o.siteId) || !mine(o.recordedBy)) continue;
    add('OTHER_INCOME', cents(o.amount), at, o.siteId ?? null, {
      id: o.id, createdAt: new Date(at).toISOString(), category: o.incomeSource ?? null, description: o.notes ?? null,
      reference: o.documentNo ?? o.incomeNo ?? null, method: o.paymentMethod ?? null,
      recorded_by: o.recordedByName || nameOf(o.recordedBy) || null,
    });
  }
  rows.sort((a, b) => a.at - b.at);
  return { rows, totals };
}

// GET /api/finance/daily-cashbook?from=&to=&localDate=  The period's money, from inclusive to
// inclusive to the second; a cashier sees their own.
function dailyCashbook(ctx) {
  const q = ctx.url.searchParams;
  const lo = officeMoment(q.get('from'), 'from');
  const hi = officeMoment(q.get('to'), 'to') + 999;
  const { store } = ctx.app;
  const user = ctx.session.user;
  const scoped = SCOPED_ROLES.has(user.role);
  const mine = (id) => !scoped || id === user.id;
  const names = new Map();
  const nameOf = (id) => {
    if (!id) return '';
    if (!names.has(id)) names.set(id, staffName(ctx.app, id));
    return names.get(id);
  };
  const { rows, totals } = cashbookRows({ all: (c) => store.listAll(c) }, lo, hi, ctx.sites, mine, nameOf);
  const transactions = rows.map(({ at, siteId, cents: _c, ...row }) => row);
  const within = (iso) => {
    const at = new Date(iso ?? '').getTime();
    return !Number.isNaN(at) && at >= lo && at <= hi;
  };

  const shifts = ownRecords(store, rec.SHIFTS, ctx.sites).filter((s) => within(s.openedAt) && mine(s.openedByUserId));
  const float = shifts.reduce((sum, s) => sum + cents(s.openingFloatAmount), 0);
  const net = totals.PAYMENT + totals.OTHER_INCOME - totals.REFUND - totals.EXPENDITURE;
  const summary = {
    totalPayments: shillings(totals.PAYMENT), totalOtherIncome: shillings(totals.OTHER_INCOME),
    totalRefunds: shillings(totals.REFUND), totalExpenditures: shillings(totals.EXPENDITURE),
    netCash: shillings(net), openingFloat: shillings(float), transactionCount: transactions.length,
  };
  return {
    status: 200,
    body: {
      from: q.get('from'), to: q.get('to'), localDate: q.get('localDate') ?? null,
      ...summary, shifts: shifts.filter((s) => s.status === 'OPEN').length, scopedToUser: scoped, summary, transactions,
    },
  };
}

const METHOD_KEYS = {
  CASH: 'byCash', MOMO_MANUAL: 'byMomo', MOMO: 'byMomo', MOBILE_MONEY: 'byMomo', CARD_MANUAL: 'byCard', CARD: 'byCard',
  ACCOUNT: 'byAccount', WALLET: 'byWallet', PESAPAL: 'byPesapal', USD_CASH: 'byUsd',
};
const ROW_METHOD = { byCash: 'cashPaid', byMomo: 'momoPaid', byCard: 'cardPaid', byAccount: 'accountPaid' };
const MAX_ROWS = 500;

// GET /api/reports/sales-report?from=&to=  What was billed and collected on the period's
// invoices, the period's refunds, expenditures and other income; at most 500 invoice rows.
function salesReport(ctx) {
  const q = ctx.url.searchParams;
  const lo = officeMoment(q.get('from'), 'from');
  const hi = officeMoment(q.get('to'), 'to') + 999;
  const { store } = ctx.app;
  const sums = { totalBilled: 0, byCash: 0, byMomo: 0, byCard: 0, byAccount: 0, byWallet: 0, byPesapal: 0, byUsd: 0,
    totalCollected: 0, totalOutstanding: 0 };
  const patients = new Set();
  const rows = [];
  const invoices = billing.invoicesBetween(store, lo, hi + 1, ctx.sites).filter(({ invoice }) => invoice.status !== 'VOID');
  const names = new Map();
  for (const { invoice, payments } of invoices) {
    const billed = cents(invoice.totalAmount);
    const row = { cashPaid: 0, momoPaid: 0, cardPaid: 0, accountPaid: 0 };
    let collected = 0;
    let cashierId = null;
    for (const p of payments) {
      const c = cents(p.amount);
      if (c <= 0) continue;
      collected += c;
      cashierId = cashierId ?? p.receivedBy ?? null;
      const key = METHOD_KEYS[p.method] ?? null;
      if (key) sums[key] += c;
      if (ROW_METHOD[key]) row[ROW_METHOD[key]] += c;
    }
    const net = payments.reduce((s, p) => s + cents(p.amount), 0);
    const outstanding = Math.max(0, billed - net);
    sums.totalBilled += billed;
    sums.totalCollected += collected;
    sums.totalOutstanding += outstanding;
    if (invoice.patientId) patients.add(invoice.patientId);
    if (rows.length < MAX_ROWS) {
      if (cashierId && !names.has(cashierId)) names.set(cashierId, staffName(ctx.app, cashierId));
      rows.push({
        invoiceNo: invoice.invoiceNumber ?? null, invoiceDate: invoice.createdAt,
        patientName: billing.patientNameOf(invoice) || null, patientCode: invoice.patient?.patientCode ?? null,
        billed: shillings(billed), cashPaid: shillings(row.cashPaid), momoPaid: shillings(row.momoPaid),
        cardPaid: shillings(row.cardPaid), accountPaid: shillings(row.accountPaid), totalPaid: shillings(collected),
        outstanding: shillings(outstanding), cashier: cashierId ? names.get(cashierId) || null : null,
        services: (invoice.items ?? []).map((i) => text(i.description)).join(', '),
      });
    }
  }
  const refunded = billing.paymentsBetween(store, lo, hi + 1, ctx.sites).filter((e) => e.cents < 0).reduce((s, e) => s - e.cents, 0);
  const fromDay = rec.officeDay(lo);
  const toDay = rec.officeDay(hi);
  const byCategory = new Map();
  let spent = 0;
  for (const e of ownRecords(store, rec.EXPENDITURES, ctx.sites)) {
    const day = text(e.expenditureDate).slice(0, 10);
    if (day < fromDay || day > toDay) continue;
    spent += cents(e.amount);
    byCategory.set(e.category ?? 'Other', (byCategory.get(e.category ?? 'Other') ?? 0) + cents(e.amount));
  }
  let income = 0;
  let incomeCount = 0;
  for (const o of ownRecords(store, rec.OTHER_INCOME, ctx.sites)) {
    if (text(o.incomeDate) < fromDay || text(o.incomeDate) > toDay) continue;
    income += cents(o.amount);
    incomeCount += 1;
  }
  const summary = Object.fromEntries(Object.entries(sums).map(([k, v]) => [k, shillings(v)]));
  return {
    status: 200,
    body: {
      summary: { ...summary, totalRefunded: shillings(refunded), invoiceCount: invoices.length, patientCount: patients.size },
      expenditures: { total: shillings(spent), byCategory: [...byCategory].map(([category, c]) => ({ category, total: shillings(c) })) },
      otherIncome: { total: shillings(income), count: incomeCount },
      rows,
      totalRows: invoices.length,
    },
  };
}

module.exports = { dailyCashbook, salesReport, officeMoment, cashbookRows, datedMoment };
