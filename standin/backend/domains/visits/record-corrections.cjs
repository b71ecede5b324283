'use strict';
// Corrections of a visit's own records (the visit, a doctor's note, a triage
// record) asked for by the record-correction dialog: applied inside the
// caller's transaction. A triage record's vital signs live in its
// `vitalsJson`. `visible(record, collection, parentId)`, when given, sees the
// record before any change and may refuse it by throwing. Answers
// {record, before, after}, or null when there is no such record.

const { now } = require('../../store.cjs');

const PLACES = { visit: 'visits', clinical_note: 'visits/doctor-notes', triage: 'visits/triage-notes' };
const VITALS = new Set(['bloodPressure', 'temperature', 'pulse', 'respiratoryRate', 'spO2', 'weight', 'height', 'muac',
  'headCircumference']);

function correctVisitRecord(store, type, id, fields, visible = null) {
  const collection = PLACES[type];
  if (!collection) return null;
  const row = store.db.prepare('SELECT parent_id, data FROM records WHERE collection = ? AND id = ? LIMIT 1').get(collection, String(id));
  if (!row) return null;
  const record = JSON.parse(row.data);
  visible?.(record, collection, row.parent_id);
  const before = {};
  const after = {};
  const updated = { ...record, updatedAt: now() };
  const vitals = type === 'triage' && updated.vitalsJson && typeof updated.vitalsJson === 'object' ? { ...updated.vitalsJson } : {};
  for (const [key, value] of Object.entries(fields)) {
    const holder = type === 'triage' && VITALS.has(key) ? vitals : updated;
    before[key] = holder[key] ?? null;
    holder[key] = value;
    after[key] = value;
  }
  if (type === 'triage') updated.vitalsJson = vitals;
  store.update(collection, row.parent_id, updated);
  return { record: updated, before, after };
}

module.exports = { correctVisitRecord };
