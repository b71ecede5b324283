'use strict';
// The organisation's item catalogue and the stock batches of each site,
// shared by the pharmacy, the laboratory's stores, the visit workspace's item
// search and the front desk. Items belong to the organisation, so `site_id`
// narrows nothing; batches belong to a site.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { insert, save, siteOf, number, upper } = require('./records.cjs');
const { inScope } = require('../../site-access.cjs');
const checks = require('../../fields.cjs');

function limitOf(q) {
  const text = q.get('limit');
  if (text === null) return null;
  if (!/^\d+$/.test(text)) throw new HttpError(400, 'BAD_QUERY', 'limit must be a whole number.');
  return Number(text);
}

// GET /api/items?q=&item_type=&limit=
function listItems(ctx) {
  const q = ctx.url.searchParams;
  const text = (q.get('q') ?? '').trim().toLowerCase();
  const type = upper(q.get('item_type') ?? '');
  const limit = limitOf(q);
  let rows = ctx.app.store.listAll('items').filter((item) => inScope(ctx.sites, item.siteId) && (!type || upper(item.itemType) === type)
    && (!text || [item.name, item.sku].some((v) => typeof v === 'string' && v.toLowerCase().includes(text))));
  if (limit !== null) rows = rows.slice(0, limit);
  return { status: 200, body: { data: rows } };
}

function skuTaken(store, sku, exceptId = null) {
  const key = String(sku).trim().toLowerCase();
  return store.listAll('items').some((i) => i.id !== exceptId && String(i.sku ?? '').trim().toLowerCase() === key);
}

// The item's own fields present in `body`: a name (required when creating) and
// SKU as one-line text, prices of 0 or more with at most two decimals, whole
// reorder figures.
function checkItem(body, { creating }) {
  if (creating || 'name' in body) checks.text(body, 'name', 'The name', { required: true, max: 200 });
  for (const [key, label] of [['sku', 'The SKU'], ['unit', 'The unit'], ['baseUnit', 'The unit'], ['itemType', 'The item type']]) {
    if (key in body) checks.text(body, key, label, { max: 100 });
  }
  for (const [key, label] of [['sellingPrice', 'The selling price'], ['unitPrice', 'The unit price'], ['costPrice', 'The cost price']]) {
    if (key in body) checks.amountCents(body, key, label, { required: false, minExclusive: false });
  }
  for (const [key, label] of [['reorderLevel', 'The reorder level'], ['reorderQty', 'The reorder quantity']]) {
    if (key in body) checks.wholeNumber(body, key, label, { required: false });
  }
}

// POST /api/items {name, sku?, unit, itemType, sellingPrice?, reorderLevel?}: the
// laboratory's stores add items without a SKU.
async function createItem(ctx) {
  const body = await readJsonObject(ctx.req);
  checkItem(body, { creating: true });
  const sku = typeof body.sku === 'string' ? body.sku.trim() : '';
  const { store } = ctx.app;
  if (sku && skuTaken(store, sku)) throw new HttpError(409, 'ALREADY_EXISTS', 'An item with this SKU already exists.', { field: 'sku' });
  const { sku: _given, ...fields } = body;
  const item = insert(store, 'items', '', { ...fields, name: body.name.trim(), ...(sku ? { sku } : {}) });
  return { status: 201, body: item };
}

// The item of the catalogue with this id, or null.
function itemById(store, id) {
  return id === undefined || id === null || id === '' ? null : store.get('items', '', String(id));
}

function findItem(store, id) {
  const item = itemById(store, id);
  if (!item) throw notFound();
  return item;
}

function getItem(ctx) {
  return { status: 200, body: findItem(ctx.app.store, ctx.params.id) };
}

// PATCH /api/items/:id
async function editItem(ctx) {
  const body = await readJsonObject(ctx.req);
  checkItem(body, { creating: false });
  const { store } = ctx.app;
  const item = findItem(store, ctx.params.id);
  if (typeof body.sku === 'string' && body.sku.trim() && skuTaken(store, body.sku, item.id)) {
    throw new HttpError(409, 'ALREADY_EXISTS', 'An item with this SKU already exists.', { field: 'sku' });
  }
  const { id: _ignored, ...fields } = body;
  return { status: 200, body: save(store, 'items', '', { ...item, ...fields }) };
}

