'use strict';
// The visit's invoices as the visit workspace uses them: made for a visit,
// lines added at a price, totals kept from the lines.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');

// Exact hundredths: money never goes through a float sum.
function cents(value) {
  const text = String(value ?? '').trim();
  if (!/^-?\d+(\.\d+)?$/.test(text)) return null;
  const [whole, frac = ''] = text.replace('-', '').split('.');
  const c = BigInt(whole) * 100n + BigInt((frac + '00').slice(0, 2)) + (Number(frac[2] ?? 0) >= 5 ? 1n : 0n);
  return text.startsWith('-') ? -c : c;
}

const amount = (c) => Number(c) / 100;

// Recomputes an invoice's total and balance from its lines.
function recompute(store, invoice) {
  const items = store.list('invoices/items', invoice.id);
  const total = items.reduce((sum, i) => sum + (cents(i.total) ?? 0n), 0n);
  const paid = cents(invoice.paidAmount ?? 0) ?? 0n;
  return store.update('invoices', '', { ...invoice, totalAmount: amount(total), balance: amount(total - paid), updatedAt: now() });
}

function invoiceNumber(store) {
  return `INV-${String(store.listAll('invoices').length + 1).padStart(5, '0')}`;
}

// POST /api/invoices {visitId}
async function createInvoice(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  return store.transaction(() => {
    const visit = store.get('visits', '', String(body.visitId ?? ''));
    if (!visit) throw new HttpError(400, 'VISIT_REQUIRED', 'An invoice needs an existing visit.', { field: 'visitId' });
    const at = now();
    return {
      status: 201,
      body: store.insert('invoices', '', {
        id: newId(), visitId: visit.id, patientId: visit.patientId ?? null, siteId: visit.siteId ?? null,
        invoiceNumber: invoiceNumber(store), status: 'OPEN', totalAmount: 0, paidAmount: 0, balance: 0, createdAt: at, updatedAt: at,
      }),
    };
  });
}

// POST /api/invoices/:invoiceId/items {description, quantity, unitPrice, revenueSiteId}
async function addItem(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const description = typeof body.description === 'string' ? body.description.trim() : '';
  const quantity = Number(body.quantity);
  const unit = cents(body.unitPrice);
  if (!description) throw new HttpError(400, 'DESCRIPTION_REQUIRED', 'A line needs a description.', { field: 'description' });
  if (!Number.isInteger(quantity) || quantity < 1) throw new HttpError(400, 'BAD_QUANTITY', 'The quantity must be a whole number from 1.', { field: 'quantity' });
  if (unit === null || unit < 0n) throw new HttpError(400, 'BAD_PRICE', 'The unit price must be an amount of 0 or more.', { field: 'unitPrice' });
  return store.transaction(() => {
    const invoice = store.get('invoices', '', ctx.params.invoiceId);
    if (!invoice) throw notFound();
    if (invoice.status === 'VOID') throw new HttpError(409, 'INVOICE_VOID', 'This invoice is void and takes no more lines.');
    const at = now();
    const item = store.insert('invoices/items', invoice.id, {
      id: newId(), invoiceId: invoice.id, description, quantity, unitPrice: amount(unit), total: amount(unit * BigInt(quantity)),
      revenueSiteId: body.revenueSiteId ?? null, sourceRef: body.sourceRef ?? null, createdAt: at, updatedAt: at,
    });
    recompute(store, invoice);
    return { status: 201, body: item };
  });
}

// A line on the visit's first invoice (made when the visit has none), inside
// the caller's transaction; the same rules as a posted line.
function addLine(store, visitId, { description, quantity, unitPrice, revenueSiteId, sourceRef }) {
  const visit = store.get('visits', '', visitId);
  if (!visit) throw new HttpError(409, 'VISIT_GONE', 'The visit of this order no longer exists.');
  let invoice = store.listAll('invoices').find((i) => i.visitId === visit.id);
  const at = now();
  if (!invoice) {
    invoice = store.insert('invoices', '', {
      id: newId(), visitId: visit.id, patientId: visit.patientId ?? null, siteId: visit.siteId ?? null,
      invoiceNumber: invoiceNumber(store), status: 'OPEN', totalAmount: 0, paidAmount: 0, balance: 0, createdAt: at, updatedAt: at,
    });
  }
  if (invoice.status === 'VOID') throw new HttpError(409, 'INVOICE_VOID', 'This invoice is void and takes no more lines.');
  const unit = cents(unitPrice);
  const item = store.insert('invoices/items', invoice.id, {
    id: newId(), invoiceId: invoice.id, description, quantity, unitPrice: amount(unit), total: amount(unit * BigInt(quantity)),
    revenueSiteId, sourceRef, createdAt: at, updatedAt: at,
  });
  recompute(store, invoice);
  return item;
}

// Removes the lines whose sourceRef is given, recomputing their invoices (a
// deleted order takes its charge along).
function removeLinesFor(store, sourceRef) {
  for (const item of store.listAll('invoices/items').filter((i) => i.sourceRef === sourceRef)) {
    store.remove('invoices/items', item.invoiceId, item.id);
    const invoice = store.get('invoices', '', item.invoiceId);
    if (invoice) recompute(store, invoice);
  }
}

function groupAccountsOf(ctx) {
  const rows = ctx.app.store.listAll('group-accounts').filter((a) => a.patientId === ctx.params.patientId);
  return { status: 200, body: { rows } };
}

module.exports = { createInvoice, addItem, addLine, removeLinesFor, groupAccountsOf, cents };
