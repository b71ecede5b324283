'use strict';
// Invoices, their lines and the money taken against them. Every amount is
// kept and added in integer hundredths (money.cjs); replies carry shillings
// as JSON numbers. An invoice's status follows the net amount paid.

const { HttpError, notFound, readJsonObject, FORBIDDEN, JsonText } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { cents, shillings } = require('./money.cjs');
const { scopeIds } = require('../../site-access.cjs');
const fields = require('../../fields.cjs');
const { visitById, markBilled } = require('../visits/api.cjs');
const { siteName } = require('../orgsetup/api.cjs');
const { patientById } = require('../patients/api.cjs');
const { patientsWithGroupAccount } = require('./group-accounts.cjs');
const { claimHolding } = require('../insurance/api.cjs');
// Bound when first called: finance-reads and the finance office's api load this file as they load.
const financeReads = () => require('./finance-reads.cjs');
const financeOffice = () => require('../finance/api.cjs');

const CASHIER_LIMIT = 2_000_000_00;
const PAYMENT_METHODS = new Set(['CASH', 'USD_CASH', 'MOMO_MANUAL', 'CARD_MANUAL', 'WALLET', 'ACCOUNT']);

// Whether the signed-in role may do `flag` on any of the features.
function may(ctx, features, flag = 'canEdit') {
  const grants = ctx.app.permissions.forRole(ctx.session.user.role);
  return grants.some((g) => features.includes(g.feature) && g[flag]);
}

function requireView(ctx) {
  if (!may(ctx, ['billing', 'finance', 'visits'], 'canView')) throw FORBIDDEN();
}

// Money writes: edit rights on billing or finance.
function requireMoney(ctx) {
  if (!may(ctx, ['billing', 'finance'])) throw FORBIDDEN();
}

const AMOUNT_LABELS = { amount: 'The amount', requestedAmount: 'The requested amount' };

// An amount above 0 as exact hundredths: a number or decimal text with at most
// two decimals, at most UGX 1,000,000,000,000 (a 400 naming the field otherwise).
function positiveCents(value, field = 'amount') {
  return fields.amountCents({ [field]: value }, field, AMOUNT_LABELS[field] ?? 'The amount');
}

const text = (v) => (v === undefined || v === null ? '' : String(v));

function loadInvoice(store, id) {
  const invoice = store.get('invoices', '', id);
  if (!invoice) throw notFound();
  return invoice;
}

// An invoice's payments (refunds negative): those filed under it, and the older top-level ones
// that name it (group-account charges made before payments were filed under their invoice).
function paymentsOf(store, invoiceId) {
  return [...store.list('invoices/payments', invoiceId),
    ...store.query('payments', '', { filters: [{ names: ['invoiceId'], values: [String(invoiceId)] }] })];
}

function totalCents(invoice) {
  return (invoice.items ?? []).reduce((sum, item) => sum + (cents(item.lineTotal) ?? 0), 0);
}

function paidCents(payments) {
  return payments.reduce((sum, p) => sum + (cents(p.amount) ?? 0), 0);
}

function statusFor(invoice, total, paid) {
  if (invoice.status === 'VOID') return 'VOID';
  if (paid <= 0) return invoice.status === 'DRAFT' && total === 0 ? 'DRAFT' : 'ISSUED';
  return paid >= total ? 'PAID' : 'PART_PAID';
}

