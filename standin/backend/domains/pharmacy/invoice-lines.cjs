'use strict';
// The least of the visit's invoice that the pharmacy needs until the billing
// area lands: find the visit's open invoice, add a drug line to it, take one
// off. Invoices are `invoices` records with their lines in `invoices/items`;
// the total follows the lines. The billing area owns these records and should
// take these functions over.

const { insert, save, number, upper } = require('./records.cjs');

const CLOSED = new Set(['PAID', 'VOID', 'CANCELLED', 'REFUNDED']);

// The visit's newest invoice that can still take lines, or null.
function openInvoice(store, visitId) {
  const mine = store.listAll('invoices').filter((i) => String(i.visitId) === String(visitId));
  return mine.reverse().find((i) => !CLOSED.has(upper(i.status))) ?? null;
}

// The visit's newest invoice of any status, or null.
function visitInvoice(store, visitId) {
  const mine = store.listAll('invoices').filter((i) => String(i.visitId) === String(visitId));
  return mine.length ? mine[mine.length - 1] : null;
}

function retotal(store, invoice) {
  const lines = store.list('invoices/items', invoice.id);
  const total = lines.reduce((sum, l) => sum + Math.round((number(l.lineTotal) ?? 0) * 100), 0) / 100;
  return save(store, 'invoices', '', { ...invoice, totalAmount: total });
}

// Adds a line; answers the line, or null when the visit has no open invoice.
function addLine(store, visitId, line) {
  const invoice = openInvoice(store, visitId);
  if (!invoice) return null;
  const qty = number(line.quantity) || 1;
  const price = number(line.unitPrice) ?? 0;
  const added = insert(store, 'invoices/items', invoice.id, {
    ...line, invoiceId: invoice.id, quantity: qty, unitPrice: price, lineTotal: Math.round(qty * price * 100) / 100,
  });
  retotal(store, invoice);
  return added;
}

// Takes a line off an invoice that is not paid; false when there is none such.
function removeLine(store, lineId) {
  for (const invoice of store.listAll('invoices')) {
    if (!store.get('invoices/items', invoice.id, String(lineId))) continue;
    if (CLOSED.has(upper(invoice.status))) return false;
    store.remove('invoices/items', invoice.id, String(lineId));
    retotal(store, invoice);
    return true;
  }
  return false;
}

module.exports = { openInvoice, visitInvoice, addLine, removeLine };
