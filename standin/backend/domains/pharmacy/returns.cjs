'use strict';
// Return requests raised from the dispensing history, and adverse drug
// reaction reports (which the patient register reads by ?patient_id=).

const { HttpError, readJsonObject } = require('../../http.cjs');
const { requireRight } = require('../../rights.cjs');
const { insert, siteOf, number, upper } = require('./records.cjs');
const { COLLECTION: RX, status } = require('./prescription-items.cjs');

// POST /api/pharmacy/returns {prescriptionItemId, patientId, itemId, quantityReturned, reason}
async function requestReturn(ctx) {
  requireRight(ctx, 'pharmacy', 'POST');
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const item = body.prescriptionItemId ? store.get(RX, '', String(body.prescriptionItemId)) : null;
  if (!item) throw new HttpError(400, 'VALIDATION', 'prescriptionItemId names no prescription.', { field: 'prescriptionItemId' });
  if (status(item) !== 'DISPENSED') throw new HttpError(409, 'CONFLICT', 'Only a dispensed prescription can be returned.');
  const qty = number(body.quantityReturned);
  if (qty === null || !Number.isInteger(qty) || qty <= 0) {
    throw new HttpError(400, 'VALIDATION', 'quantityReturned must be a whole number above 0.', { field: 'quantityReturned' });
  }
  const reason = typeof body.reason === 'string' ? body.reason.trim() : '';
  if (!reason) throw new HttpError(400, 'VALIDATION', 'A reason is required.', { field: 'reason' });
  const record = insert(store, 'pharmacy-returns', '', {
    prescriptionItemId: item.id, patientId: body.patientId ?? item.patientId ?? null, itemId: body.itemId ?? item.itemId ?? null,
    drugName: item.drugName ?? null, quantityReturned: qty, reason, status: 'PENDING',
    siteId: siteOf(item) ?? ctx.session.claims.siteId, requestedByName: ctx.session.user.fullName,
  });
  return { status: 201, body: record };
}

const SEVERITIES = new Set(['MILD', 'MODERATE', 'SEVERE', 'LIFE_THREATENING']);

// POST /api/adverse-drug-reactions
async function reportReaction(ctx) {
  requireRight(ctx, ['pharmacy', 'visits', 'inpatient'], 'POST');
  const body = await readJsonObject(ctx.req);
  const description = typeof body.reactionDescription === 'string' ? body.reactionDescription.trim() : '';
  if (!description) throw new HttpError(400, 'VALIDATION', 'Describe the reaction.', { field: 'reactionDescription' });
  if (!SEVERITIES.has(upper(body.severity))) throw new HttpError(400, 'VALIDATION', 'Unknown severity.', { field: 'severity' });
  const record = insert(ctx.app.store, 'adverse-drug-reactions', '', {
    prescriptionItemId: body.prescriptionItemId ?? null, patientId: body.patientId ?? null, drugName: body.drugName ?? null,
    reactionDescription: description, severity: upper(body.severity), actionTaken: body.actionTaken ?? null,
    flagOnPatient: body.flagOnPatient === true, reportedByName: ctx.session.user.fullName,
  });
  return { status: 201, body: record };
}

// GET /api/adverse-drug-reactions?patient_id=
function listReactions(ctx) {
  requireRight(ctx, ['pharmacy', 'patients', 'visits'], 'GET');
  const patient = ctx.url.searchParams.get('patient_id');
  const rows = ctx.app.store.listAll('adverse-drug-reactions').filter((r) => !patient || String(r.patientId) === patient);
  return { status: 200, body: { data: rows.reverse() } };
}

module.exports = {
  routes: [
    { method: 'POST', path: '/api/pharmacy/returns', handler: requestReturn },
    { method: 'POST', path: '/api/adverse-drug-reactions', handler: reportReaction },
    { method: 'GET', path: '/api/adverse-drug-reactions', handler: listReactions },
  ],
};
