'use strict';
// Audit: the supervisor's on-the-spot approval that billing changes consume,
// and corrections of saved records with their history.

const { verifySupervisor, CALLER_ROLES } = require('./supervisor.cjs');
const { correct, history } = require('./corrections.cjs');

module.exports = {
  routes: [
    // Its reply is a supervisor's approval: never kept under a request key.
    { method: 'POST', path: '/api/audit/verify-supervisor', fields: { supervisorEmail: 'text', password: 'text', code: 'text', action: ['VOID_LINE', 'REDUCE_LINE', 'REFUND'], subjectId: 'id', amount: 'amount' }, handler: verifySupervisor, keyed: false,
      needs: { roles: CALLER_ROLES } },
    { method: 'GET', path: '/api/record-corrections', ids: { recordId: { by: 'recordType', of: { visit: 'visits', triage: 'triage-notes', lab_result: 'lab-orders', prescription: 'prescription-items' } } }, handler: history, needs: { feature: ['visits', 'lab-queue', 'pharmacy', 'billing', 'finance'], right: 'view' } },
    { method: 'POST', path: '/api/record-corrections', fields: { recordType: 'text', reason: 'note', fields: 'record', recordId: 'id', visitId: 'id', patientId: 'id' }, ids: { recordId: { by: 'recordType', of: { visit: 'visits', triage: 'triage-notes', lab_result: 'lab-orders', prescription: 'prescription-items' } } }, handler: correct, needs: { feature: ['visits', 'lab-queue', 'pharmacy', 'billing', 'finance'], right: 'edit' } },
  ],
};
