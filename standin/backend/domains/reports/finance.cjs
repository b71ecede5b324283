'use strict';
// The money reports: collections by method and cashier, the billing detail of the period's
// invoices, the daily cashbook, the finance office's figures and the organisation's sites side
// by side. Every sum is taken in exact hundredths (billing's payments and invoices, the finance
// office's records, all through their api.cjs) and answered in shillings.

const { HttpError } = require('../../http.cjs');
const { scopeOf, atSites } = require('../../period-rows.cjs');
const { scopeIds } = require('../../site-access.cjs');
const billing = require('../billing/api.cjs');
const finance = require('../finance/api.cjs');
const visits = require('../visits/api.cjs');
const inpatient = require('../inpatient/api.cjs');
const orgsetup = require('../orgsetup/api.cjs');
const { text, groups, patientOf, staffIndex, cents, shillings } = require('./common.cjs');
const { clinicDay } = require('./period.cjs');

const sum = (rows, f) => rows.reduce((s, r) => s + f(r), 0);

// The payer of an invoice: a scheme when a scheme shares it, else how the visit is billed.
function payerOf(invoice) {
  if (Array.isArray(invoice.payers) && invoice.payers.some((p) => p?.payerType === 'SCHEME')) return 'SCHEME';
  return text(invoice.payerType ?? invoice.billMode) || 'CASH';
}

// The period's invoices (void ones left out), each with its figures in hundredths.
function invoiceRows(store, { siteIds, lo, hi }) {
  return billing.invoicesBetween(store, lo, hi, scopeOf(siteIds)).filter(({ invoice }) => invoice.status !== 'VOID').map(({ invoice, payments }) => {
    const amounts = payments.map((p) => ({ method: text(p.method) || 'UNKNOWN', cents: cents(p.amount) }));
    const total = billing.amountCents(invoice.totalAmount) ?? sum(invoice.items ?? [], (l) => cents(l.lineTotal));
    const paid = sum(amounts.filter((a) => a.cents > 0), (a) => a.cents);
    const refunded = -sum(amounts.filter((a) => a.cents < 0), (a) => a.cents);
    return { invoice, amounts, total, paid, refunded, net: paid - refunded, due: total - (paid - refunded), payer: payerOf(invoice) };
  });
}

// GET /api/reports/billing-detail
function billingDetail(ctx, period) {
  const { store } = ctx.app;
  const rows = invoiceRows(store, period);
  const byMethod = groups(rows.flatMap((r) => r.amounts.filter((a) => a.cents > 0)), (a) => a.method);
  return {
    summary: {
      totalBilled: shillings(sum(rows, (r) => r.total)), invoiceCount: rows.length, totalCollected: shillings(sum(rows, (r) => r.net)),
      totalOutstanding: shillings(sum(rows, (r) => Math.max(0, r.due))), totalRefunded: shillings(sum(rows, (r) => r.refunded)),
    },
    paymentMethods: byMethod.map(([method, list]) => ({ method, amount: shillings(sum(list, (a) => a.cents)) })),
    rows: rows.map((r) => {
      const p = patientOf(store, r.invoice.patientId, r.invoice.patient);
      return {
        invoiceNumber: text(r.invoice.invoiceNumber), invoiceDate: r.invoice.createdAt ?? null, patientName: p.name, patientCode: p.code || '—',
        payerType: r.payer, totalAmount: shillings(r.total), amountPaid: shillings(r.net), amountDue: shillings(r.due), status: text(r.invoice.status),
        paymentMethods: [...new Set(r.amounts.filter((a) => a.cents > 0).map((a) => a.method))].join(', '),
      };
    }),
  };
}

