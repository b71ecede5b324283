'use strict';
// Charges other areas put on a visit's invoice. Every charge names its source
// in `sourceRef` ("lab-order:<id>", "radiology-order:<id>",
// "prescription-item:<id>", "walk-in-line:<id>", "charge:<id>"), so that
// cancelling the source takes its line off again. A line that money has
// already covered is never taken off quietly: the request is refused.
// Lines and totals follow the invoice's own rules (invoices.cjs).

const { HttpError } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { shillings, cents: hundredths } = require('./money.cjs');
const inv = require('./invoices.cjs');
const checks = require('../../fields.cjs');
const { visitById, addVisit } = require('../visits/api.cjs');

const SOURCE = /^(lab-order|radiology-order|prescription-item|walk-in-line|charge|admission|inpatient-charge|theatre-booking|theatre-consumable|physio-session|dental-entry|mortuary-release|network-record):[^\s]+$/;

// Exact hundredths of a decimal text as a BigInt; null when it is not one.
function cents(value) {
  const text = String(value ?? '').trim();
  if (!/^-?\d+(\.\d+)?$/.test(text)) return null;
  const [whole, frac = ''] = text.replace('-', '').split('.');
  const c = BigInt(whole) * 100n + BigInt((frac + '00').slice(0, 2)) + (Number(frac[2] ?? 0) >= 5 ? 1n : 0n);
  return text.startsWith('-') ? -c : c;
}

// The visit's invoice that is not void (a visit has at most one), or null.
function visitInvoice(store, visitId) {
  const mine = store.query('invoices', '', { filters: [{ names: ['visitId'], values: [String(visitId)] }] })
    .filter((i) => i.status !== 'VOID');
  return mine.length ? mine[mine.length - 1] : null;
}

// The invoices holding a line whose `key` ("id", "sourceRef") is `value`, found in SQL.
function invoicesHolding(store, key, value) {
  return store.db.prepare(
    `SELECT data FROM records WHERE collection = 'invoices' AND parent_id = ''
       AND EXISTS (SELECT 1 FROM json_each(records.data, '$.items') AS l WHERE l.value ->> ? = ?) ORDER BY seq`,
  ).all(`$.${key}`, String(value)).map((row) => JSON.parse(row.data));
}

// How much of each line the net payments cover, lines in order (as the invoice
// workspace shows it): line id → hundredths covered.
function coverOf(store, invoice) {
  let left = inv.paidCents(inv.paymentsOf(store, invoice.id));
  const cover = new Map();
  for (const line of invoice.items ?? []) {
    const amount = Math.max(0, hundredths(line.lineTotal) ?? 0);
    const covered = Math.max(0, Math.min(left, amount));
    cover.set(String(line.id), covered);
    left -= covered;
  }
  return cover;
}

// A line's total: unit × quantity, exact to the hundredth (halves away from zero).
function lineTotal(unitCents, quantity) {
  const q = hundredths(quantity);
  if (q === null || q <= 0) throw new HttpError(400, 'BAD_QUANTITY', 'The quantity must be a number above 0.', { field: 'quantity' });
  const product = BigInt(unitCents) * BigInt(q);
  return Number((product + (product >= 0n ? 50n : -50n)) / 100n);
}

// Adds a line to the visit's invoice, inside the caller's transaction, and
// answers it with its `invoiceId`. `sourceRef` is required. With `create`
// (the default) a visit without an invoice gets one; without it, a visit
// without one answers null. `id` may be chosen by the caller (a walk-in
// request shows its lines under the invoice's ids). Further fields (item type,
// stock item, notes) go on the line.
function addLine(store, visitId, { id, description, quantity = 1, unitPrice, revenueSiteId, sourceRef, ...extra }, { create = true } = {}) {
  if (typeof sourceRef !== 'string' || !SOURCE.test(sourceRef)) throw new Error(`a charge needs a sourceRef, got ${JSON.stringify(sourceRef)}`);
  const visit = visitById(store, visitId);
  if (!visit) throw new HttpError(409, 'VISIT_GONE', 'The visit of this order no longer exists.');
  let invoice = visitInvoice(store, visit.id);
  if (!invoice) {
    if (!create) return null;
    invoice = store.insert('invoices', '', inv.newInvoice(store, visit));
  }
  const unit = hundredths(unitPrice) ?? 0;
  if (unit < 0) throw new HttpError(400, 'BAD_PRICE', 'A price cannot be below 0.', { field: 'unitPrice' });
  const line = {
    ...extra, id: id ?? newId(), description, quantity, unitPrice: shillings(unit), lineTotal: shillings(lineTotal(unit, quantity)),
    payerType: 'PATIENT', revenueSiteId: revenueSiteId ?? null, sourceRef, createdAt: now(),
  };
  const settled = inv.settle(store, { ...invoice, items: [...(invoice.items ?? []), line], updatedAt: now() });
  payFromAntenatalPackage(store, visit, settled, line);
  return { ...line, invoiceId: invoice.id };
}

