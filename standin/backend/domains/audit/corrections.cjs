'use strict';
// Record corrections: a saved record's fields changed with a reason, applied
// to the record itself and kept as history (who, in which role, when, why,
// before and after).

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { correctLine } = require('../billing/api.cjs');
const { correctPrescription } = require('../pharmacy/api.cjs');

const TYPES = new Set(['visit', 'clinical_note', 'triage', 'lab_result', 'prescription', 'billing']);
const VITALS = new Set(['bloodPressure', 'temperature', 'pulse', 'respiratoryRate', 'spO2', 'weight', 'height', 'muac',
  'headCircumference']);
const NEVER = new Set(['id', 'createdAt', 'updatedAt', 'visitId', 'patientId', 'siteId', 'status']);

function findAnywhere(store, collection, id) {
  return store.listAll(collection).find((r) => r.id === id) ?? null;
}

// Where each record type lives: [collection, parent of the record].
function locate(store, type, id) {
  const place = {
    visit: 'visits', clinical_note: 'visits/doctor-notes', triage: 'visits/triage-notes',
    lab_result: 'visits/lab-orders',
  }[type];
  const record = findAnywhere(store, place, id);
  if (!record) return null;
  const parent = place.includes('/') ? record.visitId : '';
  return { collection: place, parent, record };
}

// POST /api/record-corrections {recordType, recordId, visitId, patientId, fields, reason}
async function correct(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const type = body.recordType;
  const reason = typeof body.reason === 'string' ? body.reason.trim() : '';
  if (!TYPES.has(type)) throw new HttpError(400, 'BAD_RECORD_TYPE', 'Unknown record type.', { field: 'recordType' });
  if (!reason) throw new HttpError(400, 'REASON_REQUIRED', 'A reason is required.', { field: 'reason' });
  const fields = body.fields && typeof body.fields === 'object' && !Array.isArray(body.fields) ? body.fields : null;
  if (!fields || Object.keys(fields).length === 0) throw new HttpError(400, 'NO_CHANGES', 'No fields were changed.', { field: 'fields' });
  for (const key of Object.keys(fields)) {
    if (NEVER.has(key)) throw new HttpError(400, 'BAD_FIELD', `The field ${key} cannot be corrected here.`, { field: key });
  }
  return store.transaction(() => {
    const recordId = String(body.recordId ?? '');
    // An invoice line is billing's and a prescription the pharmacy's: the owner applies the change
    // (an invoice's figures follow its lines) and answers what it was and is.
    const owned = { billing: correctLine, prescription: correctPrescription }[type];
    const applied = owned ? owned(store, recordId, fields) : null;
    const found = applied ? { record: applied.record } : owned ? null : locate(store, type, recordId);
    if (!found) throw notFound();
    const before = applied ? applied.before : {};
    const after = applied ? applied.after : {};
    const updated = applied ? applied.record : { ...found.record, updatedAt: now() };
    if (!applied && type === 'triage') {
      const vitals = { ...(updated.vitalsJson && typeof updated.vitalsJson === 'object' ? updated.vitalsJson : {}) };
      for (const [key, value] of Object.entries(fields)) {
        if (VITALS.has(key)) {
          before[key] = vitals[key] ?? null;
          vitals[key] = value;
        } else {
          before[key] = updated[key] ?? null;
          updated[key] = value;
        }
        after[key] = value;
      }
      updated.vitalsJson = vitals;
    } else if (!applied) {
      for (const [key, value] of Object.entries(fields)) {
        before[key] = updated[key] ?? null;
        updated[key] = value;
        after[key] = value;
      }
    }
    if (!applied) store.update(found.collection, found.parent, updated);
    const at = now();
    const user = ctx.session?.user ?? {};
    const history = store.insert('record-corrections', '', {
      id: newId(), recordType: type, recordId: found.record.id, visitId: body.visitId ?? null,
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
    .map((r) => ({
      id: r.id, record_type: r.recordType, record_id: r.recordId, corrected_by_role: r.correctedByRole,
      corrected_by_name: r.correctedByName, created_at: r.createdAt, reason: r.reason,
      before_value: JSON.stringify(r.before), after_value: JSON.stringify(r.after),
    }));
  return { status: 200, body: { data: rows } };
}

module.exports = { correct, history };
