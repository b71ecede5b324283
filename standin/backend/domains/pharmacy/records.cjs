'use strict';
// Small helpers over the record store shared by the pharmacy's requests.

const crypto = require('node:crypto');
const { patientName } = require('../patients/api.cjs');

const now = () => new Date().toISOString();

function insert(store, collection, parentId, fields) {
  const at = now();
  return store.insert(collection, parentId, { id: crypto.randomUUID(), ...fields, createdAt: at, updatedAt: at });
}

function save(store, collection, parentId, record) {
  return store.update(collection, parentId, { ...record, updatedAt: now() });
}

const siteOf = (r) => r?.siteId ?? r?.site_id ?? null;
const upper = (v) => (typeof v === 'string' ? v.trim().toUpperCase() : '');

function number(v) {
  if (typeof v === 'number' && Number.isFinite(v)) return v;
  if (typeof v === 'string' && v.trim() !== '' && Number.isFinite(Number(v))) return Number(v);
  return null;
}

// The patient as the pharmacy's lists carry it: first and last name, or null.
const patientOf = (store, id) => patientName(store, id);

module.exports = { now, insert, save, siteOf, upper, number, patientOf };