// The payer split after the lines changed: the schemes keep their share (a claim may already ask
// for it) and the patient's share takes the difference; refused when the lines fall below the
// schemes' share, or below it and what the patient has paid.
function payersFor(invoice, total, paid) {
  if (!Array.isArray(invoice.payers) || invoice.status === 'VOID') return invoice.payers;
  const share = schemeShareCents(invoice);
  const patient = total - share;
  if (patient < 0 || paid > patient) {
    throw new HttpError(409, 'SPLIT_ABOVE_TOTAL', `The schemes' share of UGX ${shillings(share).toLocaleString('en-US')} would be more than the patient `
      + 'has not paid of the invoice; change the payer split first.');
  }
  const schemes = invoice.payers.filter((p) => p?.payerType !== 'PATIENT');
  const current = invoice.payers.filter((p) => p?.payerType === 'PATIENT').reduce((s, p) => s + (cents(p.portionAmount) ?? 0), 0);
  if (current === patient) return invoice.payers;
  return [...schemes, ...(patient > 0 || schemes.length === 0 ? [{ payerType: 'PATIENT', schemeId: null, portionAmount: shillings(patient) }] : [])];
}

// Moves the stored status and figures after a change; answers the invoice.
function settle(store, invoice) {
  const total = totalCents(invoice);
  const paid = paidCents(paymentsOf(store, invoice.id));
  const payers = payersFor(invoice, total, paid);
  const next = {
    ...invoice,
    ...(payers === undefined ? {} : { payers }),
    status: statusFor(invoice, total, paid),
    totalAmount: shillings(total),
    totalPaid: shillings(paid),
    paidAmount: shillings(paid),
    balance: shillings(total - paid),
    updatedAt: now(),
  };
  return store.update('invoices', '', next);
}

// The invoice as the workspace reads it: the visit as it stands now, lines,
// payments (refunds negative) and the site's name.
function fullInvoice(store, invoice) {
  const visit = visitById(store, invoice.visitId) ?? {};
  const payments = paymentsOf(store, invoice.id).map((p) => ({
    id: p.id, amount: p.amount, method: p.method, reference: p.reference ?? null, receivedAt: p.receivedAt,
    createdAt: p.createdAt,
  }));
  return {
    ...invoice,
    siteName: siteName(store, invoice.siteId),
    visit: {
      id: visit.id ?? invoice.visitId ?? null,
      visitCode: visit.visitCode ?? invoice.visitCode ?? null,
      visitType: visit.visitType ?? invoice.visitType ?? null,
      billMode: visit.billMode ?? null,
      coPayPercent: visit.coPayPercent ?? null,
      billNo: visit.billNo ?? null,
      claimReferenceNo: visit.claimReferenceNo ?? null,
      memberCardNo: visit.memberCardNo ?? null,
      insurerName: visit.insurerName ?? null,
      visitDate: visit.visitDate ?? null,
      createdAt: visit.createdAt ?? null,
      toSeeDoctorName: visit.toSeeDoctorName ?? null,
      doctorName: visit.doctorName ?? null,
    },
    payments,
  };
}

// The calendar day before or after a YYYY-MM-DD day.
function dayBeside(day, step) {
  const d = new Date(`${day}T00:00:00Z`);
  if (Number.isNaN(d.getTime())) return null;
  d.setUTCDate(d.getUTCDate() + step);
  return d.toISOString().slice(0, 10);
}

