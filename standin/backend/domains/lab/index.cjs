'use strict';
// Laboratory orders, filed under their visit (the dashboard counts them), the
// laboratory's panel definitions and the service catalogue its result entry
// reads, the queue's own requests, and the imaging requests of the radiology
// inbox, and the critical-result alert rules and alerts.

const { listOrders, setStatus, postResults, visitOrderRoutes } = require('./lab-orders.cjs');
const imaging = require('./imaging.cjs');
const alerts = require('./critical-alerts.cjs');

// The visit workspace's own order actions: deleting an unstarted lab order
// (with its charge), cancelling a study and putting it on the invoice.
const { deleteLabOrder } = require('./orders.cjs');
const rad = require('./radiology.cjs');

module.exports = {
  routes: [
    ...visitOrderRoutes,
    { method: 'GET', path: '/api/lab-orders', handler: listOrders },
    { method: 'PATCH', path: '/api/lab-orders/:id/status', handler: setStatus },
    { method: 'POST', path: '/api/lab-orders/:id/results', handler: postResults },
    { method: 'GET', path: '/api/imaging/inbox', handler: imaging.inbox },
    { method: 'GET', path: '/api/imaging/requests/:id', handler: imaging.one },
    { method: 'PATCH', path: '/api/imaging/requests/:id/schedule', handler: imaging.schedule },
    { method: 'PATCH', path: '/api/imaging/requests/:id/status', handler: imaging.setStatus },
    { method: 'POST', path: '/api/imaging/requests/:id/report', handler: imaging.report },
    { method: 'GET', path: '/api/radiology-orders', handler: imaging.listOrders },
    { method: 'POST', path: '/api/radiology-orders', handler: imaging.placeOrder },
    { method: 'GET', path: '/api/critical-alerts', handler: alerts.listAlerts },
    { method: 'GET', path: '/api/critical-alerts/by-visit/:visitId', handler: alerts.byVisit },
    { method: 'POST', path: '/api/critical-alerts/:id/acknowledge', handler: alerts.acknowledge },
    { method: 'GET', path: '/api/critical-alerts/limits', handler: alerts.listLimits },
    { method: 'POST', path: '/api/critical-alerts/limits', handler: alerts.saveLimit },
    { method: 'POST', path: '/api/critical-alerts/limits/:id/approve', handler: alerts.approveLimit },
    { method: 'DELETE', path: '/api/critical-alerts/limits/:id', handler: alerts.retireLimit },
    { method: 'GET', path: '/api/critical-alerts/settings', handler: alerts.getSettings },
    { method: 'PUT', path: '/api/critical-alerts/settings', handler: alerts.putSettings },
    { method: 'POST', path: '/api/critical-alerts/settings/imaging-approval', handler: alerts.imagingApproval },
    { method: 'DELETE', path: '/api/lab-orders/:id', handler: deleteLabOrder },
    { method: 'DELETE', path: '/api/radiology-orders/:id', handler: rad.cancelOrder },
    { method: 'POST', path: '/api/radiology-orders/:id/add-to-invoice', handler: rad.addToInvoice },
  ],
  collections: ['lab-panels', 'radiology-catalog'],
};
