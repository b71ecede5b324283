'use strict';
// What other areas may ask of billing. Billing owns invoices, their lines (every charge, named by
// its sourceRef: "lab-order:<id>", "radiology-order:<id>", "prescription-item:<id>",
// "walk-in-line:<id>", "charge:<id>"), payments, refunds, wallets and group accounts; no other
// area reads or writes them except through these functions.

const { addLine, removeLinesFor, cents } = require('./visit-lines.cjs');
const { invoiceStatesByVisit, newInvoice } = require('./invoices.cjs');

module.exports = { addLine, removeLinesFor, cents, invoiceStatesByVisit, newInvoice };

// ---- Charges removed with their source, and payments by who took them ---------------------------

const { HttpError } = require('../../http.cjs');
const { now: stamp } = require('../../store.cjs');
const money = require('./money.cjs');
const invoices = require('./invoices.cjs');

// Removes the lines a source brought (its sourceRef) from the invoices that are not void, inside
// the caller's transaction. A line already paid for is not taken off silently: when removing the
// source's lines would leave an invoice's total below what was paid on it, nothing is removed and
// the request is refused. Answers how many lines went.
function removeUnpaidLinesOf(store, sourceRef) {
  const touched = [];
  for (const invoice of store.listAll('invoices')) {
    if (invoice.status === 'VOID') continue;
    const items = invoice.items ?? [];
    const mine = items.filter((i) => i.sourceRef === sourceRef);
    if (!mine.length) continue;
    const total = invoices.totalCents(invoice);
    const paid = invoices.paidCents(invoices.paymentsOf(store, invoice.id));
    const removed = mine.reduce((sum, i) => sum + (money.cents(i.lineTotal) ?? 0), 0);
    if (paid > 0 && total - removed < paid) {
      throw new HttpError(409, 'CHARGE_PAID',
        `This charge has already been paid on invoice ${invoice.invoiceNumber ?? invoice.id}; refund it at the billing desk first.`);
    }
    touched.push({ invoice, keep: items.filter((i) => i.sourceRef !== sourceRef), count: mine.length });
  }
  for (const { invoice, keep } of touched) invoices.settle(store, { ...invoice, items: keep, updatedAt: stamp() });
  return touched.reduce((n, t) => n + t.count, 0);
}

// The payments `userId` recorded on invoices between `from` and `to` (Dates or ISO texts; from
// inclusive, to exclusive), refunds left out: {id, invoiceId, siteId, method, cents, receivedAt}.
function paymentsRecordedBy(store, userId, from, to) {
  const lo = new Date(from).getTime();
  const hi = new Date(to).getTime();
  const out = [];
  for (const p of store.listAll('invoices/payments')) {
    if (p.receivedBy !== userId) continue;
    const at = new Date(p.receivedAt ?? p.createdAt ?? '').getTime();
    if (Number.isNaN(at) || at < lo || at >= hi) continue;
    const c = money.cents(p.amount);
    if (c === null || c <= 0) continue;
    out.push({ id: p.id, invoiceId: p.invoiceId ?? null, siteId: p.siteId ?? null, method: p.method ?? 'UNKNOWN', cents: c,
      receivedAt: p.receivedAt ?? p.createdAt });
  }
  return out;
}

// ---- A visit's invoices, for the visit's own reads and its deletion --------------------------------

const invoicesOfVisitRaw = (store, visitId) => store.query('invoices', '', { filters: [{ names: ['visitId'], values: [visitId] }] });

// The visit's invoices, each with its lines, as the visit record carries them.
function invoicesOfVisit(store, visitId) {
  return invoicesOfVisitRaw(store, visitId).map((inv) => ({ ...inv, items: inv.items ?? [] }));
}

// Whether money was taken on any invoice of the visit (a payment recorded, or a paid amount).
function visitHasPayments(store, visitId) {
  const list = invoicesOfVisitRaw(store, visitId);
  if (list.some((i) => (money.cents(i.paidAmount) ?? 0) > 0)) return true;
  if (list.some((i) => invoices.paymentsOf(store, i.id).length > 0)) return true;
  const ids = new Set(list.map((i) => i.id));
  return store.listAll('payments').some((p) => p.visitId === visitId || ids.has(p.invoiceId));
}

// Removes the visit's invoices (the visit is being deleted; the caller has checked that nothing
// was paid), inside the caller's transaction.
function removeInvoicesOfVisit(store, visitId) {
  for (const inv of invoicesOfVisitRaw(store, visitId)) {
    for (const item of store.list('invoices/items', inv.id)) store.remove('invoices/items', inv.id, item.id);
    store.remove('invoices', '', inv.id);
  }
}

module.exports.invoicesOfVisit = invoicesOfVisit;
module.exports.visitHasPayments = visitHasPayments;
module.exports.removeInvoicesOfVisit = removeInvoicesOfVisit;
module.exports.removeUnpaidLinesOf = removeUnpaidLinesOf;
module.exports.paymentsRecordedBy = paymentsRecordedBy;
