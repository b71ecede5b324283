'use strict';
// Return requests raised from the dispensing history, and adverse drug
// reaction reports (which the patient register reads by ?patient_id=).

const { HttpError, readJsonObject } = require('../../http.cjs');
const { insert, save, now, siteOf, number, upper, patientOf } = require('./records.cjs');
const { COLLECTION: RX, status } = require('./prescription-items.cjs');
const { inScope, siteOf: siteOfRecord } = require('../../site-access.cjs');
const fields = require('../../fields.cjs');
const { patientById } = require('../patients/api.cjs');

// POST /api/pharmacy/returns {prescriptionItemId, patientId, itemId, quantityReturned, reason}
async function requestReturn(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const item = body.prescriptionItemId ? store.get(RX, '', String(body.prescriptionItemId)) : null;
  if (!item) throw new HttpError(400, 'VALIDATION', 'prescriptionItemId names no prescription.', { field: 'prescriptionItemId' });
  if (status(item) !== 'DISPENSED') throw new HttpError(409, 'CONFLICT', 'Only a dispensed prescription can be returned.');
  const qty = number(body.quantityReturned);
  if (qty === null || !Number.isInteger(qty) || qty <= 0) {
    throw new HttpError(400, 'VALIDATION', 'quantityReturned must be a whole number above 0.', { field: 'quantityReturned' });
  }
  const reason = fields.text(body, 'reason', 'The reason', { required: true, multiline: true, max: 2000 });
  const record = insert(store, 'pharmacy-returns', '', {
    prescriptionItemId: item.id, patientId: body.patientId ?? item.patientId ?? null, itemId: body.itemId ?? item.itemId ?? null,
    drugName: item.drugName ?? null, quantityReturned: qty, reason, status: 'PENDING',
    siteId: siteOf(item) ?? ctx.session.claims.siteId, requestedByName: ctx.session.user.fullName,
  });
  return { status: 201, body: record };
}

const DECISIONS = new Set(['ACCEPTED', 'REJECTED']);

// GET /api/pharmacy/returns?status=
function listReturns(ctx) {
  const wanted = upper(ctx.url.searchParams.get('status') ?? '');
  const { store } = ctx.app;
  const rows = store.listAll('pharmacy-returns').filter((r) => (!wanted || upper(r.status) === wanted)
    && inScope(ctx.sites, siteOfRecord(store, r, 'pharmacy-returns'))).reverse()
    .map((r) => {
      const p = patientOf(store, r.patientId);
      return { ...r, patientName: p ? `${p.firstName} ${p.lastName}`.trim() : null };
    });
  return { status: 200, body: { data: rows } };
}

// PATCH /api/pharmacy/returns/:id {status, processedNotes?}: a pending return
// accepted (the quantity goes back into the site's stock and the item reads
// RETURNED) or rejected. A return is decided once.
async function decide(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const request = store.get('pharmacy-returns', '', String(ctx.params.id));
  if (!request) throw new HttpError(404, 'NOT_FOUND', 'Not found.');
  const status = upper(body.status);
  if (!DECISIONS.has(status)) throw new HttpError(400, 'VALIDATION', 'status must be ACCEPTED or REJECTED.', { field: 'status' });
  if (upper(request.status) !== 'PENDING') throw new HttpError(409, 'CONFLICT', 'This return has already been decided.');
  if (status === 'ACCEPTED') {
    const site = siteOf(request) ?? ctx.session.claims.siteId;
    const batches = store.listAll('inventory').filter((b) => String(b.itemId) === String(request.itemId) && siteOf(b) === site)
      .sort((a, b) => String(b.expiryDate ?? '').localeCompare(String(a.expiryDate ?? '')));
    if (request.itemId && batches.length) {
      const batch = batches[0];
      save(store, 'inventory', '', { ...batch, qtyOnHand: (number(batch.qtyOnHand) ?? 0) + request.quantityReturned });
    } else if (request.itemId) {
      insert(store, 'inventory', '', { itemId: request.itemId, siteId: site, batchNo: 'RETURNED', qtyOnHand: request.quantityReturned });
    }
    const item = store.get(RX, '', String(request.prescriptionItemId));
    if (item) save(store, RX, '', { ...item, status: 'RETURNED', cancellationReason: request.reason });
  }
  const decided = save(store, 'pharmacy-returns', '', {
    ...request, status, processedNotes: fields.text(body, 'processedNotes', 'The notes', { multiline: true, max: 2000 }),
    processedAt: now(), processedByName: ctx.session.user.fullName,
  });
  return { status: 200, body: decided };
}

