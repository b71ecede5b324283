'use strict';
// What other areas may ask of billing. Billing owns invoices, their lines (every charge, named by
// its sourceRef: "lab-order:<id>", "radiology-order:<id>", "prescription-item:<id>",
// "walk-in-line:<id>", "charge:<id>"), payments, refunds, wallets and group accounts; no other
// area reads or writes them except through these functions.

const lines = require('./visit-lines.cjs');
const money = require('./money.cjs');
const invoices = require('./invoices.cjs');
const reads = require('./finance-reads.cjs');

const { invoiceStatesByVisit, newInvoice, invoiceFigures, invoiceFiguresById, invoicesOfPatient } = invoices;

// The insurer of this name, or null: the payer desk's, passed on for the register's history.
const { insurerNamed } = require('../insurance/api.cjs');

// ---- Payments by who took them ---------------------------------------------------------------------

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

// The visit's invoices as a stay's bill shows them: number, status, date, lines (snake-case
// price keys), what was paid and is due, and the payments; with the exact hundredths of the
// total, paid and due for the caller's sums. A void invoice counts for nothing.
function billOfVisit(store, visitId) {
  return invoicesOfVisitRaw(store, visitId).map((inv) => {
    const paymentsFiled = invoices.paymentsOf(store, inv.id);
    const totalCents = money.cents(inv.totalAmount) ?? invoices.totalCents(inv);
    const paidCents = invoices.paidCents(paymentsFiled);
    const voided = inv.status === 'VOID';
    const dueCents = voided ? 0 : Math.max(0, totalCents - paidCents);
    return {
      invoiceNumber: inv.invoiceNumber ?? null, status: inv.status ?? 'ISSUED', createdAt: inv.createdAt ?? null,
      items: (inv.items ?? []).map((i) => ({ description: i.description ?? null, quantity: i.quantity ?? null, unit_price: i.unitPrice ?? null,
        line_total: i.lineTotal ?? null })),
      totalAmount: money.shillings(totalCents), totalPaid: money.shillings(paidCents), balance: money.shillings(dueCents),
      payments: paymentsFiled.map((p) => ({ method: p.method ?? null, reference: p.reference ?? null, amount: p.amount ?? null })),
      cents: voided ? { total: 0, paid: 0, due: 0 } : { total: totalCents, paid: paidCents, due: dueCents },
    };
  });
}

module.exports = {
  billOfVisit,
  shillings: money.shillings,
  // Charges: add one with its sourceRef; take off the unpaid lines of a sourceRef (a paid one is
  // refused with 409 LINE_PAID); the line of a sourceRef and whether it is paid.
  addLine: lines.addLine,
  removeLinesFor: lines.removeLinesFor,
  lineFor: lines.lineFor,
  // A correction of one line (the record-correction dialog).
  correctLine: lines.correctLine,
  // The visit's open invoice (made when missing), its summary, and an invoice's status by id.
  ensureInvoice: lines.ensureInvoice,
  // A billing visit with its invoice for a patient who has no open visit ({patientId, siteId,
  // visitType, category}); inside the caller's transaction.
  openBillingVisit: lines.openBillingVisit,
  invoiceSummary: lines.invoiceSummary,
  invoiceStatus: lines.invoiceStatus,
  invoiceStatesByVisit,
  // The lines of one kind on a site's invoices (the pharmacy's sales report).
  linesOfType: lines.linesOfType,
  newInvoice,
  // Paid and balance of an invoice, and a patient's invoices with them (the patient profile).
  invoiceFigures,
  invoiceFiguresById,
  invoicesOfPatient,
  insurerNamed,
  // A visit's invoices, whether money was taken on them, and their removal with the visit.
  invoicesOfVisit,
  visitHasPayments,
  removeInvoicesOfVisit,
  // The payments a user took in a period (the shift summary).
  paymentsRecordedBy,
  // Exact hundredths of a decimal text, as a BigInt.
  cents: lines.cents,
  // Hundredths of an amount (a number or decimal text) as a number; null when it is none.
  amountCents: money.cents,
  // The finance office: payments (refunds negative) and invoices of a period within a site scope,
  // what is paid and not yet refunded on an invoice, an invoice by id, a refund paid out as a
  // negative payment under its invoice, and the "YYYY-MM-DD" days read in UTC+3.
  paymentsBetween: reads.paymentsBetween,
  // The money that came in or went out in a period (payments, refunds, deposits into accounts),
  // settlements from accounts and wallets left out: the cashbook's billing side.
  cashMovements: (store, lo, hi, sites) => reads.cashMovements({ all: (c) => store.listAll(c) }, lo, hi, sites),
  cashMovementsOf: reads.cashMovements,
  invoicesBetween: reads.invoicesBetween,
  netPaidCents: reads.netPaidCents,
  invoiceById: reads.invoiceById,
  payRefund: reads.payRefund,
  // A refund paid out without an invoice, as a movement of its own ({siteId, amountCents, method,
  // reason, by, at}); answers it.
  payRefundWithoutInvoice: reads.payRefundWithoutInvoice,
  // A payment taken on an invoice ({amount in hundredths, method, reference, by}); answers the
  // invoice settled. Inside the caller's transaction.
  addPayment: (store, invoice, payment) => invoices.addPayment(store, invoice, payment),
  // What the patient still owes on an invoice in hundredths: the total less any scheme's share
  // less what was paid.
  patientDueCents: (store, invoice) => invoices.patientDueCents(store, invoice),
  patientNameOf: reads.patientNameOf,
  dayStartUtc3: reads.dayStartUtc3,
  dayRange: reads.dayRange,
  ITEM_VOID_REASON: reads.ITEM_VOID,
};

