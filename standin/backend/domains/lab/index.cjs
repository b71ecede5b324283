'use strict';
// Laboratory orders, filed under their visit (the dashboard counts them), the
// laboratory's panel definitions and the service catalogue its result entry
// reads, the queue's own requests, and the imaging requests of the radiology
// inbox, and the critical-result alert rules and alerts.

const lab = require('./lab-orders.cjs');
const imaging = require('./imaging.cjs');
const alerts = require('./critical-alerts.cjs');
// The visit's side of imaging: placing, listing with the report, cancelling, charging.
const rad = require('./radiology.cjs');

const ORDERING = { feature: ['visits', 'lab-queue', 'inpatient'], right: 'create' };
const VISIT_ORDERS = { feature: ['visits', 'lab-queue', 'inpatient'], right: 'view' };
const IMAGING_ORDERS = { feature: ['visits', 'radiology', 'inpatient'], right: 'edit' };

module.exports = {
  routes: [
    { method: 'GET', path: '/api/visits/:visitId/lab-orders', handler: lab.listVisitOrders, needs: VISIT_ORDERS },
    { method: 'POST', path: '/api/visits/:visitId/lab-orders', handler: lab.placeOrder, needs: ORDERING },
    { method: 'GET', path: '/api/lab-orders', handler: lab.listOrders },
    { method: 'PATCH', path: '/api/lab-orders/:id/status', handler: lab.setStatus },
    { method: 'POST', path: '/api/lab-orders/:id/results', handler: lab.postResults, needs: { feature: 'lab-queue', right: 'edit' } },
    { method: 'GET', path: '/api/imaging/inbox', handler: imaging.inbox },
    { method: 'GET', path: '/api/imaging/requests/:id', handler: imaging.one },
    { method: 'PATCH', path: '/api/imaging/requests/:id/schedule', handler: imaging.schedule },
    { method: 'PATCH', path: '/api/imaging/requests/:id/status', handler: imaging.setStatus },
    { method: 'POST', path: '/api/imaging/requests/:id/report', handler: imaging.report },
    { method: 'GET', path: '/api/radiology-orders', handler: rad.listOrders, needs: { feature: ['visits', 'radiology', 'inpatient'], right: 'view' } },
    { method: 'POST', path: '/api/radiology-orders', handler: rad.placeOrder, needs: IMAGING_ORDERS },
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
    { method: 'DELETE', path: '/api/lab-orders/:id', handler: lab.deleteOrder, needs: { feature: ['visits', 'lab-queue', 'inpatient'], right: 'edit' } },
    { method: 'DELETE', path: '/api/radiology-orders/:id', handler: rad.cancelOrder, needs: IMAGING_ORDERS },
    { method: 'POST', path: '/api/radiology-orders/:id/add-to-invoice', handler: rad.addToInvoice, needs: { feature: ['visits', 'radiology', 'inpatient', 'billing'], right: 'edit' } },
  ],
  collections: ['lab-panels', 'radiology-catalog'],
};
