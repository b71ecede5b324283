'use strict';
// Stock movements (the laboratory's stores): a receipt or an adjustment that
// adds to or draws from a site's batches, earliest expiry first, never below
// zero. Items and batches are inventory.cjs's.

const { HttpError, readJsonObject } = require('../../http.cjs');
const { now } = require('../../store.cjs');

const TYPES = new Set(['ADJUSTMENT_PLUS', 'ADJUSTMENT_MINUS', 'RECEIVE']);

const byExpiry = (a, b) => String(a.expiryDate ?? '9999').localeCompare(String(b.expiryDate ?? '9999'));
const qtyOf = (batch) => (Number.isFinite(Number(batch.qtyOnHand)) ? Number(batch.qtyOnHand) : 0);

function batchesAt(store, itemId, siteId) {
  return store.list('inventory').filter((b) => b.itemId === itemId && (!siteId || b.siteId === siteId)).sort(byExpiry);
}

async function move(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  if (!TYPES.has(body.type)) throw new HttpError(400, 'BAD_MOVEMENT', 'The movement type is not one this store knows.', { field: 'type' });
  if (!Number.isInteger(body.qty) || body.qty <= 0) {
    throw new HttpError(400, 'BAD_QUANTITY', 'The quantity must be a whole number above 0.', { field: 'qty' });
  }
  if (!store.get('items', '', String(body.itemId ?? ''))) throw new HttpError(404, 'NOT_FOUND', 'Not found.');
  const siteId = String(body.siteId ?? '');
  const batches = batchesAt(store, body.itemId, siteId);
  const at = now();
  if (body.type === 'ADJUSTMENT_MINUS') {
    const onHand = batches.reduce((sum, b) => sum + qtyOf(b), 0);
    if (onHand < body.qty) {
      throw new HttpError(409, 'INSUFFICIENT_STOCK', `Only ${onHand} on hand; nothing was removed.`, { field: 'qty' });
    }
    let left = body.qty;
    for (const b of batches) {
      const take = Math.min(left, qtyOf(b));
      if (take > 0) store.update('inventory', '', { ...b, qtyOnHand: qtyOf(b) - take, updatedAt: at });
      left -= take;
      if (left === 0) break;
    }
  } else if (batches.length > 0) {
    const b = batches[0];
    store.update('inventory', '', { ...b, qtyOnHand: qtyOf(b) + body.qty, updatedAt: at });
  } else {
    const { newId } = require('../../store.cjs');
    store.insert('inventory', '', { id: newId(), itemId: body.itemId, qtyOnHand: body.qty, siteId, createdAt: at, updatedAt: at });
  }
  return { status: 201, body: { ok: true } };
}

module.exports = { move };