// The kinds of charge an antenatal package may cover: tests and medications.
const PACKAGE_KINDS = new Set(['lab-order', 'radiology-order', 'prescription-item']);

// A test or medication the mother's antenatal package covers is paid from her package account as
// it is charged: an ACCOUNT payment and a CHARGE on the account's statement, the whole line or
// nothing, within the account's balance and credit limit. Anything else, or a line the account
// cannot take, stays for the cashier.
function payFromAntenatalPackage(store, visit, invoice, line) {
  if (!PACKAGE_KINDS.has(String(line.sourceRef).split(':')[0]) || !visit.patientId) return;
  const amount = hundredths(line.lineTotal) ?? 0;
  if (amount <= 0) return;
  const patientId = String(visit.patientId);
  const account = store.listAll('group-accounts')
    .filter((a) => a.type === 'ANC' && a.status === 'ACTIVE' && a.ancPackageName
      && String(a.linkedPatientId ?? (a.memberPatientIds ?? [])[0] ?? '') === patientId)
    .sort((a, b) => String(b.createdAt ?? '').localeCompare(String(a.createdAt ?? '')))[0];
  if (!account) return;
  const name = String(line.description ?? '').trim().toLowerCase();
  const covered = store.query('anc-package-services', '', { filters: [{ names: ['packageName'], values: [account.ancPackageName] }] })
    .some((item) => String(item.serviceName ?? '').trim().toLowerCase() === name);
  if (!covered) return;
  const balance = hundredths(account.balance) ?? 0;
  const limit = Math.max(0, hundredths(account.creditLimit) ?? 0);
  if (amount > balance + limit || amount > inv.patientDueCents(store, invoice)) return;
  const { ledgerLine } = require('./group-accounts.cjs');
  const after = shillings(balance - amount);
  store.update('group-accounts', '', { ...account, balance: after, updatedAt: now() });
  ledgerLine(store, { session: { user: { id: null, fullName: account.ancPackageName } } }, account,
    { type: 'CHARGE', amountCents: amount, after, invoice, notes: line.description ?? null });
  inv.addPayment(store, invoice, { amount, method: 'ACCOUNT', reference: account.name, by: null, accountId: account.id });
}

// Takes the lines of `sourceRef` off every invoice that is not void, inside the
// caller's transaction; answers how many went. A line that payments already
// cover, in whole or in part, is refused (409 LINE_PAID) and nothing changes.
function removeLinesFor(store, sourceRef) {
  let removed = 0;
  const changes = [];
  for (const invoice of invoicesHolding(store, 'sourceRef', sourceRef)) {
    const items = invoice.items ?? [];
    const mine = items.filter((i) => i.sourceRef === sourceRef);
    if (!mine.length || invoice.status === 'VOID') continue;
    const cover = coverOf(store, invoice);
    const paid = mine.find((l) => (cover.get(String(l.id)) ?? 0) > 0);
    if (paid) {
      throw new HttpError(409, 'LINE_PAID',
        `"${paid.description ?? 'This charge'}" has already been paid on invoice ${invoice.invoiceNumber ?? ''}`.trimEnd()
        + '; refund it at the cashier before removing it.');
    }
    changes.push({ ...invoice, items: items.filter((i) => i.sourceRef !== sourceRef), updatedAt: now() });
    removed += mine.length;
  }
  for (const next of changes) inv.settle(store, next);
  return removed;
}

// The line with this id and its invoice, or null.
function findLine(store, lineId) {
  const id = String(lineId);
  for (const invoice of invoicesHolding(store, 'id', id)) {
    const line = (invoice.items ?? []).find((item) => String(item.id) === id);
    if (line) return { invoice, line };
  }
  return null;
}

// The line of `sourceRef` on the visit's invoice and how far it is paid, or null.
function lineFor(store, sourceRef) {
  for (const invoice of invoicesHolding(store, 'sourceRef', sourceRef)) {
    if (invoice.status === 'VOID') continue;
    const line = (invoice.items ?? []).find((i) => i.sourceRef === sourceRef);
    if (line) {
      const covered = coverOf(store, invoice).get(String(line.id)) ?? 0;
      return { line: { ...line, invoiceId: invoice.id }, paid: covered >= Math.max(0, hundredths(line.lineTotal) ?? 0) };
    }
  }
  return null;
}

const CORRECTABLE = ['description', 'quantity', 'unitPrice', 'notes'];