// DELETE /api/items/:id
function deleteItem(ctx) {
  const { store } = ctx.app;
  findItem(store, ctx.params.id);
  store.remove('items', '', String(ctx.params.id));
  return { status: 200, body: { ok: true } };
}

// GET /api/inventory?site_id=&item_id=
function listBatches(ctx) {
  const q = ctx.url.searchParams;
  const site = q.get('site_id');
  const item = q.get('item_id');
  const rows = ctx.app.store.listAll('inventory').filter((b) => (!site || siteOf(b) === null || siteOf(b) === site)
    && (!item || String(b.itemId) === item) && inScope(ctx.sites, siteOf(b)));
  return { status: 200, body: { data: rows } };
}

// POST /api/inventory {itemId, batchNo, qtyOnHand, expiryDate?, siteId?}: a
// received batch. An empty expiry is stock without one (stored as null).
async function receive(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const itemId = checks.id(body, 'itemId', 'The item');
  if (!store.get('items', '', itemId)) throw new HttpError(400, 'VALIDATION', 'itemId names no item.', { field: 'itemId' });
  const qty = number(body.qtyOnHand);
  if (qty === null || !Number.isInteger(qty) || qty <= 0 || qty > 1_000_000_000) {
    throw new HttpError(400, 'VALIDATION', 'qtyOnHand must be a whole number above 0.', { field: 'qtyOnHand' });
  }
  const batchNo = checks.text(body, 'batchNo', 'The batch number', { max: 100 });
  const expiryDate = checks.date(body, 'expiryDate', 'The expiry date', { required: false });
  const siteId = checks.id(body, 'siteId', 'The site', { required: false }) ?? ctx.session.claims.siteId;
  const batch = insert(store, 'inventory', '', {
    ...body, itemId, batchNo, expiryDate, qtyOnHand: qty, qtyReceived: qty, siteId,
  });
  return { status: 201, body: batch };
}

const DAY = 24 * 3600 * 1000;

// GET /api/inventory/alerts?site_id=: items at or under their reorder level
// at the site, and stocked batches expiring within 90 days.
function alerts(ctx) {
  const site = ctx.url.searchParams.get('site_id') || ctx.session.claims.siteId;
  const { store } = ctx.app;
  const batches = store.listAll('inventory').filter((b) => siteOf(b) === null || siteOf(b) === site);
  const onHand = new Map();
  for (const b of batches) onHand.set(String(b.itemId), (onHand.get(String(b.itemId)) ?? 0) + Math.trunc(number(b.qtyOnHand) ?? 0));
  // An item kept by one site only is that site's to reorder.
  const lowStock = store.listAll('items').filter((i) => (siteOf(i) === null || siteOf(i) === site) && number(i.reorderLevel) !== null
    && (onHand.get(String(i.id)) ?? 0) <= number(i.reorderLevel))
    .map((i) => ({ itemId: i.id, name: i.name, currentQty: onHand.get(String(i.id)) ?? 0, reorderLevel: number(i.reorderLevel) }));
  const now = Date.now();
  const expiring = batches.filter((b) => (number(b.qtyOnHand) ?? 0) > 0 && b.expiryDate
    && Date.parse(b.expiryDate) >= now - DAY && Date.parse(b.expiryDate) <= now + 90 * DAY)
    .map((b) => ({ batchId: b.id, itemId: b.itemId, batchNo: b.batchNo, expiryDate: b.expiryDate, qtyOnHand: b.qtyOnHand }));
  return { status: 200, body: { lowStock, expiring } };
}

