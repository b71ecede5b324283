'use strict';
// Purchase orders of a site: raised as DRAFT from an active supplier's lines,
// submitted, approved, ordered, and received into stock in one or more goods
// received notes (each received line a new batch), or cancelled.

const crypto = require('node:crypto');
const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const checks = require('../../fields.cjs');
const { insert, save, now, siteOf, number, upper } = require('./records.cjs');
const { SUPPLIERS } = require('./suppliers.cjs');

const ORDERS = 'purchase-orders';
const FINAL = new Set(['RECEIVED', 'CANCELLED']);
// The moves a user makes; PARTIALLY_RECEIVED and RECEIVED follow from receipts only.
const NEXT = { DRAFT: 'PENDING_APPROVAL', PENDING_APPROVAL: 'APPROVED', APPROVED: 'ORDERED' };

// Amounts in whole hundredths, so sums are exact.
const cents = (v) => Math.round((number(v) ?? 0) * 100);

function findOrder(store, id) {
  const order = store.get(ORDERS, '', String(id));
  if (!order) throw notFound();
  return order;
}

// The list row: the order without its lines and notes of receipt.
function summary({ items: _items, grns: _grns, grnNumbers: _numbers, ...order }) {
  return order;
}

function numbered(store, collection, prefix, key) {
  const taken = store.listAll(collection).flatMap((r) => (Array.isArray(r[key]) ? r[key] : r[key] ? [r[key]] : []));
  return `${prefix}-${String(taken.length + 1).padStart(5, '0')}`;
}

// GET /api/purchase-orders?site_id=
function listOrders(ctx) {
  const site = ctx.url.searchParams.get('site_id') || ctx.session.claims.siteId;
  const rows = ctx.app.store.listAll(ORDERS).filter((o) => siteOf(o) === site)
    .sort((a, b) => String(b.createdAt).localeCompare(String(a.createdAt))).map(summary);
  return { status: 200, body: { data: rows } };
}

// GET /api/purchase-orders/:id
function getOrder(ctx) {
  return { status: 200, body: findOrder(ctx.app.store, ctx.params.id) };
}

// POST /api/purchase-orders {supplierId, notes, items: [{itemId, qtyOrdered, unitCost}]}: a DRAFT
// at the user's site.
async function createOrder(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const supplier = body.supplierId ? store.get(SUPPLIERS, '', String(body.supplierId)) : null;
  if (!supplier) throw new HttpError(400, 'VALIDATION', 'supplierId names no supplier.', { field: 'supplierId' });
  if (supplier.isActive !== true) throw new HttpError(409, 'CONFLICT', `${supplier.name} is not an active supplier.`);
  if (!Array.isArray(body.items)) throw new HttpError(400, 'VALIDATION', 'items must be a list.', { field: 'items' });
  const lines = body.items.map((line, i) => {
    const item = line && line.itemId ? store.get('items', '', String(line.itemId)) : null;
    if (!item) throw new HttpError(400, 'VALIDATION', `Line ${i + 1} names no item.`, { field: 'items' });
    const qty = number(line.qtyOrdered);
    if (qty === null || !Number.isInteger(qty) || qty <= 0) {
      throw new HttpError(400, 'VALIDATION', `Line ${i + 1}: qtyOrdered must be a whole number above 0.`, { field: 'items' });
    }
    const cost = checks.amountCents(line, 'unitCost', `Line ${i + 1}: the unit cost`, { required: false, minExclusive: false, fallback: 0 });
    return { itemId: item.id, itemName: item.name ?? null, qtyOrdered: qty, qtyReceived: 0, unitCost: cost / 100, totalCost: (cost * qty) / 100 };
  });
  const order = insert(store, ORDERS, '', {
    poNumber: numbered(store, ORDERS, 'PO', 'poNumber'), supplierId: supplier.id, supplierName: supplier.name,
    siteId: ctx.session.claims.siteId, status: 'DRAFT', notes: checks.text(body, 'notes', 'The notes', { multiline: true, max: 2000 }),
    totalAmount: lines.reduce((sum, l) => sum + cents(l.totalCost), 0) / 100,
    requestedByName: ctx.session.user.fullName, approvedByName: null, approvedAt: null, orderedAt: null,
    items: lines.map((l) => ({ id: crypto.randomUUID(), ...l })), grns: [],
  });
  return { status: 201, body: order };
}

