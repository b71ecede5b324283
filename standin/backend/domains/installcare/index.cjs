'use strict';
// Installation care: what this installation is and how it stands, its synchronisation with the
// central system, and its outgoing mail server.

const { ADMIN_ROLES, ADMIN_PORTAL_ROLES } = require('../../permissions.cjs');
const { desktopStatus } = require('./desktop-status.cjs');
const sync = require('./sync.cjs');
const smtp = require('./smtp.cjs');

const SHARING = { roles: [...ADMIN_ROLES] };
const MAIL = { roles: [...ADMIN_PORTAL_ROLES] };

module.exports = {
  routes: [
    { method: 'GET', path: '/api/desktop/status', handler: desktopStatus, public: true },
    { method: 'GET', path: '/api/desktop/sync/status', handler: sync.getStatus, needs: 'signed-in' },
    { method: 'GET', path: '/api/desktop/sync/conflicts', handler: sync.listConflicts, needs: 'signed-in' },
    { method: 'GET', path: '/api/desktop/sync/bookings', handler: sync.listBookings, needs: 'signed-in' },
    { method: 'GET', path: '/api/desktop/sync/queue', handler: sync.listQueue, needs: 'signed-in' },
    { method: 'POST', path: '/api/desktop/sync/run', fields: {}, handler: sync.run, needs: 'signed-in' },
    { method: 'POST', path: '/api/desktop/sync/conflicts/:id/resolve', fields: { choice: 'text' }, handler: sync.resolve, needs: 'signed-in' },
    { method: 'POST', path: '/api/desktop/sync/bookings/:cloudAppointmentId/acknowledge', fields: {}, handler: sync.acknowledge, needs: 'signed-in' },
    { method: 'PUT', path: '/api/desktop/sync/settings/:entity', fields: { enabled: 'flag', includeSensitive: 'flag' }, handler: sync.setSharing, needs: SHARING },
    { method: 'GET', path: '/api/desktop/smtp', handler: smtp.getSettings, needs: MAIL },
    { method: 'PUT', path: '/api/desktop/smtp', fields: { host: 'text', port: 'whole', username: 'text', password: 'text', fromEmail: 'text', fromName: 'text' }, handler: smtp.saveSettings, needs: MAIL },
    { method: 'POST', path: '/api/desktop/smtp/test', fields: {}, handler: smtp.testSettings, needs: MAIL },
  ],
};