// GET /api/reports/cashier-summary: the payments taken in the period (refunds left out), by
// method and by who took them.
function cashierSummary(ctx, { siteIds, lo, hi }) {
  const payments = billing.paymentsBetween(ctx.app.store, lo, hi, scopeOf(siteIds)).filter((e) => e.cents > 0);
  const people = staffIndex(ctx);
  const invoicesOf = (list) => new Set(list.map((e) => e.payment.invoiceId).filter(Boolean)).size;
  return {
    totalCollected: shillings(sum(payments, (e) => e.cents)),
    invoiceCount: invoicesOf(payments),
    paymentCount: payments.length,
    byMethod: groups(payments, (e) => text(e.payment.method) || 'UNKNOWN')
      .map(([method, list]) => ({ method, total: shillings(sum(list, (e) => e.cents)), count: list.length })),
    byCashier: groups(payments, (e) => text(e.payment.receivedBy)).map(([id, list]) => ({
      name: people.nameOf(id) || 'Not recorded', role: people.roleOf(id, null), total: shillings(sum(list, (e) => e.cents)),
      invoiceCount: invoicesOf(list), paymentCount: list.length,
    })),
  };
}

// GET /api/reports/cashier-daily: the money that came in (payments, deposits) and went out
// (refunds) by day, the office's other income and expenditure, and the cashiers' shifts.
function cashierDaily(ctx, { siteIds, lo, hi }) {
  const { store } = ctx.app;
  const moves = billing.cashMovements(store, lo, hi, scopeOf(siteIds));
  const office = finance.officeRecordsBetween(store, lo, hi, siteIds);
  const incoming = moves.filter((m) => m.kind !== 'REFUND');
  return {
    totalCollected: shillings(sum(incoming, (m) => m.cents)),
    totalOtherIncome: shillings(sum(office.otherIncome, (r) => cents(r.amount))),
    totalRefunds: shillings(sum(moves.filter((m) => m.kind === 'REFUND'), (m) => m.cents)),
    totalExpenditure: shillings(sum(office.expenditures, (r) => cents(r.amount))),
    dailyTotals: groups(incoming, (m) => clinicDay(m.at)).map(([day, list]) => ({
      day, total: shillings(sum(list, (m) => m.cents)), payments: list.length,
      invoices: new Set(list.map((m) => m.payment?.invoiceId).filter(Boolean)).size,
    })),
    shiftSummary: office.shifts.map((s) => {
      const from = Date.parse(s.openedAt);
      const to = s.closedAt ? Date.parse(s.closedAt) : Infinity;
      const mine = billing.cashMovements(store, from, to, scopeOf([s.siteId])).filter((m) => m.kind !== 'REFUND' && m.by === s.openedByUserId);
      return { cashier_name: text(s.openedByName), status: text(s.status), collected: shillings(sum(mine, (m) => m.cents)), opened_at: s.openedAt ?? null };
    }),
  };
}

const OPEN_REFUND = new Set(['REQUESTED', 'APPROVED']);

// GET /api/reports/finance-extended
function financeExtended(ctx, period) {
  const { store } = ctx.app;
  const { siteIds, lo, hi } = period;
  const office = finance.officeRecordsBetween(store, lo, hi, siteIds);
  const refundsPaid = billing.cashMovements(store, lo, hi, scopeOf(siteIds)).filter((m) => m.kind === 'REFUND');
  const invoices = invoiceRows(store, period);
  return {
    totalExpenditure: shillings(sum(office.expenditures, (r) => cents(r.amount))),
    totalOtherIncome: shillings(sum(office.otherIncome, (r) => cents(r.amount))),
    totalRefundsPaid: shillings(sum(refundsPaid, (m) => m.cents)),
    pendingRefunds: office.refundRequests.filter((r) => OPEN_REFUND.has(r.status)).length,
    totalOutstanding: shillings(sum(invoices, (r) => Math.max(0, r.due))),
    expendByCategory: groups(office.expenditures, (r) => text(r.category) || 'UNCATEGORISED')
      .map(([category, list]) => ({ category, total: shillings(sum(list, (r) => cents(r.amount))) })),
    otherIncomeBySource: groups(office.otherIncome, (r) => `${text(r.incomeSource)}\u0000${text(r.paymentMethod)}`).map(([key, list]) => {
      const [source, method] = key.split('\u0000');
      return { source, method, total: shillings(sum(list, (r) => cents(r.amount))), count: list.length };
    }),
    refundRegister: office.refundRequests.map((r) => ({
      invoice_number: r.invoiceRef ?? billing.invoiceById(store, r.invoiceId)?.invoiceNumber ?? null, amount: shillings(cents(r.amount)),
      status: text(r.status), requested_by: text(r.requestedByName), created_at: r.createdAt ?? null,
    })),
    outstandingByPayer: groups(invoices.filter((r) => r.due > 0), (r) => r.payer)
      .map(([payer, list]) => ({ payer, outstanding: shillings(sum(list, (r) => r.due)) })),
    revenueByPayer: groups(invoices, (r) => r.payer).map(([payer, list]) => ({ payer, total: shillings(sum(list, (r) => r.total)) })),
  };
}

