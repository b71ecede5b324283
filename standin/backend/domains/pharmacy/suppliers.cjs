'use strict';
// The organisation's suppliers and, per supplier, the items it can provide
// (with its unit cost and lead time).

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { insert, save, number } = require('./records.cjs');
const checks = require('../../fields.cjs');

const SUPPLIERS = 'suppliers';
const LINKS = 'supplier-items';
const TEXTS = ['name', 'contactPerson', 'email', 'phone', 'address', 'paymentTerms'];

function findSupplier(store, id) {
  const supplier = store.get(SUPPLIERS, '', String(id));
  if (!supplier) throw notFound();
  return supplier;
}

const text = (v) => (typeof v === 'string' ? v.trim() : '');
const LABELS = { name: 'The name', contactPerson: 'The contact person', email: 'The e-mail address', phone: 'The phone number',
  address: 'The address', paymentTerms: 'The payment terms' };
// A supplier's text field as sent, checked (one line, at most 200 characters; 500 for the address).
const checkedText = (body, key) => checks.text(body, key, LABELS[key], { max: key === 'address' ? 500 : 200, fallback: '' });

// GET /api/suppliers
function listSuppliers(ctx) {
  const rows = ctx.app.store.listAll(SUPPLIERS).sort((a, b) => String(a.name).localeCompare(String(b.name)));
  return { status: 200, body: { data: rows } };
}

// POST /api/suppliers {name, contactPerson, email, phone, address, paymentTerms}: active at once.
async function addSupplier(ctx) {
  const body = await readJsonObject(ctx.req);
  const fields = Object.fromEntries(TEXTS.map((key) => [key, checkedText(body, key)]));
  if (!fields.name) throw new HttpError(400, 'VALIDATION', 'A supplier needs a name.', { field: 'name' });
  const { store } = ctx.app;
  if (store.listAll(SUPPLIERS).some((s) => text(s.name).toLowerCase() === fields.name.toLowerCase())) {
    throw new HttpError(409, 'ALREADY_EXISTS', 'A supplier with this name already exists.', { field: 'name' });
  }
  return { status: 201, body: insert(store, SUPPLIERS, '', { ...fields, isActive: true }) };
}

// PATCH /api/suppliers/:id {isActive?, name?, ...}
async function editSupplier(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const supplier = findSupplier(store, ctx.params.id);
  const changes = {};
  if ('isActive' in body) {
    if (typeof body.isActive !== 'boolean') throw new HttpError(400, 'VALIDATION', 'isActive must be true or false.', { field: 'isActive' });
    changes.isActive = body.isActive;
  }
  for (const key of TEXTS) if (key in body) changes[key] = checkedText(body, key);
  if ('name' in changes && !changes.name) throw new HttpError(400, 'VALIDATION', 'A supplier needs a name.', { field: 'name' });
  return { status: 200, body: save(store, SUPPLIERS, '', { ...supplier, ...changes }) };
}

// DELETE /api/suppliers/:id: a supplier with purchase orders stays (the orders name it); its
// links go with it.
function deleteSupplier(ctx) {
  const { store } = ctx.app;
  const supplier = findSupplier(store, ctx.params.id);
  if (store.listAll('purchase-orders').some((o) => String(o.supplierId) === supplier.id)) {
    throw new HttpError(409, 'CONFLICT', 'This supplier has purchase orders; deactivate it instead.');
  }
  store.transaction(() => {
    for (const link of store.listAll(LINKS)) if (String(link.supplierId) === supplier.id) store.remove(LINKS, '', link.id);
    store.remove(SUPPLIERS, '', supplier.id);
  });
  return { status: 200, body: { ok: true } };
}

// GET /api/suppliers/:id/items
function listLinks(ctx) {
  const { store } = ctx.app;
  const supplier = findSupplier(store, ctx.params.id);
  return { status: 200, body: { data: store.listAll(LINKS).filter((l) => String(l.supplierId) === supplier.id) } };
}

function wholeAtLeast0(body, field) {
  const v = field in body ? number(body[field]) : 0;
  if (v === null || !Number.isInteger(v) || v < 0) throw new HttpError(400, 'VALIDATION', `${field} must be a whole number, 0 or more.`, { field });
  return v;
}

// POST /api/suppliers/:id/items {itemId, unitCost, leadTimeDays}: one link per item and supplier.
async function linkItem(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const supplier = findSupplier(store, ctx.params.id);
  const item = body.itemId ? store.get('items', '', String(body.itemId)) : null;
  if (!item) throw new HttpError(400, 'VALIDATION', 'itemId names no item.', { field: 'itemId' });
  const unitCost = wholeAtLeast0(body, 'unitCost');
  const leadTimeDays = wholeAtLeast0(body, 'leadTimeDays');
  if (store.listAll(LINKS).some((l) => String(l.supplierId) === supplier.id && String(l.itemId) === item.id)) {
    throw new HttpError(409, 'ALREADY_EXISTS', `${item.name} is already linked to this supplier.`);
  }
  const link = insert(store, LINKS, '', { supplierId: supplier.id, itemId: item.id, unitCost, leadTimeDays, isPreferred: false });
  return { status: 201, body: link };
}

// DELETE /api/supplier-items/:id: an edit of the supplier's list (edit rights), not a deletion
// of a record anyone else reads.
function unlinkItem(ctx) {
  const { store } = ctx.app;
  if (!store.get(LINKS, '', String(ctx.params.id))) throw notFound();
  store.remove(LINKS, '', String(ctx.params.id));
  return { status: 200, body: { ok: true } };
}

module.exports = {
  SUPPLIERS,
  routes: [
    { method: 'GET', path: '/api/suppliers', handler: listSuppliers, needs: { feature: 'pharmacy' } },
    { method: 'POST', path: '/api/suppliers', fields: { name: { kind: 'text', max: 200 }, contactPerson: { kind: 'text', max: 200 }, email: { kind: 'text', max: 200 }, phone: { kind: 'text', max: 200 }, address: 'text', paymentTerms: { kind: 'text', max: 200 } }, handler: addSupplier, needs: { feature: 'pharmacy' } },
    { method: 'PATCH', path: '/api/suppliers/:id', fields: { isActive: 'flag', name: { kind: 'text', max: 200 }, contactPerson: { kind: 'text', max: 200 }, email: { kind: 'text', max: 200 }, phone: { kind: 'text', max: 200 }, address: 'note', paymentTerms: { kind: 'text', max: 200 } }, handler: editSupplier, needs: { feature: 'pharmacy' } },
    { method: 'DELETE', path: '/api/suppliers/:id', fields: {}, handler: deleteSupplier, needs: { feature: 'pharmacy' } },
    { method: 'GET', path: '/api/suppliers/:id/items', handler: listLinks, needs: { feature: 'pharmacy' } },
    { method: 'POST', path: '/api/suppliers/:id/items', fields: { itemId: 'id', unitCost: 'amount', leadTimeDays: 'whole' }, handler: linkItem, needs: { feature: 'pharmacy' } },
    { method: 'DELETE', path: '/api/supplier-items/:id', fields: {}, handler: unlinkItem, needs: { feature: 'pharmacy', right: 'edit' } },
  ],
};
