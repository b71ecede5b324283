'use strict';
// Record corrections: a saved record's fields changed with a reason, applied
// to the record itself and kept as history (who, in which role, when, why,
// before and after).

const { HttpError, notFound, readJsonObject, FORBIDDEN } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { holds } = require('../../rights.cjs');
const { inScope, siteOf, requireVisible } = require('../../site-access.cjs');
const { correctLine } = require('../billing/api.cjs');
const { correctPrescription } = require('../pharmacy/api.cjs');
const { correctVisitRecord } = require('../visits/api.cjs');
const { correctLabOrder } = require('../lab/api.cjs');

const TYPES = new Set(['visit', 'clinical_note', 'triage', 'lab_result', 'prescription', 'billing']);
// Who may correct each type: an edit grant on the feature whose screens keep it.
const EDITORS = {
  visit: ['visits'], clinical_note: ['visits'], triage: ['visits'], lab_result: ['lab-queue', 'visits'],
  prescription: ['pharmacy', 'visits'], billing: ['billing', 'finance'],
};
const NEVER = new Set(['id', 'createdAt', 'updatedAt', 'visitId', 'patientId', 'siteId', 'status']);

// POST /api/record-corrections {recordType, recordId, visitId, patientId, fields, reason}
async function correct(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const type = body.recordType;
  const reason = typeof body.reason === 'string' ? body.reason.trim() : '';
  if (!TYPES.has(type)) throw new HttpError(400, 'BAD_RECORD_TYPE', 'Unknown record type.', { field: 'recordType' });
  if (!holds(ctx, EDITORS[type], 'canEdit')) throw FORBIDDEN();
  if (!reason) throw new HttpError(400, 'REASON_REQUIRED', 'A reason is required.', { field: 'reason' });
  const fields = body.fields && typeof body.fields === 'object' && !Array.isArray(body.fields) ? body.fields : null;
  if (!fields || Object.keys(fields).length === 0) throw new HttpError(400, 'NO_CHANGES', 'No fields were changed.', { field: 'fields' });
  for (const key of Object.keys(fields)) {
    if (NEVER.has(key)) throw new HttpError(400, 'BAD_FIELD', `The field ${key} cannot be corrected here.`, { field: key });
  }
  return store.transaction(() => {
    const recordId = String(body.recordId ?? '');
    // Each record's owner applies the change (an invoice's figures follow its lines, a billed
    // prescription's line its quantity) and answers what it was and is. Before changing anything
    // it shows us the record, so one of another site is not found.
    const visible = (record, collection, parentId) => requireVisible(ctx, record, collection, parentId);
    const apply = {
      visit: () => correctVisitRecord(store, 'visit', recordId, fields, visible),
      clinical_note: () => correctVisitRecord(store, 'clinical_note', recordId, fields, visible),
      triage: () => correctVisitRecord(store, 'triage', recordId, fields, visible),
      lab_result: () => correctLabOrder(store, recordId, fields, visible),
      prescription: () => correctPrescription(store, recordId, fields, visible),
      billing: () => correctLine(store, recordId, fields, visible),
    }[type];
    const applied = apply();
    if (!applied) throw notFound();
    const { record: updated, before, after } = applied;
    const at = now();
    const user = ctx.session?.user ?? {};
    const history = store.insert('record-corrections', '', {
      id: newId(), recordType: type, recordId: updated.id, visitId: body.visitId ?? null,
      patientId: body.patientId ?? null, reason, before, after,
      correctedById: user.id ?? null, correctedByName: user.fullName ?? ctx.session?.claims?.name ?? '',
      correctedByRole: user.role ?? ctx.session?.claims?.role ?? '', createdAt: at, updatedAt: at,
    });
    return { status: 201, body: { ok: true, id: history.id, record: updated } };
  });
}

// GET /api/record-corrections?recordType&recordId: the history, oldest first,
// in the snake-case keys the dialog reads.
function history(ctx) {
  const { store } = ctx.app;
  const type = ctx.url.searchParams.get('recordType');
  const id = ctx.url.searchParams.get('recordId');
  const rows = store.listAll('record-corrections')
    .filter((r) => (!type || r.recordType === type) && (!id || r.recordId === id))
    .filter((r) => inScope(ctx.sites, siteOf(store, r, 'record-corrections')))
    .map((r) => ({
      id: r.id, record_type: r.recordType, record_id: r.recordId, corrected_by_role: r.correctedByRole,
      corrected_by_name: r.correctedByName, created_at: r.createdAt, reason: r.reason,
      before_value: JSON.stringify(r.before), after_value: JSON.stringify(r.after),
    }));
  return { status: 200, body: { data: rows } };
}

module.exports = { correct, history };