// GET /api/reports/org-kpi?org_id=&from=&to=: each site of the organisation the user works at,
// and their totals. An organisation none of the user's sites belongs to is refused.
function orgKpi(ctx, { lo, hi }) {
  const { store } = ctx.app;
  const scope = scopeIds(ctx.sites);
  const mine = orgsetup.siteList(store).filter((s) => atSites(scope, s.id));
  const orgId = (ctx.url.searchParams.get('org_id') ?? '').trim();
  if (orgId && !mine.some((s) => String(s.organizationId) === orgId)) {
    throw new HttpError(403, 'FORBIDDEN', 'You do not work for this organisation.');
  }
  const sites = orgId ? mine.filter((s) => String(s.organizationId) === orgId) : mine;
  const admissions = inpatient.admissionsAt(store, sites.map((s) => s.id));
  const rows = sites.map((site) => {
    const ids = [site.id];
    const office = finance.officeRecordsBetween(store, lo, hi, ids);
    const collected = sum(billing.paymentsBetween(store, lo, hi, scopeOf(ids)), (e) => e.cents);
    const revenue = collected + sum(office.otherIncome, (r) => cents(r.amount));
    const expenditure = sum(office.expenditures, (r) => cents(r.amount));
    const outstanding = sum(invoiceRows(store, { siteIds: ids, lo, hi }), (r) => Math.max(0, r.due));
    const admitted = admissions.filter((a) => a.siteId === site.id && (() => { const t = Date.parse(a.admissionDate ?? a.createdAt ?? ''); return t >= lo && t < hi; })()).length;
    return { site, visits: visits.visitsBetween(store, lo, hi, ids).length, admitted, revenue, expenditure, outstanding };
  });
  return {
    totals: {
      revenue: shillings(sum(rows, (r) => r.revenue)), netRevenue: shillings(sum(rows, (r) => r.revenue - r.expenditure)),
      expenditure: shillings(sum(rows, (r) => r.expenditure)), visits: sum(rows, (r) => r.visits), admissions: sum(rows, (r) => r.admitted),
      outstanding: shillings(sum(rows, (r) => r.outstanding)),
    },
    sites: rows.map((r) => ({
      site_name: r.site.name, site_code: r.site.code, opd_visits: r.visits, admissions: r.admitted, revenue: shillings(r.revenue),
      expenditure: shillings(r.expenditure), netRevenue: shillings(r.revenue - r.expenditure), outstanding: shillings(r.outstanding),
    })),
  };
}

// The billing detail's rows as the CSV file holds them.
function billingDetailCsv(ctx, period) {
  return billingDetail(ctx, period).rows.map((r) => [
    r.invoiceNumber, r.invoiceDate ? clinicDay(Date.parse(r.invoiceDate)) : '', r.patientName, r.patientCode, r.payerType,
    r.totalAmount, r.amountPaid, r.amountDue, r.status, r.paymentMethods,
  ]);
}

module.exports = { billingDetail, billingDetailCsv, cashierSummary, cashierDaily, financeExtended, orgKpi };