const SEVERITIES = new Set(['MILD', 'MODERATE', 'SEVERE', 'LIFE_THREATENING']);

// POST /api/adverse-drug-reactions {prescriptionItemId, patientId, drugName,
// reactionDescription, severity, actionTaken, flagOnPatient}: stored in the
// keys the patient profile reads (`flaggedOnPatient`, `reporterName`).
async function reportReaction(ctx) {
  const body = await readJsonObject(ctx.req);
  const description = fields.text(body, 'reactionDescription', 'The description of the reaction', { required: true, multiline: true, max: 4000 });
  const severity = fields.oneOf(body, 'severity', 'The severity', [...SEVERITIES], { upper: true });
  const { store } = ctx.app;
  const patientId = fields.id(body, 'patientId', 'The patient', { required: false });
  if (patientId && !patientById(store, patientId)) throw new HttpError(400, 'BAD_FIELD', 'The patient is not on record.', { field: 'patientId' });
  const prescriptionItemId = fields.id(body, 'prescriptionItemId', 'The prescription', { required: false });
  if (prescriptionItemId && !store.get(RX, '', prescriptionItemId)) {
    throw new HttpError(400, 'BAD_FIELD', 'The prescription is not on record.', { field: 'prescriptionItemId' });
  }
  // The pharmacy's form sends `flagOnPatient`; the record keeps the profile's `flaggedOnPatient`.
  const flag = 'flagOnPatient' in body ? fields.flag(body, 'flagOnPatient', 'Flag on patient')
    : fields.flag(body, 'flaggedOnPatient', 'Flag on patient');
  const record = insert(store, 'adverse-drug-reactions', '', {
    prescriptionItemId, patientId, drugName: fields.text(body, 'drugName', 'The drug name', { max: 200 }),
    reactionDescription: description, severity, actionTaken: fields.text(body, 'actionTaken', 'The action taken', { multiline: true, max: 4000 }),
    flaggedOnPatient: flag, reporterName: ctx.session.user.fullName ?? null,
  });
  return { status: 201, body: record };
}

// GET /api/adverse-drug-reactions?patient_id=
function listReactions(ctx) {
  const patient = ctx.url.searchParams.get('patient_id');
  const { store } = ctx.app;
  const rows = store.listAll('adverse-drug-reactions').filter((r) => (!patient || String(r.patientId) === patient)
    && inScope(ctx.sites, siteOfRecord(store, r, 'adverse-drug-reactions')));
  return { status: 200, body: { data: rows.reverse() } };
}

module.exports = {
  routes: [
    { method: 'GET', path: '/api/pharmacy/returns', handler: listReturns, needs: { feature: 'pharmacy' } },
    { method: 'POST', path: '/api/pharmacy/returns', fields: { prescriptionItemId: 'id', quantityReturned: 'whole', reason: { kind: 'note', max: 2000 }, patientId: 'id', itemId: 'id' }, ids: { prescriptionItemId: 'prescription-items', patientId: 'patients' }, handler: requestReturn, needs: { feature: 'pharmacy' } },
    { method: 'PATCH', path: '/api/pharmacy/returns/:id', fields: { status: 'text', processedNotes: { kind: 'note', max: 2000 } }, handler: decide, needs: { feature: 'pharmacy' } },
    { method: 'POST', path: '/api/adverse-drug-reactions', fields: { reactionDescription: { kind: 'note', max: 4000 }, severity: 'text', patientId: 'id', prescriptionItemId: 'id', flagOnPatient: 'flag', drugName: { kind: 'text', max: 200 }, actionTaken: { kind: 'note', max: 4000 } }, ids: { patientId: 'patients', prescriptionItemId: 'prescription-items' }, handler: reportReaction, needs: { feature: ['pharmacy', 'visits', 'inpatient'] } },
    { method: 'GET', path: '/api/adverse-drug-reactions', handler: listReactions, needs: { feature: ['pharmacy', 'patients', 'visits'] } },
  ],
};