// An invoice's local calendar day, as the list's date bounds read it (the backend's time zone).
function localDay(iso) {
  const d = new Date(iso);
  const pad = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

// Up to this many group-account members are named one by one in the list's statement.
const MEMBERS_AS_VALUES = 500;

// The list's SQL reads the local day through this function, registered once per connection.
const withLocalDay = new WeakSet();

function listDb(store) {
  const { db } = store;
  if (!withLocalDay.has(db)) {
    db.function('invoice_local_day', { deterministic: false }, localDay);
    withLocalDay.add(db);
  }
  return db;
}

// GET /api/invoices?site_id=&dateFrom=&dateTo= (empty bounds: none). The bounds are local days;
// the index reads the stored times a day wider on each side, and each row's own local day decides.
// The rows come as stored for the list (migration 7), each with `patientHasGroupAccount`: whether
// its patient may pay from a group account, so the desk need not ask patient by patient.
// The whole reply is put together by SQLite as bytes: a list of ten thousand rows is one read,
// with no string made per row and none encoded again to be sent.
function listInvoices(ctx) {
  requireView(ctx);
  const q = ctx.url.searchParams;
  const site = q.get('site_id') ?? '';
  const from = q.get('dateFrom') ?? '';
  const to = q.get('dateTo') ?? '';
  // The members are named in the statement itself while they are few (the cheaper test per row),
  // else read from one JSON list, which no number of members can overflow.
  const members = [...patientsWithGroupAccount(ctx)];
  const few = members.length <= MEMBERS_AS_VALUES;
  const member = few ? `patient IN (${members.map(() => '?').join(', ')})` : 'patient IN (SELECT value FROM json_each(?))';
  const where = [];
  const args = few ? members : [JSON.stringify(members)];
  if (site) {
    where.push('site = ?');
    args.push(site);
  }
  const sites = scopeIds(ctx.sites);
  if (sites) {
    where.push(`site IN (${['', ...sites].map(() => '?').join(', ')})`);
    args.push('', ...sites);
  }
  const low = from ? dayBeside(from, -1) : null;
  const high = to ? dayBeside(to, 2) : null;
  if (low) {
    where.push('created >= ?');
    args.push(low);
  }
  if (high) {
    where.push('created < ?');
    args.push(high);
  }
  // Each row's own local day decides, against a bound that is no day too (compared as text).
  if (from) {
    where.push('invoice_local_day(created) >= ?');
    args.push(from);
  }
  if (to) {
    where.push('invoice_local_day(created) <= ?');
    args.push(to);
  }
  // Each stored row ends in its closing brace: the flag goes in before it. The row is cut as bytes
  // (its length counted in bytes), so no row is read as characters. The rows are joined in the
  // order the inner query gives them.
  const reply = listDb(ctx.app.store).prepare(
    `SELECT CAST(group_concat(substr(CAST(row AS BLOB), 1, octet_length(row) - 1) || CASE WHEN ${member}
         THEN ',"patientHasGroupAccount":true}' ELSE ',"patientHasGroupAccount":false}' END, ',') AS BLOB)
       FROM (SELECT row, patient FROM invoice_rows ${where.length ? `WHERE ${where.join(' AND ')}` : ''} `
      // With a time bound the time index narrows first ("+" keeps the planner from walking every
      // row in order instead).
      + `ORDER BY ${low || high ? '+seq' : 'seq'})`,
  ).pluck().get(...args);
  // The brackets go as pieces of their own: put on in SQL or joined here, each would copy the
  // whole text again.
  return { status: 200, body: reply === null ? new JsonText('[]') : new JsonText('[', reply, ']') };
}

function getInvoice(ctx) {
  requireView(ctx);
  const { store } = ctx.app;
  return { status: 200, body: fullInvoice(store, loadInvoice(store, ctx.params.id)) };
}

function nextNumber(store) {
  return `INV-${String(store.count('invoices') + 1).padStart(6, '0')}`;
}

// A new invoice for a visit, with the visit's consultation as its first line.
function newInvoice(store, visit, at = now()) {
  const lines = [];
  const fee = cents(visit.toSeeServiceFee);
  if (fee !== null && fee > 0) {
    const id = newId();
    lines.push({
      id, description: visit.toSeeServiceName ?? 'Consultation', quantity: 1,
      unitPrice: shillings(fee), lineTotal: shillings(fee), payerType: 'PATIENT', sourceRef: `charge:${id}`, createdAt: at,
    });
  }
  // A visit read from the store carries no patient of its own: the invoice and its receipt
  // name the patient from the register then.
  const patient = visit.patient && typeof visit.patient === 'object' ? visit.patient
    : (visit.patientId ? patientById(store, visit.patientId) : null);
  return {
    id: newId(), invoiceNumber: nextNumber(store), siteId: visit.siteId ?? null, visitId: visit.id,
    visitType: visit.visitType ?? null, visitCode: visit.visitCode ?? null,
    patientId: visit.patientId ?? patient?.id ?? null,
    patient: patient ? {
      id: patient.id ?? visit.patientId ?? null, firstName: patient.firstName ?? '', lastName: patient.lastName ?? '',
      patientCode: patient.patientCode ?? null, phone: patient.phone ?? null, email: patient.email ?? null,
    } : null,
    status: 'DRAFT', items: lines, createdAt: at, updatedAt: at,
  };
}

// POST /api/invoices {visitId}: billing rights, or edit rights on visits.
async function createInvoice(ctx) {
  if (!may(ctx, ['billing', 'finance', 'visits'])) throw FORBIDDEN();
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const visitId = fields.id(body, 'visitId', 'The visit');
  const visit = visitById(store, visitId);
  if (!visit) throw new HttpError(400, 'BAD_VISIT', 'Choose a visit to invoice.', { field: 'visitId' });
  return store.transaction(() => {
    const existing = store.query('invoices', '', { filters: [{ names: ['visitId'], values: [visitId] }] })
      .find((i) => i.status !== 'VOID');
    if (existing) throw new HttpError(409, 'ALREADY_INVOICED', `This visit already has invoice ${existing.invoiceNumber}.`);
    const invoice = store.insert('invoices', '', newInvoice(store, visit));
    markBilled(store, visit.id);
    return { status: 201, body: fullInvoice(store, settle(store, invoice)) };
  });
}

// POST /api/invoices/:id/void {reason}: refused once money was taken.
async function voidInvoice(ctx) {
  requireMoney(ctx);
  const body = await readJsonObject(ctx.req);
  if (typeof body.reason === 'string' && body.reason.trim() === '' || body.reason === undefined || body.reason === null) {
    throw new HttpError(400, 'REASON_REQUIRED', 'Give a reason to void an invoice.', { field: 'reason' });
  }
  const reason = fields.text(body, 'reason', 'The reason', { required: true, multiline: true, max: 2000 });
  const { store } = ctx.app;
  return store.transaction(() => {
    const invoice = loadInvoice(store, ctx.params.id);
    if (invoice.status === 'VOID') throw new HttpError(409, 'ALREADY_VOID', 'This invoice is already void.');
    const claim = claimHolding(store, invoice.id);
    if (claim) throw new HttpError(409, 'ALREADY_CLAIMED', `The scheme's share of this invoice is in claim ${claim}; it cannot be voided.`);
    if (paymentsOf(store, invoice.id).length > 0) {
      throw new HttpError(409, 'HAS_PAYMENTS', 'This invoice has payments and cannot be voided; refund them first.');
    }
    const voided = store.update('invoices', '', {
      ...invoice, status: 'VOID', voidReason: reason, voidedBy: ctx.session.user.id, voidedAt: now(), updatedAt: now(),
    });
    return { status: 200, body: fullInvoice(store, voided) };
  });
}

// A payment from a group or antenatal account names it (`accountId`), so a refund goes back there.
function addPayment(store, invoice, { amount, method, reference, by, accountId = null }) {
  const at = now();
  store.insert('invoices/payments', invoice.id, {
    id: `PMT-${newId().slice(0, 8).toUpperCase()}`, invoiceId: invoice.id, siteId: invoice.siteId ?? null,
    amount: shillings(amount), method, reference: reference || null, receivedAt: at, receivedBy: by,
    ...(accountId ? { accountId } : {}), createdAt: at, updatedAt: at,
  });
  return settle(store, invoice);
}

// The schemes' share of an invoice's payer split, in hundredths (0 without one).
function schemeShareCents(invoice) {
  return (Array.isArray(invoice.payers) ? invoice.payers : [])
    .filter((p) => p?.payerType === 'SCHEME').reduce((s, p) => s + (cents(p.portionAmount) ?? 0), 0);
}

// What the patient still owes on an invoice: the total less the schemes' share (the scheme is
// claimed for it, so the patient is never asked for it) less what was paid.
function patientDueCents(store, invoice) {
  return totalCents(invoice) - schemeShareCents(invoice) - paidCents(paymentsOf(store, invoice.id));
}

// Checks common to every payment: not void, above 0, not above what the patient owes (the
// balance less any scheme's share), and a cashier's limit.
function checkPayment(ctx, store, invoice, amount) {
  if (invoice.status === 'VOID') throw new HttpError(409, 'INVOICE_VOID', 'This invoice is void.');
  const due = patientDueCents(store, invoice);
  if (amount > due) {
    const share = schemeShareCents(invoice);
    throw new HttpError(400, 'ABOVE_BALANCE', share > 0
      ? `The amount is more than the patient's share due (UGX ${shillings(Math.max(0, due)).toLocaleString('en-US')}); the scheme's share of UGX ${shillings(share).toLocaleString('en-US')} is claimed from the scheme.`
      : `The amount is more than the balance due (UGX ${shillings(Math.max(0, due)).toLocaleString('en-US')}).`,
    { field: 'amount' });
  }
  if (ctx.session.user.role === 'CASHIER' && amount > CASHIER_LIMIT) {
    throw new HttpError(403, 'APPROVAL_REQUIRED',
      'Payments above UGX 2,000,000 need approval from an Accountant.');
  }
}

// POST /api/invoices/:id/payments {amount, method, reference?}
async function payInvoice(ctx) {
  requireMoney(ctx);
  const body = await readJsonObject(ctx.req);
  const amount = positiveCents(body.amount);
  const method = text(body.method);
  if (!PAYMENT_METHODS.has(method)) throw new HttpError(400, 'BAD_METHOD', 'Choose a payment method.', { field: 'method' });
  const reference = fields.text(body, 'reference', 'The reference', { max: 200 });
  const { store } = ctx.app;
  return store.transaction(() => {
    const invoice = loadInvoice(store, ctx.params.id);
    checkPayment(ctx, store, invoice, amount);
    const paid = addPayment(store, invoice, { amount, method, reference, by: ctx.session.user.id });
    return { status: 201, body: fullInvoice(store, paid) };
  });
}

// POST /api/payment-approvals {invoiceId, requestedAmount, reason}
async function requestApproval(ctx) {
  requireMoney(ctx);
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const amount = positiveCents(body.requestedAmount, 'requestedAmount');
  const reason = fields.text(body, 'reason', 'The reason', { multiline: true, max: 2000, fallback: '' });
  const invoice = loadInvoice(store, fields.id(body, 'invoiceId', 'The invoice'));
  const at = now();
  const approval = store.insert('payment-approvals', '', {
    id: newId(), invoiceId: invoice.id, requestedAmount: shillings(amount), reason,
    status: 'PENDING', requestedBy: ctx.session.user.id, siteId: invoice.siteId ?? null, createdAt: at, updatedAt: at,
  });
  return { status: 201, body: approval };
}

// Each visit's invoice payment state for the areas that hold work until a
// visit is paid (the laboratory's walk-in lock): visit id → {paid, status},
// from the invoice that is not voided.
function invoiceStatesByVisit(store) {
  const states = new Map();
  for (const invoice of store.listAll('invoices')) {
    if (!invoice.visitId || invoice.status === 'VOID') continue;
    states.set(invoice.visitId, { paid: invoice.status === 'PAID', status: invoice.status ?? 'ISSUED' });
  }
  return states;
}

// Paid and balance of an invoice from its payments (refunds are negative).
function invoiceFigures(store, invoice) {
  const filed = paymentsOf(store, invoice.id);
  const paid = paidCents(filed);
  const total = cents(invoice.totalAmount) ?? totalCents(invoice);
  return { totalPaid: shillings(paid), balance: shillings(Math.max(0, total - paid)) };
}

function invoiceFiguresById(store, invoiceId) {
  const invoice = invoiceId ? store.get('invoices', '', String(invoiceId)) : null;
  return invoice ? invoiceFigures(store, invoice) : null;
}

// A patient's invoices, newest first, each with its paid amount and balance.
function invoicesOfPatient(store, patientId) {
  return store.db.prepare(
    "SELECT data FROM records WHERE collection = 'invoices' AND data ->> '$.patientId' = ? ORDER BY data ->> '$.createdAt' DESC, seq DESC",
  ).all(String(patientId)).map((row) => JSON.parse(row.data)).map((i) => ({ ...i, ...invoiceFigures(store, i) }));
}

module.exports = {
  invoiceFigures, invoiceFiguresById, invoicesOfPatient,
  may, requireView, invoiceStatesByVisit, requireMoney, positiveCents, loadInvoice, paymentsOf, totalCents, paidCents, addPayment,
  checkPayment, settle, fullInvoice, newInvoice, schemeShareCents, patientDueCents,
  listInvoices, getInvoice, createInvoice, voidInvoice, payInvoice, requestApproval,
};

// ---- Supervised changes: line voids and reductions, refunds -----------------------------------------

const { consumeToken, recordSupervised } = require('../audit/api.cjs');

function findLine(store, lineId) {
  for (const invoice of store.listAll('invoices')) {
    const line = (invoice.items ?? []).find((item) => String(item.id) === lineId);
    if (line) return { invoice, line };
  }
  throw notFound();
}

function requireReason(body) {
  if (body.reason === undefined || body.reason === null || (typeof body.reason === 'string' && body.reason.trim() === '')) {
    throw new HttpError(400, 'REASON_REQUIRED', 'Give a reason for this change.', { field: 'reason' });
  }
  return fields.text(body, 'reason', 'The reason', { required: true, multiline: true, max: 2000 });
}

// A line voided or reduced below what was already paid: the difference goes back the way it came,
// as an automatic refund that the refund ledger shows as an item void, so that no invoice holds
// more money than its total.
function giveBackExcess(store, invoice, what, session) {
  const excess = paidCents(paymentsOf(store, invoice.id)) - totalCents(invoice);
  if (excess <= 0) return;
  financeReads().refundInvoiceMoney(store, invoice.id, { amountCents: excess, method: 'CASH', reason: `Item voided - ${what}`,
    actor: session.user, prefix: 'AUTO_REFUND: ' });
}

// DELETE /api/invoice-items/:id {supervisorToken, reason}: with a supervisor's token asked for
// this line by the one who sends it.
async function voidLine(ctx) {
  const body = await readJsonObject(ctx.req);
  const reason = requireReason(body);
  const { store } = ctx.app;
  return store.transaction(() => {
    const { invoice, line } = findLine(store, ctx.params.id);
    if (invoice.status === 'VOID') throw new HttpError(409, 'INVOICE_VOID', 'This invoice is void.');
    const supervisor = consumeToken(body.supervisorToken, { session: ctx.session, action: 'VOID_LINE', subjectId: ctx.params.id });
    const next = { ...invoice, items: invoice.items.filter((item) => item !== line) };
    store.update('invoices', '', next);
    giveBackExcess(store, next, line.description ?? 'line', ctx.session);
    recordSupervised(store, { action: 'INVOICE_LINE_VOIDED', session: ctx.session, supervisor, subjectId: line.id, reason,
      invoiceId: invoice.id, siteId: invoice.siteId ?? null,
      details: { invoiceId: invoice.id, description: line.description, lineTotal: line.lineTotal } });
    return { status: 200, body: fullInvoice(store, settle(store, next)) };
  });
}

// PATCH /api/invoice-items/:id/qty {newQuantity, supervisorToken, reason}
async function reduceLine(ctx) {
  const body = await readJsonObject(ctx.req);
  const reason = requireReason(body);
  const quantity = body.newQuantity;
  const { store } = ctx.app;
  return store.transaction(() => {
    const { invoice, line } = findLine(store, ctx.params.id);
    if (invoice.status === 'VOID') throw new HttpError(409, 'INVOICE_VOID', 'This invoice is void.');
    const current = Number(line.quantity);
    if (!Number.isInteger(quantity) || quantity < 1 || !(quantity < current)) {
      throw new HttpError(400, 'BAD_QUANTITY', `The new quantity must be a whole number from 1 to ${Math.max(1, Math.ceil(current) - 1)}.`,
        { field: 'newQuantity' });
    }
    const supervisor = consumeToken(body.supervisorToken, { session: ctx.session, action: 'REDUCE_LINE', subjectId: ctx.params.id });
    const unit = cents(line.unitPrice) ?? 0;
    const changed = { ...line, quantity, lineTotal: shillings(unit * quantity) };
    const next = { ...invoice, items: invoice.items.map((item) => (item === line ? changed : item)) };
    store.update('invoices', '', next);
    giveBackExcess(store, next, `${line.description ?? 'line'} (${line.quantity} → ${quantity})`, ctx.session);
    recordSupervised(store, { action: 'INVOICE_LINE_REDUCED', session: ctx.session, supervisor, subjectId: line.id, reason,
      invoiceId: invoice.id, siteId: invoice.siteId ?? null,
      details: { invoiceId: invoice.id, from: line.quantity, to: quantity } });
    return { status: 200, body: fullInvoice(store, settle(store, next)) };
  });
}

// POST /api/invoices/:id/refund {amount, reason, refundToWallet, method, supervisorToken}
async function refundInvoice(ctx) {
  requireMoney(ctx);
  const body = await readJsonObject(ctx.req);
  const amount = positiveCents(body.amount);
  const reason = requireReason(body);
  const method = text(body.method) || 'CASH';
  if (!PAYMENT_METHODS.has(method)) throw new HttpError(400, 'BAD_METHOD', 'Choose how the money goes back.', { field: 'method' });
  const toWallet = fields.flag(body, 'refundToWallet', 'Crediting the wallet');
  const { store } = ctx.app;
  return store.transaction(() => {
    const invoice = loadInvoice(store, ctx.params.id);
    // Refund requests the office approved and has not paid yet keep their part of what was paid.
    const held = financeOffice().heldForApprovedRefunds(store, invoice.id);
    const paid = paidCents(paymentsOf(store, invoice.id)) - held;
    if (amount > paid) {
      throw new HttpError(400, 'ABOVE_PAID', `At most UGX ${shillings(Math.max(0, paid)).toLocaleString('en-US')} can be refunded`
        + (held > 0 ? `; UGX ${shillings(held).toLocaleString('en-US')} is held for approved refund requests not yet paid.` : '.'), { field: 'amount' });
    }
    const supervisor = consumeToken(body.supervisorToken,
      { session: ctx.session, action: 'REFUND', subjectId: ctx.params.id, amountCents: amount });
    // Back the way the money came; with refundToWallet the rest goes to the wallet, not the till.
    financeReads().refundInvoiceMoney(store, invoice.id, { amountCents: amount, method, reason,
      toWallet: toWallet === true && Boolean(invoice.patientId), actor: ctx.session.user, prefix: 'Refund: ' });
    recordSupervised(store, { action: 'INVOICE_REFUNDED', session: ctx.session, supervisor, subjectId: invoice.id, reason,
      invoiceId: invoice.id, siteId: invoice.siteId ?? null,
      details: { amount: shillings(amount), method, refundToWallet: toWallet } });
    return { status: 201, body: fullInvoice(store, loadInvoice(store, invoice.id)) };
  });
}

module.exports.voidLine = voidLine;
module.exports.reduceLine = reduceLine;
module.exports.refundInvoice = refundInvoice;