// GET /api/inventory/reorder-alerts?site_id=: items at or under their reorder
// level at the site, with both key sets the clients read.
function reorderAlerts(ctx) {
  const site = ctx.url.searchParams.get('site_id') || ctx.session.claims.siteId;
  const { store } = ctx.app;
  const onHand = new Map();
  for (const b of store.listAll('inventory')) {
    if (siteOf(b) !== null && siteOf(b) !== site) continue;
    onHand.set(String(b.itemId), (onHand.get(String(b.itemId)) ?? 0) + Math.trunc(number(b.qtyOnHand) ?? 0));
  }
  const rows = store.listAll('items').filter((i) => (siteOf(i) === null || siteOf(i) === site) && number(i.reorderLevel) !== null
    && (onHand.get(String(i.id)) ?? 0) <= number(i.reorderLevel)).map((i) => {
    const current = onHand.get(String(i.id)) ?? 0;
    const level = number(i.reorderLevel);
    const qty = number(i.reorderQty);
    return {
      itemId: i.id, name: i.name ?? null, sku: i.sku ?? null,
      current_stock: current, reorder_level: level, ...(qty !== null ? { reorder_qty: qty } : {}),
      currentQty: current, reorderLevel: level,
    };
  });
  return { status: 200, body: { data: rows } };
}

function getBatch(ctx) {
  const batch = ctx.app.store.get('inventory', '', String(ctx.params.id));
  if (!batch) throw notFound();
  return { status: 200, body: batch };
}

module.exports = {
  itemById,
  routes: [
    { method: 'GET', path: '/api/items', handler: listItems, needs: { feature: ['pharmacy', 'lab-inventory', 'visits', 'self-request'] } },
    { method: 'POST', path: '/api/items', fields: { name: { kind: 'text', max: 200 }, sku: { kind: 'text', max: 100 }, unit: { kind: 'text', max: 100 }, baseUnit: { kind: 'text', max: 100 }, itemType: { kind: 'text', max: 100 }, sellingPrice: 'amount', unitPrice: 'amount', costPrice: 'amount', reorderLevel: 'whole', reorderQty: { kind: 'whole', max: 100000 }, siteId: 'id', categoryName: 'text' }, handler: createItem, needs: { feature: ['pharmacy', 'lab-inventory'] } },
    { method: 'GET', path: '/api/items/:id', handler: getItem, needs: { feature: ['pharmacy', 'lab-inventory', 'visits', 'self-request'] } },
    { method: 'PATCH', path: '/api/items/:id', fields: { name: { kind: 'text', max: 200 }, sku: { kind: 'text', max: 100 }, unit: { kind: 'text', max: 100 }, baseUnit: { kind: 'text', max: 100 }, itemType: { kind: 'text', max: 100 }, sellingPrice: 'amount', unitPrice: 'amount', costPrice: 'amount', reorderLevel: 'whole', reorderQty: { kind: 'whole', max: 100000 }, id: 'id', categoryName: 'text', siteId: 'id' }, handler: editItem, needs: { feature: ['pharmacy', 'lab-inventory'] } },
    { method: 'DELETE', path: '/api/items/:id', fields: {}, handler: deleteItem, needs: { feature: ['pharmacy', 'lab-inventory'] } },
    { method: 'GET', path: '/api/inventory', ids: { item_id: 'items' }, handler: listBatches, needs: { feature: ['pharmacy', 'lab-inventory', 'visits', 'self-request'] } },
    { method: 'POST', path: '/api/inventory', fields: { itemId: 'id', qtyOnHand: 'whole', batchNo: { kind: 'text', max: 100 }, expiryDate: 'date', siteId: 'id' }, ids: { itemId: 'items' }, handler: receive, needs: { feature: ['pharmacy', 'lab-inventory'] } },
    { method: 'GET', path: '/api/inventory/alerts', handler: alerts, needs: { feature: ['pharmacy', 'lab-inventory'] } },
    { method: 'GET', path: '/api/inventory/reorder-alerts', handler: reorderAlerts, needs: { feature: ['pharmacy', 'lab-inventory'] } },
    { method: 'GET', path: '/api/inventory/:id', handler: getBatch, needs: { feature: ['pharmacy', 'lab-inventory'] } },
  ],
};
