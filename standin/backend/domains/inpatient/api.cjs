'use strict';
// What other areas may ask of inpatient care. It owns admissions, wards and beds.

// The patient's admissions, newest admission first.
function admissionsOfPatient(store, patientId) {
  return store.db.prepare(
    `SELECT data FROM records WHERE collection = 'admissions' AND data ->> '$.patientId' = ?
       ORDER BY data ->> '$.admissionDate' DESC, seq DESC`,
  ).all(String(patientId)).map((row) => JSON.parse(row.data));
}

const { atSites, rowsBetween } = require('../../period-rows.cjs');

// ---- For the reports ---------------------------------------------------------------------------------

// Every admission at `siteIds` (null: every site), in the order made.
function admissionsAt(store, siteIds) {
  return store.query('admissions', '', { sites: siteIds }).filter((a) => atSites(siteIds, a.siteId));
}

// The wards at `siteIds` with their beds: [{ward, beds}].
function wardsAt(store, siteIds) {
  const beds = store.query('beds', '', { sites: siteIds }).filter((b) => atSites(siteIds, b.siteId));
  return store.query('wards', '', { sites: siteIds }).filter((w) => atSites(siteIds, w.siteId))
    .map((ward) => ({ ward, beds: beds.filter((b) => b.wardId === ward.id) }));
}

// The records of an admission's chart (`kind`: doses by their scheduled time, nursing notes and
// care plans by when they were written) in [lo, hi) on admissions at `siteIds`, oldest first,
// each {record, admission}.
const CHART = {
  doses: ['admissions/medication-administrations', 'scheduledTime'],
  notes: ['admissions/nursing-notes', 'createdAt'],
  plans: ['admissions/care-plans', 'createdAt'],
};
function chartRecordsBetween(store, kind, lo, hi, siteIds) {
  const [collection, field] = CHART[kind];
  const admissions = new Map();
  const admissionOf = (id) => {
    if (!admissions.has(id)) admissions.set(id, store.get('admissions', '', String(id ?? '')));
    return admissions.get(id);
  };
  return rowsBetween(store, collection, lo, hi, { anyParent: true, field })
    .map((record) => ({ record, admission: admissionOf(record.admissionId) }))
    .filter(({ record, admission }) => atSites(siteIds, record.siteId ?? admission?.siteId));
}

module.exports = { admissionsOfPatient, admissionsAt, wardsAt, chartRecordsBetween };

// A page of admissions for the data browser (`options` as the store's `page`; {rows, total}
// counted and cut in SQL).
module.exports.admissionPage = (store, options) => store.page('admissions', '', options);

// The network cancelled a referral: the bed still held for it, if any, is released with `reason`
// and given back. Answers the released hold, or null when none was held.
module.exports.releaseHoldOfReferral = (store, referralId, reason, at) => require('./holds.cjs').releaseForReferral(store, referralId, reason, at);
