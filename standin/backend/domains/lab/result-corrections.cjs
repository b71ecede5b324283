'use strict';
// A correction of a laboratory order's fields asked for by the
// record-correction dialog, inside the caller's transaction. Answers
// {record, before, after}, or null when there is no such order.

const { now } = require('../../store.cjs');

function correctLabOrder(store, id, fields) {
  const row = store.db.prepare("SELECT parent_id, data FROM records WHERE collection = 'visits/lab-orders' AND id = ? LIMIT 1").get(String(id));
  if (!row) return null;
  const updated = { ...JSON.parse(row.data), updatedAt: now() };
  const before = {};
  for (const [key, value] of Object.entries(fields)) {
    before[key] = updated[key] ?? null;
    updated[key] = value;
  }
  store.update('visits/lab-orders', row.parent_id, updated);
  return { record: updated, before, after: { ...fields } };
}

module.exports = { correctLabOrder };
