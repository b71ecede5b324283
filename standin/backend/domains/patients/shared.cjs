'use strict';
// SQL helpers over the record store for the patient register's reads: lists
// filtered and counted in SQL, never by reading a whole collection.

// Records of `collection` (any parent) whose top-level `field` equals `value`.
function byField(store, collection, field, value, { order = 'seq' } = {}) {
  return store.db.prepare(
    `SELECT data FROM records WHERE collection = ? AND data ->> ? = ? ORDER BY ${order}`,
  ).all(collection, `$."${field}"`, String(value)).map((row) => JSON.parse(row.data));
}

function first(store, collection, id) {
  const row = store.db.prepare('SELECT data FROM records WHERE collection = ? AND id = ? LIMIT 1').get(collection, id);
  return row ? JSON.parse(row.data) : null;
}

function money(value) {
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}

// Rounded to the cent, so sums of decimal amounts stay exact in replies.
function cents(n) {
  return Math.round(n * 100) / 100;
}

module.exports = { byField, first, money, cents };
