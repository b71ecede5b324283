'use strict';
// What the reports share: counting into ranked lists, averages, patients' and staff members'
// names, and money in exact hundredths.

const patients = require('../patients/api.cjs');
const staff = require('../staff/api.cjs');
const billing = require('../billing/api.cjs');

const text = (v) => (v === undefined || v === null ? '' : String(v));

// Counts of `list` by `keyOf` (an empty key is left out), as [[key, count]] with the most first
// (ties in the order first met), at most `limit`.
function ranked(list, keyOf, limit = Infinity) {
  const counts = new Map();
  for (const item of list) {
    const key = keyOf(item);
    if (key === undefined || key === null || key === '') continue;
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  return [...counts].sort((a, b) => b[1] - a[1]).slice(0, limit);
}

// The rows of `list` grouped by `keyOf`, in the order first met: [[key, rows]].
function groups(list, keyOf) {
  const out = new Map();
  for (const item of list) {
    const key = keyOf(item);
    if (!out.has(key)) out.set(key, []);
    out.get(key).push(item);
  }
  return [...out];
}

// A number of a record's field (a number or decimal text), else null.
function num(v) {
  if (typeof v === 'number' && Number.isFinite(v)) return v;
  if (typeof v === 'string' && v.trim() !== '' && Number.isFinite(Number(v))) return Number(v);
  return null;
}

const round1 = (x) => Math.round(x * 10) / 10;

// The mean of the numbers among `values` to one decimal; 0 when there are none.
function mean1(values) {
  const xs = values.map(num).filter((x) => x !== null);
  return xs.length ? round1(xs.reduce((s, x) => s + x, 0) / xs.length) : 0;
}

const distinct = (list, keyOf) => new Set(list.map(keyOf).filter((k) => k !== undefined && k !== null && k !== '')).size;

// A patient's name and code, from a record's embedded patient when it has one, else the register.
function patientOf(store, patientId, embedded = null) {
  const p = embedded && (embedded.firstName || embedded.lastName) ? embedded : patients.patientById(store, patientId);
  if (!p) return { name: '', code: '' };
  return { name: [p.firstName, p.lastName].filter(Boolean).join(' '), code: text(p.patientCode) };
}

// The accounts the user may see, by id and by full name, for staff members' names and roles.
function staffIndex(ctx) {
  const list = staff.staffList(ctx);
  return {
    list,
    byId: new Map(list.map((a) => [String(a.id), a])),
    byName: new Map(list.map((a) => [text(a.fullName), a])),
    roleOf(id, name) { return (this.byId.get(text(id)) ?? this.byName.get(text(name)))?.role ?? null; },
    nameOf(id) { return this.byId.get(text(id))?.fullName ?? ''; },
  };
}

// Hundredths of an amount (0 when it is none), and shillings of hundredths.
const cents = (v) => billing.amountCents(v) ?? 0;
const shillings = (c) => Number(billing.shillings(c));

module.exports = { text, ranked, groups, num, round1, mean1, distinct, patientOf, staffIndex, cents, shillings };
