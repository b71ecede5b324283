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
    if (!names.has(id)) names.set(id, staffName(ctx.app, id));
    return names.get(id);
  };
  const within = (iso) => {
    const at = new Date(iso ?? '').getTime();
    return !Number.isNaN(at) && at >= lo && at <= hi;
  };

  const transactions = [];
  const totals = { PAYMENT: 0, REFUND: 0, EXPENDITURE: 0, OTHER_INCOME: 0 };
  const add = (type, c, row) => {
    totals[type] += c;
    transactions.push({ type, amount: shillings(c), ...row });
  };
  for (const { payment: p, invoice, cents: c } of billing.paymentsBetween(store, lo, hi + 1, ctx.sites)) {
    if (!mine(p.receivedBy)) continue;
    const common = {
      id: p.id, createdAt: p.receivedAt ?? p.createdAt, patient_name: billing.patientNameOf(invoice) || null,
      invoice_number: invoice?.invoiceNumber ?? null, reference: p.reference ?? null, method: p.method ?? null,
    };
    if (c >= 0) add('PAYMENT', c, { ...common, received_by: nameOf(p.receivedBy) || null });
    else add('REFUND', -c, { ...common, description: p.reference ?? null, issued_by: nameOf(p.receivedBy) || null });
  }
  for (const e of ownRecords(store, rec.EXPENDITURES, ctx.sites)) {
    if (!within(e.createdAt) || !mine(e.recordedBy)) continue;
    add('EXPENDITURE', cents(e.amount), {
      id: e.id, createdAt: e.createdAt, category: e.category ?? null, description: e.description ?? null,
      reference: e.reference ?? null, method: e.method ?? 'CASH', recorded_by: e.recordedByName || nameOf(e.recordedBy) || null,
    });
  }
  for (const o of ownRecords(store, rec.OTHER_INCOME, ctx.sites)) {
    if (!within(o.createdAt) || !mine(o.recordedBy)) continue;
    add('OTHER_INCOME', cents(o.amount), {
      id: o.id, createdAt: o.createdAt, category: o.incomeSource ?? null, description: o.notes ?? null,
      reference: o.documentNo ?? o.incomeNo ?? null, method: o.paymentMethod ?? null,
      recorded_by: o.recordedByName || nameOf(o.recordedBy) || null,
    });
  }
  transactions.sort((a, b) => text(a.createdAt).localeCompare(text(b.createdAt)));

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

module.exports = { dailyCashbook, salesReport, officeMoment };
