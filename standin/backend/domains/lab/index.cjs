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
const { ADMIN_ROLES } = require('../../permissions.cjs');

const ORDERING = { feature: ['visits', 'lab-queue', 'inpatient'], right: 'create' };
const VISIT_ORDERS = { feature: ['visits', 'lab-queue', 'inpatient'], right: 'view' };
const IMAGING_ORDERS = { feature: ['visits', 'radiology', 'inpatient'], right: 'edit' };

module.exports = {
  routes: [
    { method: 'GET', path: '/api/visits/:visitId/lab-orders', handler: lab.listVisitOrders, needs: VISIT_ORDERS },
    { method: 'POST', path: '/api/visits/:visitId/lab-orders', handler: lab.placeOrder, needs: ORDERING },
    { method: 'GET', path: '/api/visits/:visitId/radiology-orders', handler: rad.listVisitImaging, needs: VISIT_ORDERS },
    { method: 'POST', path: '/api/visits/:visitId/radiology-orders', handler: rad.placeVisitImaging, needs: ORDERING },
    { method: 'GET', path: '/api/lab-tests', handler: lab.labTests, needs: { feature: ['visits', 'lab-queue', 'inpatient'], right: 'view' } },
    { method: 'GET', path: '/api/lab-orders', handler: lab.listOrders, needs: { feature: 'lab-queue' } },
    { method: 'PATCH', path: '/api/lab-orders/:id/status', handler: lab.setStatus, needs: { feature: 'lab-queue' } },
    { method: 'POST', path: '/api/lab-orders/:id/results', handler: lab.postResults, needs: { feature: 'lab-queue', right: 'edit' } },
    { method: 'GET', path: '/api/imaging/inbox', handler: imaging.inbox, needs: { feature: 'radiology' } },
    { method: 'GET', path: '/api/imaging/requests/:id', handler: imaging.one, needs: { feature: 'radiology' } },
    { method: 'PATCH', path: '/api/imaging/requests/:id/schedule', handler: imaging.schedule, needs: { feature: 'radiology' } },
    { method: 'PATCH', path: '/api/imaging/requests/:id/status', handler: imaging.setStatus, needs: { feature: 'radiology' } },
    { method: 'POST', path: '/api/imaging/requests/:id/report', handler: imaging.report, needs: { feature: 'radiology', right: 'edit' } },
    { method: 'GET', path: '/api/radiology-orders', handler: rad.listOrders, needs: { feature: ['visits', 'radiology', 'inpatient'], right: 'view' } },
    { method: 'POST', path: '/api/radiology-orders', handler: rad.placeOrder, needs: IMAGING_ORDERS, ids: { visitId: 'visits' } },
    { method: 'GET', path: '/api/critical-alerts', handler: alerts.listAlerts, needs: { feature: ['lab-queue', 'visits'] } },
    { method: 'GET', path: '/api/critical-alerts/by-visit/:visitId', handler: alerts.byVisit, needs: { feature: ['visits', 'lab-queue'] } },
    { method: 'POST', path: '/api/critical-alerts/:id/acknowledge', handler: alerts.acknowledge, needs: { feature: ['visits', 'lab-queue'], right: 'view' } },
    { method: 'GET', path: '/api/critical-alerts/limits', handler: alerts.listLimits, needs: { feature: 'lab-queue' } },
    { method: 'POST', path: '/api/critical-alerts/limits', handler: alerts.saveLimit, needs: { feature: 'lab-queue', right: 'edit', roles: [...ADMIN_ROLES] } },
    { method: 'POST', path: '/api/critical-alerts/limits/:id/approve', handler: alerts.approveLimit, needs: { feature: 'lab-queue', right: 'edit', roles: [...ADMIN_ROLES] } },
    { method: 'DELETE', path: '/api/critical-alerts/limits/:id', handler: alerts.retireLimit, needs: { feature: 'lab-queue', right: 'edit', roles: [...ADMIN_ROLES] } },
    { method: 'GET', path: '/api/critical-alerts/settings', handler: alerts.getSettings, needs: { feature: 'lab-queue' } },
    { method: 'PUT', path: '/api/critical-alerts/settings', handler: alerts.putSettings, needs: { feature: 'lab-queue', right: 'edit', roles: [...ADMIN_ROLES] } },
    { method: 'POST', path: '/api/critical-alerts/settings/imaging-approval', handler: alerts.imagingApproval, needs: { feature: 'lab-queue', right: 'edit', roles: [...ADMIN_ROLES] } },
    { method: 'DELETE', path: '/api/lab-orders/:id', handler: lab.deleteOrder, needs: { feature: ['visits', 'lab-queue', 'inpatient'], right: 'edit' } },
    { method: 'DELETE', path: '/api/radiology-orders/:id', handler: rad.cancelOrder, needs: IMAGING_ORDERS },
    { method: 'POST', path: '/api/radiology-orders/:id/add-to-invoice', handler: rad.addToInvoice, needs: { feature: ['visits', 'radiology', 'inpatient', 'billing'], right: 'edit' } },
  ],
  collections: [
    { name: 'lab-panels', needs: { view: { feature: ['lab-queue', 'visits'] }, write: { roles: [...ADMIN_ROLES] } } },
    { name: 'radiology-catalog', needs: { view: { feature: ['visits', 'radiology'] }, write: { roles: [...ADMIN_ROLES] } } },
  ],
};
