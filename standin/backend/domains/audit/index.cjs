'use strict';
// Audit: the supervisor's on-the-spot approval that billing changes consume,
// and corrections of saved records with their history.

const { verifySupervisor, CALLER_ROLES } = require('./supervisor.cjs');
const { correct, history } = require('./corrections.cjs');

module.exports = {
  routes: [
    // Its reply is a supervisor's approval: never kept under a request key.
    { method: 'POST', path: '/api/audit/verify-supervisor', handler: verifySupervisor, keyed: false,
      needs: { roles: CALLER_ROLES } },
    { method: 'GET', path: '/api/record-corrections', handler: history, needs: { feature: ['visits', 'lab-queue', 'pharmacy', 'billing', 'finance'], right: 'view' }, ids: { recordId: { by: 'recordType', of: { visit: 'visits', triage: 'triage-notes', lab_result: 'lab-orders', prescription: 'prescription-items' } } } },
    { method: 'POST', path: '/api/record-corrections', handler: correct, needs: { feature: ['visits', 'lab-queue', 'pharmacy', 'billing', 'finance'], right: 'edit' }, ids: { recordId: { by: 'recordType', of: { visit: 'visits', triage: 'triage-notes', lab_result: 'lab-orders', prescription: 'prescription-items' } } } },
  ],
};
