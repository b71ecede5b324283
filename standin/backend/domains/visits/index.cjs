'use strict';
// Visits: the queue, the visit record with its triage, notes and diagnoses,
// status steps, deletion, and the front desk's quick text message. The
// dashboard counts the visits too. The disease catalogue the diagnoses are
// chosen from is a seeded list of the generic store.

const v = require('./records.cjs');
const chartNotes = require('./chart-notes.cjs');
const { ADMIN_ROLES } = require('../../permissions.cjs');

module.exports = {
  routes: [
    { method: 'GET', path: '/api/visits', handler: v.listVisits, needs: { feature: ['visits', 'billing', 'lab-queue'] } },
    { method: 'POST', path: '/api/visits', handler: v.createVisit, needs: { feature: 'visits' }, ids: { patientId: 'patients' } },
    { method: 'GET', path: '/api/visits/:id', handler: v.readVisit, needs: { feature: 'visits' } },
    { method: 'DELETE', path: '/api/visits/:id', handler: v.deleteVisit, needs: { feature: 'visits', roles: ['MEDICAL_DIRECTOR'] } },
    { method: 'PATCH', path: '/api/visits/:id/status', handler: v.setStatus, needs: { feature: 'visits' } },
    { method: 'PATCH', path: '/api/visits/:id/billing', handler: v.correctBilling, needs: { roles: ['INSTITUTIONAL_OWNER', 'ORG_ADMIN', 'SITE_ADMIN', 'PLATFORM_SUPER_ADMIN', 'ACCOUNTANT'] } },
    { method: 'POST', path: '/api/visits/:visitId/triage', handler: v.createTriage, needs: { feature: 'visits' } },
    { method: 'PATCH', path: '/api/triage-notes/:id', handler: v.updateTriage, needs: { feature: 'visits' } },
    { method: 'POST', path: '/api/visits/:visitId/doctor-note', handler: v.createNote, needs: { feature: 'visits' } },
    { method: 'PATCH', path: '/api/doctor-notes/:id', handler: v.updateNote, needs: { feature: 'visits' } },
    { method: 'POST', path: '/api/visits/:visitId/diagnoses', handler: v.addDiagnosis, needs: { feature: 'visits' } },
    { method: 'DELETE', path: '/api/diagnoses/:id', handler: v.removeDiagnosis, needs: { feature: 'visits', right: 'edit' } },
    { method: 'GET', path: '/api/patients/:patientId/visits', handler: v.patientVisits, needs: { feature: ['visits', 'patients', 'timeline'] } },
    { method: 'POST', path: '/api/sms/quick-send', handler: v.quickSms, needs: { feature: ['visits', 'patients'] }, ids: { patientId: 'patients' } },
    ...chartNotes.routes,
  ],
  collections: [
    { name: 'disease-catalog', needs: { view: { feature: ['visits', 'cds'], roles: [...ADMIN_ROLES] }, write: { roles: [...ADMIN_ROLES] } } },
  ],
};
