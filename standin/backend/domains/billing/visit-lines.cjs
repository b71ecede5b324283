'use strict';
// Charges the visit workspace and the laboratory put on a visit's invoice: a
// line at a price on the visit's first open invoice (one is made when the
// visit has none), and the removal of the lines an order brought when the
// order is deleted. Lines and totals follow the invoice's own rules.

const { HttpError } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { shillings } = require('./money.cjs');
const inv = require('./invoices.cjs');

// Exact hundredths of a decimal text as a BigInt; null when it is not one.
function cents(value) {
  const text = String(value ?? '').trim();
  if (!/^-?\d+(\.\d+)?$/.test(text)) return null;
  const [whole, frac = ''] = text.replace('-', '').split('.');
  const c = BigInt(whole) * 100n + BigInt((frac + '00').slice(0, 2)) + (Number(frac[2] ?? 0) >= 5 ? 1n : 0n);
  return text.startsWith('-') ? -c : c;
}

// A line on the visit's first invoice, inside the caller's transaction; any
// further fields (the walk-in request's item type and stock item) go on the line.
function addLine(store, visitId, { description, quantity, unitPrice, revenueSiteId, sourceRef, ...extra }) {
  const visit = store.get('visits', '', visitId);
  if (!visit) throw new HttpError(409, 'VISIT_GONE', 'The visit of this order no longer exists.');
  let invoice = store.listAll('invoices').find((i) => i.visitId === visit.id);
  if (!invoice) invoice = store.insert('invoices', '', inv.newInvoice(store, visit));
  if (invoice.status === 'VOID') throw new HttpError(409, 'INVOICE_VOID', 'This invoice is void and takes no more lines.');
  const unit = cents(unitPrice) ?? 0n;
  const line = {
    ...extra, id: newId(), description, quantity, unitPrice: shillings(Number(unit)), lineTotal: shillings(Number(unit * BigInt(quantity))),
    payerType: 'PATIENT', revenueSiteId: revenueSiteId ?? null, sourceRef: sourceRef ?? null,
  };
  inv.settle(store, { ...invoice, items: [...(invoice.items ?? []), line], updatedAt: now() });
  return { ...line, invoiceId: invoice.id };
}

// Removes the lines an order brought (its sourceRef) from every invoice.
function removeLinesFor(store, sourceRef) {
  for (const invoice of store.listAll('invoices')) {
    const items = invoice.items ?? [];
    if (!items.some((i) => i.sourceRef === sourceRef)) continue;
    inv.settle(store, { ...invoice, items: items.filter((i) => i.sourceRef !== sourceRef), updatedAt: now() });
  }
}

module.exports = { addLine, removeLinesFor, cents };
