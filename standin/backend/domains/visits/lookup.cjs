'use strict';
// Small reads and marks of a visit that other areas need (through api.cjs):
// the record itself, the pharmacy's hand-over and urgency marks, and billing's
// step from waiting for the invoice to billed.

const { now } = require('../../store.cjs');

// The visit with this id, or null.
function visitById(store, id) {
  if (id === undefined || id === null || id === '') return null;
  return store.get('visits', '', String(id));
}

// Marks the visit's medicines handed over at `at`; answers the visit, or null when unknown.
function markDispensed(store, visitId, at = now()) {
  const visit = visitById(store, visitId);
  if (!visit) return null;
  return store.update('visits', '', { ...visit, isDispensed: true, dispensedAt: at, updatedAt: now() });
}

// Flips the inpatient's urgent flag for the pharmacy; answers the visit, or null when unknown.
function toggleIpdUrgent(store, visitId) {
  const visit = visitById(store, visitId);
  if (!visit) return null;
  return store.update('visits', '', { ...visit, ipdPharmacyUrgent: !(visit.ipdPharmacyUrgent === true), updatedAt: now() });
}

// Billing has made the invoice of a visit waiting for it: the visit reads BILLED.
// Answers the visit, or null when unknown.
function markBilled(store, visitId) {
  const visit = visitById(store, visitId);
  if (!visit || visit.status !== 'WAITING_BILLING') return visit;
  return store.update('visits', '', { ...visit, status: 'BILLED', updatedAt: now() });
}

// The ids of the patient's visits, at every site.
function visitIdsOfPatient(store, patientId) {
  return store.db.prepare("SELECT id FROM records WHERE collection = 'visits' AND parent_id = '' AND data ->> '$.patientId' = ?")
    .all(String(patientId)).map((row) => row.id);
}

module.exports = { visitById, markDispensed, toggleIpdUrgent, markBilled, visitIdsOfPatient };
