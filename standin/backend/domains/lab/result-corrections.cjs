'use strict';
// A correction of a laboratory order's fields asked for by the
// record-correction dialog, inside the caller's transaction. `visible`, when
// given, sees the order before any change and may refuse it by throwing.
// Answers {record, before, after}, or null when there is no such order.

const { now } = require('../../store.cjs');

function correctLabOrder(store, id, fields, visible = null) {
  const row = store.db.prepare("SELECT parent_id, data FROM records WHERE collection = 'visits/lab-orders' AND id = ? LIMIT 1").get(String(id));
  if (!row) return null;
  const order = JSON.parse(row.data);
  visible?.(order, 'visits/lab-orders', row.parent_id);
  const updated = { ...order, updatedAt: now() };
  const before = {};
  for (const [key, value] of Object.entries(fields)) {
    before[key] = updated[key] ?? null;
    updated[key] = value;
  }
  store.update('visits/lab-orders', row.parent_id, updated);
  return { record: updated, before, after: { ...fields } };
}

module.exports = { correctLabOrder };
