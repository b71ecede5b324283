'use strict';
// Imaging requests of a visit: listed by visit, placed REQUESTED, cancelled
// (kept as CANCELLED), and charged to the visit's invoice once, at their price.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { cents } = require('../billing/visit-lines.cjs');

const C = 'radiology-orders';
const FINISHED = new Set(['DONE', 'REPORTED', 'COMPLETED', 'CANCELLED']);

// The latest report's text, for the views that show one line of it.
function withReport(order) {
  const text = order.conclusion || order.impression || order.findings;
  return text ? { ...order, reportText: text } : order;
}

function listOrders(ctx) {
  const visitId = ctx.url.searchParams.get('visit_id');
  const rows = ctx.app.store.listAll(C).filter((o) => !visitId || o.visitId === visitId).map(withReport);
  return { status: 200, body: rows };
}

async function placeOrder(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const bodyPart = typeof body.bodyPart === 'string' ? body.bodyPart.trim() : '';
  if (!bodyPart) throw new HttpError(400, 'BODY_PART_REQUIRED', 'Say what is to be imaged.', { field: 'bodyPart' });
  if (body.price !== null && body.price !== undefined && cents(body.price) === null) {
    throw new HttpError(400, 'BAD_PRICE', 'The price must be an amount.', { field: 'price' });
  }
  return store.transaction(() => {
    const visit = store.get('visits', '', String(body.visitId ?? ''));
    if (!visit) throw new HttpError(400, 'VISIT_REQUIRED', 'An imaging request needs an existing visit.', { field: 'visitId' });
    const at = now();
    return {
      status: 201,
      body: store.insert(C, '', { ...body, id: newId(), visitId: visit.id, bodyPart, status: 'REQUESTED', invoicedItemId: null, createdAt: at, updatedAt: at }),
    };
  });
}

function cancelOrder(ctx) {
  const { store } = ctx.app;
  return store.transaction(() => {
    const order = store.get(C, '', ctx.params.id);
    if (!order) throw notFound();
    if (FINISHED.has(order.status)) throw new HttpError(409, 'ORDER_FINISHED', 'This study is finished and cannot be cancelled.');
    return { status: 200, body: store.update(C, '', { ...order, status: 'CANCELLED', updatedAt: now() }) };
  });
}

// POST /api/radiology-orders/:id/add-to-invoice: once per study.
function addToInvoice(ctx) {
  const { store } = ctx.app;
  const { addLine } = require('../billing/visit-lines.cjs');
  return store.transaction(() => {
    const order = store.get(C, '', ctx.params.id);
    if (!order) throw notFound();
    if (order.invoicedItemId) throw new HttpError(409, 'ALREADY_INVOICED', 'This study is already on the invoice.');
    if (order.status === 'CANCELLED') throw new HttpError(409, 'ORDER_CANCELLED', 'A cancelled study is not charged.');
    if (cents(order.price) === null || cents(order.price) <= 0n) throw new HttpError(409, 'NO_PRICE', 'This study has no price.');
    const item = addLine(store, order.visitId, {
      description: `${order.examType ?? 'Imaging'}: ${order.bodyPart}`, quantity: 1, unitPrice: order.price,
      revenueSiteId: order.siteId ?? null, sourceRef: `radiology-order:${order.id}`,
    });
    store.update(C, '', { ...order, invoicedItemId: item.id, updatedAt: now() });
    return { status: 200, body: { ok: true, itemId: item.id } };
  });
}

module.exports = { listOrders, placeOrder, cancelOrder, addToInvoice };
