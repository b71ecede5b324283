'use strict';
// An imaging request raised with a walk-in request at the front desk: stored
// as the imaging inbox reads its requests, REQUESTED and marked walk-in.

const { newId, now } = require('../../store.cjs');

function addWalkInScan(store, fields) {
  const at = now();
  return store.insert('radiology-orders', '', {
    id: newId(), status: 'REQUESTED', urgency: 'ROUTINE', ...fields, walkIn: true, createdAt: at, updatedAt: at,
  });
}

module.exports = { addWalkInScan };