// The money a patient paid on their invoices, oldest first: {id, invoiceId, siteId, method, cents,
// reference, receivedAt}; a refund paid out under an invoice is a negative amount (the network's
// finance records allocate the payments and link the refunds).
module.exports.paymentsOfPatient = (store, patientId) => invoices.invoicesOfPatient(store, patientId)
  .flatMap((inv) => invoices.paymentsOf(store, inv.id).map((p) => ({ id: p.id, invoiceId: inv.id, siteId: p.siteId ?? inv.siteId ?? null,
    method: p.method ?? null, cents: money.cents(p.amount), reference: p.reference ?? null, receivedAt: p.receivedAt ?? p.createdAt ?? null })))
  .filter((p) => p.cents !== null && p.cents !== 0)
  .sort((a, b) => String(a.receivedAt ?? '').localeCompare(String(b.receivedAt ?? '')));

// ---- What schemes are asked to pay (the payer desk's claims) ----------------------------------------

// The scheme portions of invoices' payer splits for `schemeId`, oldest invoice first:
// {invoiceId, invoiceNumber, siteId, patientName, patientCode, invoiceDate, totalCents, portionCents}.
function schemePortions(store, schemeId) {
  const out = [];
  const rows = store.db.prepare(
    `SELECT data FROM records WHERE collection = 'invoices' AND data ->> '$.payers' IS NOT NULL
       ORDER BY data ->> '$.createdAt', seq`,
  ).all();
  for (const { data } of rows) {
    const inv = JSON.parse(data);
    if (!Array.isArray(inv.payers) || inv.status === 'VOID') continue;
    let portion = null;
    for (const p of inv.payers) {
      if (p?.payerType !== 'SCHEME' || String(p.schemeId) !== String(schemeId)) continue;
      portion = (portion ?? 0) + (money.cents(p.portionAmount) ?? 0);
    }
    // What the patient paid of the scheme's share (records from before the desk refused it) is
    // not claimed again.
    if (portion !== null) portion = Math.min(portion, Math.max(0, invoices.totalCents(inv) - reads.netPaidCents(store, inv.id)));
    if (portion === null || portion <= 0) continue;
    const patient = inv.patient ?? {};
    out.push({
      invoiceId: inv.id, invoiceNumber: inv.invoiceNumber ?? '', siteId: inv.siteId ?? null,
      patientName: [patient.firstName, patient.lastName].filter(Boolean).join(' ') || null,
      patientCode: patient.patientCode ?? null, invoiceDate: inv.createdAt ?? null,
      totalCents: invoices.totalCents(inv), portionCents: portion,
    });
  }
  return out;
}
module.exports.schemePortions = schemePortions;

// A group account set up with the balance and members it starts from, as demos and tests need it
// (a client opens one at 0 and moves money only by deposits and charges). Kept when there.
module.exports.seedGroupAccount = require('./group-accounts.cjs').seedGroupAccount;

// A payment a demo files on an invoice it seeded ({id, amount in shillings, method, reference, at}),
// dated as the demo says; the invoice's status and figures follow as for a payment taken at the
// desk. Kept when a payment of that id is there; answers whether it was filed.
module.exports.seedPayment = function seedPayment(store, invoiceId, { id, amount, method, reference = null, at }) {
  const invoice = store.get('invoices', '', invoiceId);
  if (!invoice || store.get('invoices/payments', invoiceId, id)) return false;
  store.insert('invoices/payments', invoiceId, {
    id, invoiceId, siteId: invoice.siteId ?? null, amount: money.shillings(money.cents(amount)), method, reference,
    receivedAt: at, receivedBy: null, createdAt: at, updatedAt: at,
  });
  invoices.settle(store, invoice);
  return true;
};

// Pages for the data browser (`options` as the store's `page`; {rows, total} counted and cut in
// SQL): invoices, and payments (of every invoice).
module.exports.invoicePage = (store, options) => store.page('invoices', '', options);
module.exports.paymentPage = (store, options) => store.page('invoices/payments', null, options);
