'use strict';
// DELETE /api/lab-orders/:id {reason}: an order the laboratory has not started
// goes, with its charge on the visit's invoice.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { removeLinesFor } = require('../billing/visit-lines.cjs');

const NOT_STARTED = new Set(['PENDING', 'ORDERED']);

async function deleteLabOrder(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const reason = typeof body.reason === 'string' ? body.reason.trim() : '';
  if (!reason) throw new HttpError(400, 'REASON_REQUIRED', 'A reason is required.', { field: 'reason' });
  return store.transaction(() => {
    const order = store.listAll('visits/lab-orders').find((o) => o.id === ctx.params.id);
    if (!order) throw notFound();
    if (order.status && !NOT_STARTED.has(order.status)) {
      throw new HttpError(409, 'ORDER_STARTED', 'The laboratory has started this order; it cannot be deleted.');
    }
    store.remove('visits/lab-orders', order.visitId, order.id);
    removeLinesFor(store, `lab-order:${order.id}`);
    return { status: 200, body: { ok: true } };
  });
}

module.exports = { deleteLabOrder };
