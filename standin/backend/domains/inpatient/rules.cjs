'use strict';
// The rules wards, beds, holds and admissions obey. Each check reads the records and answers the
// ones that break its sentence, with what is wrong; billing's lines are read, never written.

const billing = require('../billing/api.cjs');

// Exact hundredths of an amount (a number or a decimal text); null when it is none.
const cents = (value) => {
  const c = billing.cents(value);
  return c === null ? null : Number(c);
};
const { staySegments } = require('./stay.cjs');

const admitted = (a) => String(a.status ?? 'ADMITTED').toUpperCase() === 'ADMITTED';
const byId = (rows) => new Map(rows.map((r) => [String(r.id), r]));
const activeHolds = (records) => records.all('bed-holds').filter((h) => h.status === 'ACTIVE');

// The lines of `sourceRef` on invoices that are not void: [{invoice, line}].
function linesOf(records, sourceRef) {
  const out = [];
  for (const invoice of records.all('invoices')) {
    if (invoice.status === 'VOID') continue;
    for (const line of invoice.items ?? []) if (line.sourceRef === sourceRef) out.push({ invoice, line });
  }
  return out;
}

module.exports = [
  {
    name: 'a bed holds at most one admitted patient',
    check(records) {
      const inBed = new Map();
      for (const a of records.all('admissions').filter(admitted)) {
        inBed.set(String(a.bedId), [...(inBed.get(String(a.bedId)) ?? []), a.id]);
      }
      return [...inBed].filter(([, ids]) => ids.length > 1).map(([bed, admissions]) => ({ bed, admissions }));
    },
  },
  {
    name: 'a bed is OCCUPIED exactly when an admitted patient lies in it',
    check(records) {
      const lying = new Map(records.all('admissions').filter(admitted).map((a) => [String(a.bedId), a.id]));
      return records.all('beds')
        .filter((b) => (b.status === 'OCCUPIED') !== lying.has(String(b.id)))
        .map((b) => ({ bed: b.id, bedNumber: b.bedNumber, status: b.status, admission: lying.get(String(b.id)) ?? null }));
    },
  },
  {
    // A bed the set-up dialog marks RESERVED by hand names no hold; a hold's bed names it.
    name: 'a bed is held exactly when one active hold names it, and is RESERVED while held',
    check(records) {
      const holds = activeHolds(records);
      const out = [];
      for (const b of records.all('beds')) {
        const naming = holds.filter((h) => String(h.bedId) === String(b.id)).map((h) => h.id);
        const heldBy = b.holdId ?? null;
        const ok = naming.length === 0 ? heldBy === null
          : naming.length === 1 && heldBy === naming[0] && b.status === 'RESERVED';
        if (!ok) out.push({ bed: b.id, bedNumber: b.bedNumber, status: b.status, holdId: heldBy, activeHolds: naming });
      }
      return out;
    },
  },
  {
    name: 'no active hold names a missing bed',
    check(records) {
      const beds = byId(records.all('beds'));
      return activeHolds(records).filter((h) => !beds.has(String(h.bedId))).map((h) => ({ hold: h.id, bed: h.bedId }));
    },
  },
  {
    name: 'a hold past its expiry reserves nothing',
    check(records) {
      const at = Date.now();
      return activeHolds(records).filter((h) => !(Date.parse(h.expiresAt) > at))
        .map((h) => ({ hold: h.id, bed: h.bedId, expiresAt: h.expiresAt }));
    },
  },
  {
    name: 'a bed, its ward, its holds and the admission in it are at one site',
    check(records) {
      const wards = byId(records.all('wards'));
      const beds = byId(records.all('beds'));
      const out = [];
      for (const b of beds.values()) {
        const w = wards.get(String(b.wardId));
        if (!w || String(w.siteId) !== String(b.siteId)) out.push({ bed: b.id, ward: b.wardId, bedSite: b.siteId, wardSite: w?.siteId ?? null });
      }
      for (const a of records.all('admissions').filter(admitted)) {
        const b = beds.get(String(a.bedId));
        if (!b || String(b.siteId) !== String(a.siteId) || String(b.wardId) !== String(a.wardId)) {
          out.push({ admission: a.id, bed: a.bedId, ward: a.wardId, site: a.siteId, bedWard: b?.wardId ?? null, bedSite: b?.siteId ?? null });
        }
      }
      for (const h of activeHolds(records)) {
        const b = beds.get(String(h.bedId));
        if (b && String(b.siteId) !== String(h.siteId)) out.push({ hold: h.id, bed: b.id, holdSite: h.siteId, bedSite: b.siteId });
      }
      return out;
    },
  },
  {
    name: 'every admission has a visit of its own patient',
    check(records) {
      const visits = byId(records.all('visits'));
      return records.all('admissions').filter((a) => {
        const v = a.visitId ? visits.get(String(a.visitId)) : null;
        return !v || String(v.patientId) !== String(a.patientId);
      }).map((a) => ({ admission: a.id, patient: a.patientId, visit: a.visitId ?? null }));
    },
  },
  {
    // Each part of a stay (between transfers) is billed at its own ward's rate under its name,
    // and its own lines never bill more days than it has.
    name: "an admission's ward-stay lines bill each part of the stay at most its days, at its ward's rate and under its name",
    check(records) {
      const out = [];
      for (const a of records.all('admissions')) {
        const own = linesOf(records, `admission:${a.id}`);
        if (!own.length) continue;
        const parts = staySegments(a);
        const billed = new Map();
        for (const { invoice, line } of own) {
          const k = Number.isInteger(line.staySegment) ? line.staySegment : 0;
          const part = parts[k];
          billed.set(k, (billed.get(k) ?? 0) + (Number(line.quantity) || 0));
          if (!part || cents(line.unitPrice) !== part.rateCents || !String(line.description ?? '').includes(part.wardName ?? 'Ward')) {
            out.push({ admission: a.id, invoice: invoice.id, line: line.id, description: line.description, unitPrice: line.unitPrice,
              part: k, ward: part?.wardName ?? null, rate: part ? part.rateCents / 100 : null });
          }
        }
        for (const [k, days] of billed) {
          if (parts[k] && days > parts[k].days) out.push({ admission: a.id, part: k, billedDays: days, days: parts[k].days });
        }
      }
      return out;
    },
  },
];

// The links of admissions (kept as their own list, after any other rules of this file): an
// admission, a ward and a bed are each of a site; an admission names a registered patient and,
// when it has one, that patient's visit; a bed names a ward that exists.
const { namesASite, namesA, visitOfItsPatient } = require('../../record-links.cjs');

const admissionLinks = [
  namesASite(['admissions', 'wards', 'beds'], { required: true }),
  namesA('admissions', 'patientId', 'patients', { required: true }),
  namesA('admissions', 'visitId', 'visits'),
  visitOfItsPatient('admissions'),
  namesA('beds', 'wardId', 'wards', { required: true }),
];

module.exports = [...(Array.isArray(module.exports) ? module.exports : []), ...admissionLinks];
