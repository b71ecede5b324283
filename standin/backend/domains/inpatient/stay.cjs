'use strict';
// The days of a stay and the parts a transfer splits it into: each part is billed at its own
// ward's rate under its own ward's name.

const billing = require('../billing/api.cjs');

// Exact hundredths of an amount (a number or a decimal text); null when it is none.
const cents = (value) => {
  const c = billing.cents(value);
  return c === null ? null : Number(c);
};

const DAY_MS = 86_400_000;

// Whole days of the stay, counting the first: to the discharge, or to now while admitted.
function stayDays(a, at = Date.now()) {
  const start = Date.parse(a.admissionDate);
  const end = a.dischargeDate ? Date.parse(a.dischargeDate) : at;
  return Math.max(1, Math.floor(((Number.isNaN(end) ? at : end) - (Number.isNaN(start) ? at : start)) / DAY_MS) + 1);
}

// The parts of the stay, in order: [{wardId, wardName, rateCents, days}]. Day k of the stay
// (starting k whole days after the admission) belongs to the ward the patient lay in when it
// began, so the parts' days add up to the stay's.
function staySegments(a, at = Date.now()) {
  const moves = Array.isArray(a.transfers) ? a.transfers : [];
  const last = moves.length - 1;
  const parts = [{
    wardId: moves.length ? moves[0].fromWardId ?? null : a.wardId ?? null,
    wardName: moves.length ? moves[0].fromWardName ?? null : a.wardName ?? null,
    rate: moves.length && 'fromRate' in moves[0] ? moves[0].fromRate : a.dailyRate,
  }];
  moves.forEach((m, i) => parts.push({
    wardId: m.toWardId ?? null,
    wardName: m.toWardName ?? (i === last ? a.wardName ?? null : null),
    rate: 'toRate' in m ? m.toRate : a.dailyRate,
  }));
  const starts = moves.map((m) => Date.parse(m.at));
  const begin = Date.parse(a.admissionDate);
  const days = stayDays(a, at);
  const counts = parts.map(() => 0);
  for (let k = 0; k < days; k += 1) {
    const dayStart = (Number.isNaN(begin) ? at : begin) + k * DAY_MS;
    counts[starts.filter((s) => s <= dayStart).length] += 1;
  }
  return parts.map((p, k) => ({ wardId: p.wardId, wardName: p.wardName, rateCents: Math.max(0, cents(p.rate ?? 0) ?? 0), days: counts[k] }));
}

module.exports = { stayDays, staySegments, DAY_MS };
