'use strict';
// The patient register: the patients (the kit's patient picker searches them
// with GET /api/patients?search=<text>&limit=8), one patient's history as the
// profile reads it, HIV care, and the administrators' counts.

const { collectionRoutes } = require('../../record-store.cjs');
const { searchPatients, registerPatient, updatePatient, replacePatient, countsBySite, registrationTrends } = require('./register.cjs');
const history = require('./history.cjs');
const { hivRoutes } = require('./hiv.cjs');

// The store's single-record routes stay; the list, the creation and the change
// are the register's own (a search with a total, a patient number on creation,
// checked fields on every write).
const recordRoutes = collectionRoutes('patients')
  .filter((r) => r.path !== '/api/patients' && !(['PATCH', 'PUT'].includes(r.method) && r.path === '/api/patients/:id'));

module.exports = {
  routes: [
    { method: 'GET', path: '/api/patients', handler: searchPatients },
    { method: 'POST', path: '/api/patients', handler: registerPatient },
    ...recordRoutes,
    { method: 'PATCH', path: '/api/patients/:id', handler: updatePatient, needs: { feature: 'patients' } },
    { method: 'PUT', path: '/api/patients/:id', handler: replacePatient, needs: { feature: 'patients' } },
    { method: 'GET', path: '/api/patients/:patientId/active-admission', handler: history.activeAdmission },
    { method: 'GET', path: '/api/patients/:patientId/live-coverage', handler: history.liveCoverage },
    { method: 'GET', path: '/api/patients/:patientId/insurance-summary', handler: history.insuranceSummary },
    { method: 'GET', path: '/api/patients/:patientId/admissions', handler: history.admissions },
    { method: 'GET', path: '/api/patients/:patientId/email-logs', handler: history.emailLogs },
    { method: 'GET', path: '/api/patients/:patientId/invoices', handler: history.invoices },
    { method: 'GET', path: '/api/patients/:patientId/lab-orders', handler: history.labOrders },
    ...hivRoutes,
    { method: 'GET', path: '/api/admin/patient-counts-by-site', handler: countsBySite },
    { method: 'GET', path: '/api/admin/patient-registration-trends', handler: registrationTrends },
  ],
};