// PATCH /api/purchase-orders/:id/status {status}
async function setStatus(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const order = findOrder(store, ctx.params.id);
  const status = upper(body.status);
  const from = upper(order.status);
  if (FINAL.has(from)) throw new HttpError(409, 'CONFLICT', `This order is ${from.toLowerCase()}; its status cannot change.`);
  const allowed = status === 'CANCELLED' || NEXT[from] === status;
  if (!allowed) throw new HttpError(409, 'CONFLICT', `An order in ${from} cannot move to ${status || 'no status'}.`, { field: 'status' });
  const stamps = {};
  if (status === 'APPROVED') Object.assign(stamps, { approvedByName: ctx.session.user.fullName, approvedAt: now() });
  if (status === 'ORDERED') stamps.orderedAt = now();
  return { status: 200, body: save(store, ORDERS, '', { ...order, ...stamps, status }) };
}

// POST /api/purchase-orders/:id/receive {items: [{purchaseOrderItemId, qtyReceived, batchNo, expiryDate}]}:
// every line is checked before anything is stocked; each line becomes a batch at the order's site.
async function receive(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const order = findOrder(store, ctx.params.id);
  if (!['ORDERED', 'PARTIALLY_RECEIVED'].includes(upper(order.status))) {
    throw new HttpError(409, 'CONFLICT', 'Goods are received only against an ordered purchase order.');
  }
  if (!Array.isArray(body.items) || body.items.length === 0) {
    throw new HttpError(400, 'VALIDATION', 'Nothing to receive.', { field: 'items' });
  }
  const lines = order.items.map((l) => ({ ...l }));
  const received = body.items.map((entry) => {
    const line = lines.find((l) => l.id === String(entry?.purchaseOrderItemId ?? ''));
    if (!line) throw new HttpError(400, 'VALIDATION', 'purchaseOrderItemId names no line of this order.', { field: 'items' });
    const qty = number(entry.qtyReceived);
    if (qty === null || !Number.isInteger(qty) || qty <= 0) {
      throw new HttpError(400, 'VALIDATION', `${line.itemName}: qtyReceived must be a whole number above 0.`, { field: 'items' });
    }
    if (line.qtyReceived + qty > line.qtyOrdered) {
      throw new HttpError(400, 'VALIDATION', `${line.itemName}: more than the ${line.qtyOrdered - line.qtyReceived} still to come.`,
        { field: 'items' });
    }
    const batchNo = typeof entry.batchNo === 'string' ? checks.text(entry, 'batchNo', `${line.itemName}: the batch number`, { max: 100 }) : '';
    if (!batchNo) throw new HttpError(400, 'VALIDATION', `${line.itemName}: a batch number is required.`, { field: 'items' });
    const expiry = typeof entry.expiryDate === 'string' ? entry.expiryDate.trim() : '';
    if (expiry && (!/^\d{4}-\d{2}-\d{2}$/.test(expiry) || !checks.date({ expiryDate: expiry }, 'expiryDate', 'The expiry date'))) {
      throw new HttpError(400, 'VALIDATION', `${line.itemName}: the expiry date must read YYYY-MM-DD.`, { field: 'items' });
    }
    line.qtyReceived += qty;
    return { line, qty, batchNo, expiry: expiry || null };
  });
  const saved = store.transaction(() => {
    for (const { line, qty, batchNo, expiry } of received) {
      insert(store, 'inventory', '', { itemId: line.itemId, siteId: siteOf(order), batchNo, qtyOnHand: qty, qtyReceived: qty,
        expiryDate: expiry, purchaseOrderId: order.id });
    }
    const done = lines.every((l) => l.qtyReceived >= l.qtyOrdered);
    const grn = { grnNumber: numbered(store, ORDERS, 'GRN', 'grnNumbers'), receivedAt: now(),
      notes: `${received.length} line${received.length === 1 ? '' : 's'} received by ${ctx.session.user.fullName}` };
    return save(store, ORDERS, '', { ...order, items: lines, grns: [...(order.grns ?? []), grn],
      grnNumbers: [...(order.grnNumbers ?? []), grn.grnNumber], status: done ? 'RECEIVED' : 'PARTIALLY_RECEIVED' });
  });
  return { status: 200, body: saved };
}

module.exports = {
  routes: [
    { method: 'GET', path: '/api/purchase-orders', handler: listOrders, needs: { feature: 'pharmacy' } },
    { method: 'POST', path: '/api/purchase-orders', fields: { supplierId: 'id', items: 'list', notes: { kind: 'note', max: 2000 } }, handler: createOrder, needs: { feature: 'pharmacy' } },
    { method: 'GET', path: '/api/purchase-orders/:id', handler: getOrder, needs: { feature: 'pharmacy' } },
    { method: 'PATCH', path: '/api/purchase-orders/:id/status', fields: { status: 'text' }, handler: setStatus, needs: { feature: 'pharmacy' } },
    { method: 'POST', path: '/api/purchase-orders/:id/receive', fields: { items: 'list' }, handler: receive, needs: { feature: 'pharmacy' } },
  ],
};
