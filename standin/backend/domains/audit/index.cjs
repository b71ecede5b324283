'use strict';
// Audit: the supervisor's on-the-spot approval that billing changes consume.

const { verifySupervisor } = require('./supervisor.cjs');

module.exports = {
  routes: [
    { method: 'POST', path: '/api/audit/verify-supervisor', handler: verifySupervisor },
  ],
};
