'use strict';
// Visits: the queue, the visit record with its triage, notes and diagnoses,
// status steps, deletion, and the front desk's quick text message. The
// dashboard counts the visits too. The disease catalogue the diagnoses are
// chosen from is decision support's (`cds`).

const v = require('./records.cjs');
const chartNotes = require('./chart-notes.cjs');
const { CLINICAL_ROLES, NOTE_WRITER_ROLES } = require('../../permissions.cjs');

// The clinical record of a visit is written by the clinical roles only; a doctor's note not by
// the nurses and midwives, who read it.
const CLINICAL = { feature: 'visits', onlyRoles: CLINICAL_ROLES };
const NOTE_WRITERS = { feature: 'visits', onlyRoles: NOTE_WRITER_ROLES };

module.exports = {
  routes: [
    { method: 'GET', path: '/api/visits', handler: v.listVisits, needs: { feature: ['visits', 'billing', 'lab-queue'] } },
    { method: 'POST', path: '/api/visits', fields: { id: 'id', visitCode: 'text', siteId: 'id', patientId: 'id', patient: 'record', status: 'text', toSeeServiceName: 'text', toSeeServiceFee: 'amount', departmentId: 'id', toSeeDoctorId: 'id', insurerId: 'id', visitType: 'text', category: 'text', referredBy: 'text', visitPriority: 'text', billMode: 'text', billNo: 'text', memberCardNo: 'text', billCustomerName: 'text', mainMemberName: 'text', toSeeDoctorSpecialty: 'text', coPayType: 'text', claimReferenceNo: 'text', insurerName: 'text', notes: 'note', visitDate: 'date', coPayPercent: { kind: 'decimal', min: 0, max: 100 }, coPayValue: 'amount', patientName: 'text', ward: 'text' }, ids: { patientId: 'patients' }, handler: v.createVisit, needs: { feature: 'visits' } },
    { method: 'GET', path: '/api/visits/:id', handler: v.readVisit, needs: { feature: 'visits' } },
    { method: 'DELETE', path: '/api/visits/:id', fields: { reason: { kind: 'note', max: 2000 } }, handler: v.deleteVisit, needs: { feature: 'visits', roles: ['MEDICAL_DIRECTOR'] } },
    { method: 'PATCH', path: '/api/visits/:id/status', fields: { status: 'text' }, handler: v.setStatus, needs: { feature: 'visits' } },
    { method: 'PATCH', path: '/api/visits/:id/billing', fields: { billMode: 'text', correctionReason: { kind: 'note', max: 2000 }, insuranceCoverage: { kind: 'decimal', min: 0, max: 100 }, billNo: 'text', billCustomerName: 'text', mainMemberName: 'text', claimReferenceNo: 'text' }, handler: v.correctBilling, needs: { roles: ['INSTITUTIONAL_OWNER', 'ORG_ADMIN', 'SITE_ADMIN', 'PLATFORM_SUPER_ADMIN', 'ACCOUNTANT'] } },
    { method: 'POST', path: '/api/visits/:visitId/triage', fields: { vitalsJson: 'record', notes: 'note' }, handler: v.createTriage, needs: { feature: 'visits' } },
    { method: 'PATCH', path: '/api/triage-notes/:id', fields: { vitalsJson: 'record', notes: 'note' }, handler: v.updateTriage, needs: { feature: 'visits' } },
    { method: 'POST', path: '/api/visits/:visitId/doctor-note', fields: { clinicalDataJson: 'record', complaints: 'note', assessment: 'note', plan: 'note' }, handler: v.createNote, needs: NOTE_WRITERS },
    { method: 'PATCH', path: '/api/doctor-notes/:id', fields: { clinicalDataJson: 'record', complaints: 'note', assessment: 'note', plan: 'note' }, handler: v.updateNote, needs: NOTE_WRITERS },
    { method: 'POST', path: '/api/visits/:visitId/diagnoses', fields: { description: 'note', icdCode: { kind: 'text', max: 200 }, diseaseCode: { kind: 'text', max: 200 }, category: { kind: 'text', max: 200 }, notes: 'note' }, handler: v.addDiagnosis, needs: CLINICAL },
    { method: 'DELETE', path: '/api/diagnoses/:id', fields: {}, handler: v.removeDiagnosis, needs: { ...CLINICAL, right: 'edit' } },
    { method: 'GET', path: '/api/patients/:patientId/visits', handler: v.patientVisits, needs: { feature: ['visits', 'patients', 'timeline'] } },
    { method: 'POST', path: '/api/sms/quick-send', fields: { phone: { kind: 'text', max: 40 }, message: { kind: 'note', max: 2000 }, patientId: 'id' }, ids: { patientId: 'patients' }, handler: v.quickSms, needs: { feature: ['visits', 'patients'] } },
    ...chartNotes.routes,
  ],
};
