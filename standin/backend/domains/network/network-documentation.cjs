'use strict';
// Documentation the healthcare network expects for a visit that came
// through it (origin VELTORA_NETWORK): one obligation per service given, in
// the order they were raised, and the exception requests staff send to the
// network's reviewers when the documentation cannot be completed now.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { now } = require('../../store.cjs');

const OBLIGATIONS = 'network-obligations';
const REASONS = new Set(['EMERGENCY', 'SYSTEM_OUTAGE', 'RESULTS_PENDING', 'TRANSFER_OR_REFERRAL', 'OTHER']);
const OPEN = new Set(['AWAITING', 'IN_PROGRESS', 'OVERDUE']);

function forVisit(ctx) {
  const store = ctx.app.store;
  const visit = store.get('visits', '', ctx.params.visitId);
  if (!visit) throw notFound();
  if (visit.origin !== 'VELTORA_NETWORK') return { status: 200, body: { network: false, obligations: [] } };
  const obligations = store.query(OBLIGATIONS, '', { filters: [{ names: ['visitId'], values: [visit.id] }] });
  return { status: 200, body: { network: true, visitId: visit.id, obligations } };
}

async function requestException(ctx) {
  const body = await readJsonObject(ctx.req);
  if (!REASONS.has(body.reasonType)) throw new HttpError(400, 'BAD_REASON', 'Choose one of the exception reasons.', { field: 'reasonType' });
  const explanation = typeof body.explanation === 'string' ? body.explanation.trim() : '';
  if (explanation.length < 10) {
    throw new HttpError(400, 'EXPLANATION_REQUIRED', 'Explain in at least 10 characters why the documentation cannot be completed now.', { field: 'explanation' });
  }
  const store = ctx.app.store;
  return store.transaction(() => {
    const obligation = store.get(OBLIGATIONS, '', ctx.params.id);
    if (!obligation) throw notFound();
    if (!OPEN.has(obligation.status) || String(obligation.exception?.status ?? '').startsWith('PEND')) {
      throw new HttpError(409, 'NOT_OPEN', 'An exception cannot be requested for this obligation now.');
    }
    const at = now();
    const record = {
      ...obligation,
      status: 'EXCEPTION_REVIEW',
      exception: { status: 'PENDING', reasonType: body.reasonType, explanation: body.explanation, requestedAt: at,
        requestedByName: ctx.session.user?.fullName ?? null },
      updatedAt: at,
    };
    store.update(OBLIGATIONS, '', record);
    return { status: 201, body: record };
  });
}

module.exports = {
  networkDocumentationRoutes: [
    { method: 'GET', path: '/api/network-documentation/visits/:visitId', handler: forVisit, needs: { feature: 'visits' } },
    { method: 'POST', path: '/api/network-documentation/obligations/:id/exceptions', fields: { reasonType: 'note', explanation: 'note' }, handler: requestException, needs: { feature: 'visits' } },
  ],
};