// A correction of a line (description, quantity, unit price, notes), inside the
// caller's transaction: the line total and the invoice's figures follow. An
// invoice that is paid or void keeps its lines. `visible`, when given, sees the
// line's invoice before any change and may refuse it by throwing. Answers
// {record, before, after}.
function correctLine(store, lineId, fields, visible = null) {
  const found = findLine(store, lineId);
  if (!found) return null;
  const { invoice, line } = found;
  visible?.(invoice, 'invoices', '');
  if (invoice.status === 'PAID' || invoice.status === 'VOID') {
    throw new HttpError(409, 'INVOICE_CLOSED', 'The lines of a paid or void invoice cannot be corrected.');
  }
  const before = {};
  const after = {};
  const next = { ...line };
  for (const [key, value] of Object.entries(fields)) {
    if (!CORRECTABLE.includes(key)) throw new HttpError(400, 'BAD_FIELD', `The field ${key} cannot be corrected here.`, { field: key });
    before[key] = line[key] ?? null;
    if (key === 'quantity') {
      const q = checks.amountCents(fields, 'quantity', 'The quantity', { max: 1_000_000 });
      next.quantity = q % 100 === 0 ? q / 100 : shillings(q);
    } else if (key === 'unitPrice') {
      next.unitPrice = shillings(checks.amountCents(fields, 'unitPrice', 'The unit price', { minExclusive: false }));
    } else {
      next[key] = checks.text(fields, key, key === 'description' ? 'The description' : 'The notes',
        { required: key === 'description', fallback: '' });
    }
    after[key] = next[key];
  }
  next.lineTotal = shillings(lineTotal(hundredths(next.unitPrice) ?? 0, next.quantity));
  inv.settle(store, { ...invoice, items: invoice.items.map((i) => (i === line ? next : i)), updatedAt: now() });
  return { record: { ...next, invoiceId: invoice.id }, before, after };
}

// The lines of `itemType` ("DRUG" …) on the site's invoices that are not void,
// each with its invoice's id and the time it was added (its invoice's when it
// carries none): the pharmacy's sales report.
function linesOfType(store, siteId, itemType) {
  const filters = siteId ? [{ names: ['siteId'], values: [String(siteId)] }] : [];
  return store.query('invoices', '', { filters }).filter((i) => i.status !== 'VOID').flatMap((invoice) => (invoice.items ?? [])
    .filter((l) => String(l.itemType ?? '').toUpperCase() === itemType)
    .map((l) => ({ ...l, invoiceId: invoice.id, createdAt: l.createdAt ?? invoice.createdAt })));
}

// The visit's invoice, made (with its consultation line) when it has none; `visit`
// is the visit record, with a `patient` object for the printed name when it has
// one. Answers the invoice's summary.
function ensureInvoice(store, visit, at = now()) {
  const invoice = visitInvoice(store, visit.id) ?? store.insert('invoices', '', inv.newInvoice(store, visit, at));
  return invoiceSummary(store, invoice.visitId);
}

// A visit of its own for the charges of a patient who has no open visit (an operation invoiced
// after the clinic visit closed): waiting for the cashier at the site that earns the charge, as a
// walk-in's visit does, with its invoice. A charge owed by someone not on the register (a body's
// storage, collected by its next of kin) names them as `customerName` and no patient. Inside the
// caller's transaction; answers the visit.
function openBillingVisit(ctx, { patientId, siteId, visitType, category, customerName }) {
  const visit = addVisit(ctx, {
    patientId: patientId === null || patientId === undefined ? null : String(patientId), siteId: siteId ?? null, visitType, category,
    visitDate: now(), status: 'WAITING_BILLING', ...(customerName ? { billCustomerName: customerName } : {}),
  });
  ensureInvoice(ctx.app.store, visit);
  return visit;
}

// The visit's invoice as other areas see it: number, status, total and
// whether nothing is left to pay on it; null without one.
function invoiceSummary(store, visitId) {
  const invoice = visitInvoice(store, visitId);
  if (!invoice) return null;
  const total = (invoice.items ?? []).length ? inv.totalCents(invoice) : (hundredths(invoice.totalAmount) ?? 0);
  const due = total - inv.paidCents(inv.paymentsOf(store, invoice.id));
  return {
    id: invoice.id, invoiceNumber: invoice.invoiceNumber ?? null, status: invoice.status ?? 'ISSUED',
    totalAmount: invoice.totalAmount ?? 0, paid: due <= 0,
  };
}

// The invoice of this id as other areas see it (status only), or null.
function invoiceStatus(store, invoiceId) {
  const invoice = invoiceId ? store.get('invoices', '', String(invoiceId)) : null;
  return invoice ? { id: invoice.id, invoiceNumber: invoice.invoiceNumber ?? null, status: invoice.status ?? 'ISSUED' } : null;
}

module.exports = {
  addLine, removeLinesFor, cents, visitInvoice, findLine, lineFor, correctLine, invoiceSummary, invoiceStatus, ensureInvoice, openBillingVisit, linesOfType, SOURCE,
};
