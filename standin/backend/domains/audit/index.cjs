'use strict';
// Audit: the supervisor's on-the-spot approval that billing changes consume,
// and corrections of saved records with their history.

const { verifySupervisor } = require('./supervisor.cjs');
const { correct, history } = require('./corrections.cjs');

module.exports = {
  routes: [
    { method: 'POST', path: '/api/audit/verify-supervisor', handler: verifySupervisor, needs: { feature: ['billing', 'finance', 'visits'], right: 'edit' } },
    { method: 'GET', path: '/api/record-corrections', handler: history, needs: { feature: ['visits', 'lab-queue', 'pharmacy', 'billing', 'finance'], right: 'view' } },
    { method: 'POST', path: '/api/record-corrections', handler: correct, needs: { feature: ['visits', 'lab-queue', 'pharmacy', 'billing', 'finance'], right: 'edit' } },
  ],
};
