'use strict';
// Visits: the queue, the visit record with its triage, notes and diagnoses,
// status steps, deletion, and the front desk's quick text message. The
// dashboard counts the visits too. The disease catalogue the diagnoses are
// chosen from is a seeded list of the generic store.

const v = require('./records.cjs');

module.exports = {
  routes: [
    { method: 'GET', path: '/api/visits', handler: v.listVisits },
    { method: 'POST', path: '/api/visits', handler: v.createVisit },
    { method: 'GET', path: '/api/visits/:id', handler: v.readVisit },
    { method: 'DELETE', path: '/api/visits/:id', handler: v.deleteVisit },
    { method: 'PATCH', path: '/api/visits/:id/status', handler: v.setStatus },
    { method: 'PATCH', path: '/api/visits/:id/billing', handler: v.correctBilling },
    { method: 'POST', path: '/api/visits/:visitId/triage', handler: v.createTriage },
    { method: 'PATCH', path: '/api/triage-notes/:id', handler: v.updateTriage },
    { method: 'POST', path: '/api/visits/:visitId/doctor-note', handler: v.createNote },
    { method: 'PATCH', path: '/api/doctor-notes/:id', handler: v.updateNote },
    { method: 'POST', path: '/api/visits/:visitId/diagnoses', handler: v.addDiagnosis },
    { method: 'DELETE', path: '/api/diagnoses/:id', handler: v.removeDiagnosis },
    { method: 'GET', path: '/api/patients/:patientId/visits', handler: v.patientVisits },
    { method: 'POST', path: '/api/sms/quick-send', handler: v.quickSms },
  ],
  collections: ['disease-catalog'],
};
