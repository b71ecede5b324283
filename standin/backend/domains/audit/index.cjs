'use strict';
// Audit: the audit trail and a staff member's history, the supervisor's on-the-spot approval that
// billing changes consume, corrections of saved records with their history, the review of records
// the online service held back, and the incidents register.

const { ADMIN_ROLES } = require('../../permissions.cjs');
const { verifySupervisor, CALLER_ROLES } = require('./supervisor.cjs');
const { correct, history } = require('./corrections.cjs');
const trail = require('./trail.cjs');
const review = require('./review.cjs');
const incidents = require('./incidents.cjs');

const MANAGERS = { roles: [...ADMIN_ROLES] };
// The online session also opens the network practitioner's own online page.
const ONLINE = { roles: [...ADMIN_ROLES, 'NETWORK_PRACTITIONER'] };

module.exports = {
  routes: [
    // Its reply is a supervisor's approval: never kept under a request key. It writes its own
    // trail entry (SUPERVISOR_VERIFIED), without the password.
    { method: 'POST', path: '/api/audit/verify-supervisor', fields: { supervisorEmail: 'text', password: 'text', code: 'text', action: ['VOID_LINE', 'REDUCE_LINE', 'REFUND'], subjectId: 'id', amount: 'amount' }, handler: verifySupervisor, keyed: false, trail: false,
      needs: { roles: CALLER_ROLES } },
    { method: 'GET', path: '/api/record-corrections', ids: { recordId: { by: 'recordType', of: { visit: 'visits', triage: 'triage-notes', lab_result: 'lab-orders', prescription: 'prescription-items' } } }, handler: history, needs: { feature: ['visits', 'lab-queue', 'pharmacy', 'billing', 'finance'], right: 'view' } },
    { method: 'POST', path: '/api/record-corrections', fields: { recordType: 'text', reason: 'note', fields: 'record', recordId: 'id', visitId: 'id', patientId: 'id' }, ids: { recordId: { by: 'recordType', of: { visit: 'visits', triage: 'triage-notes', lab_result: 'lab-orders', prescription: 'prescription-items' } } }, handler: correct, needs: { feature: ['visits', 'lab-queue', 'pharmacy', 'billing', 'finance'], right: 'edit' } },
    { method: 'GET', path: '/api/audit-logs', handler: trail.list, needs: MANAGERS },
    { method: 'GET', path: '/api/audit-logs/export', handler: trail.exportCsv, needs: MANAGERS },
    { method: 'GET', path: '/api/audit/staff-report', handler: trail.staffReport, needs: MANAGERS },
    { method: 'GET', path: '/api/desktop/review/state', handler: review.state, needs: ONLINE },
    // The password and code go no further than their check: no request key, no trail entry.
    { method: 'POST', path: '/api/desktop/review/unlock', fields: { password: { kind: 'text', max: 500 }, mfaTicket: 'text', mfaCode: 'text' }, handler: review.unlock, keyed: false, trail: false, needs: ONLINE },
    { method: 'POST', path: '/api/desktop/review/lock', fields: {}, handler: review.lock, trail: false, needs: ONLINE },
    { method: 'GET', path: '/api/desktop/review/records', handler: review.list, needs: MANAGERS },
    { method: 'GET', path: '/api/desktop/review/records/:id', handler: review.detail, needs: MANAGERS },
    { method: 'POST', path: '/api/desktop/review/records/:id/:action', fields: { expectedVersion: 'whole', reason: { kind: 'note', max: 500 } }, handler: review.decide, needs: MANAGERS },
    { method: 'GET', path: '/api/incidents', handler: incidents.list, needs: { feature: 'incidents' } },
    { method: 'POST', path: '/api/incidents', fields: { siteId: 'id', category: incidents.CATEGORIES, severity: incidents.SEVERITIES, description: { kind: 'note', max: 4000 } }, handler: incidents.report, needs: { feature: 'incidents' } },
    { method: 'PATCH', path: '/api/incidents/:id', fields: { status: incidents.STATUSES }, handler: incidents.move, needs: { feature: 'incidents' } },
  ],
};
