'use strict';
// The patient register: the patients (the kit's patient picker searches them
// with GET /api/patients?search=<text>&limit=8), one patient's history as the
// profile reads it, HIV care, and the administrators' counts.

const { collectionRoutes } = require('../../record-store.cjs');
const { searchPatients, registerPatient, updatePatient, replacePatient, countsBySite, registrationTrends } = require('./register.cjs');
const history = require('./history.cjs');
const { hivRoutes } = require('./hiv.cjs');
const consent = require('./reminder-consent.cjs');
const { HttpError } = require('../../http.cjs');
const { visitIdsOfPatient } = require('../visits/api.cjs');
const { admissionsOfPatient } = require('../inpatient/api.cjs');

// The store's single-record routes stay; the list, the creation and the change
// are the register's own (a search with a total, a patient number on creation,
// checked fields on every write).
// What the registration form and the other screens write on a patient (register.cjs checks them
// again: names of at most 100 characters, days that exist, several lines where a note is kept).
const PATIENT_FIELDS = {
  id: 'id', siteId: 'id', patientCode: 'text', firstName: { kind: 'text', max: 100 }, lastName: { kind: 'text', max: 100 },
  otherName: { kind: 'text', max: 100 }, middleName: { kind: 'text', max: 100 }, name: 'text',
  dob: 'date', dateOfBirth: 'date', sex: 'text', phone: 'text', email: 'text', bloodGroup: 'text',
  allergies: { kind: 'note', max: 4000 }, maritalStatus: 'text', occupation: 'text', birthPlace: 'text', country: 'text',
  address: { kind: 'note', max: 4000 }, notes: { kind: 'note', max: 4000 }, medicalHistory: { kind: 'note', max: 4000 },
  insuranceName: 'text', insuranceCardNo: 'text', insuranceMainMember: 'text', defaultBillMode: 'text',
  defaultBillNo: 'text', toBillCustomer: 'text', nextOfKinName: 'text', nextOfKinPhone: 'text', nationalId: 'text',
};

const recordRoutes = collectionRoutes('patients', { view: { feature: ['patients', 'visits', 'timeline'] }, write: { feature: 'patients' } }, { fields: {} })
  .filter((r) => r.path !== '/api/patients' && !(['PATCH', 'PUT'].includes(r.method) && r.path === '/api/patients/:id'))
  .map((r) => (r.method === 'DELETE' ? { ...r, handler: unlessOnRecord(r.handler) } : r));

// A patient with visits or admissions stays: their invoices, orders and stays name them, and would
// name no one once the patient was gone.
function unlessOnRecord(remove) {
  return (ctx) => {
    const { store } = ctx.app;
    const id = ctx.params.id;
    if (store.get('patients', '', id) && (visitIdsOfPatient(store, id).length > 0 || admissionsOfPatient(store, id).length > 0)) {
      throw new HttpError(409, 'PATIENT_ON_RECORD', 'This patient has visits on record and cannot be deleted.');
    }
    return remove(ctx);
  };
}

module.exports = {
  routes: [
    { method: 'GET', path: '/api/patients', handler: searchPatients, needs: { feature: ['patients', 'visits', 'timeline', 'appointments', 'queue', 'check-in', 'referrals', 'visitors', 'self-request'] } },
    // The short search of the mortuary's patient link: the same search, `limit` matches.
    { method: 'GET', path: '/api/patients/search', handler: searchPatients, needs: { feature: ['patients', 'visits', 'timeline', 'appointments', 'queue', 'check-in', 'referrals', 'visitors', 'self-request'] } },
    { method: 'POST', path: '/api/patients', fields: PATIENT_FIELDS, handler: registerPatient, needs: { feature: 'patients' } },
    ...recordRoutes,
    { method: 'PATCH', path: '/api/patients/:id', fields: PATIENT_FIELDS, handler: updatePatient, needs: { feature: 'patients' } },
    { method: 'PUT', path: '/api/patients/:id', fields: PATIENT_FIELDS, handler: replacePatient, needs: { feature: 'patients' } },
    { method: 'GET', path: '/api/patients/:patientId/active-admission', handler: history.activeAdmission, needs: { feature: ['patients', 'visits', 'inpatient'] } },
    { method: 'GET', path: '/api/patients/:patientId/live-coverage', handler: history.liveCoverage, needs: { feature: ['patients', 'visits'] } },
    { method: 'GET', path: '/api/patients/:patientId/insurance-summary', handler: history.insuranceSummary, needs: { feature: ['patients', 'visits', 'billing', 'finance'] } },
    { method: 'GET', path: '/api/patients/:patientId/admissions', handler: history.admissions, needs: { feature: ['patients', 'visits', 'inpatient'] } },
    { method: 'GET', path: '/api/patients/:patientId/email-logs', handler: history.emailLogs, needs: { feature: ['patients', 'visits'] } },
    { method: 'GET', path: '/api/patients/:patientId/invoices', handler: history.invoices, needs: { feature: ['patients', 'visits', 'billing', 'finance'] } },
    { method: 'GET', path: '/api/patients/:patientId/lab-orders', handler: history.labOrders, needs: { feature: ['patients', 'visits', 'lab-queue'] } },
    ...hivRoutes,
    { method: 'GET', path: '/api/patients/:patientId/reminder-consent', handler: consent.getConsent, needs: { feature: ['patients', 'visits'] } },
    { method: 'POST', path: '/api/patients/:patientId/reminder-consent', fields: { channel: 'text', granted: 'flag' }, handler: consent.setConsent, needs: { feature: ['patients', 'visits'], right: 'edit' } },
    { method: 'GET', path: '/api/admin/patient-counts-by-site', handler: countsBySite, needs: { feature: 'patients' } },
    { method: 'GET', path: '/api/admin/patient-registration-trends', handler: registrationTrends, needs: { feature: 'patients' } },
  ],
};
