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
const { ADMIN_ROLES, CLINICAL_ROLES, IMAGING_ORDER_ROLES } = require('../../permissions.cjs');

// Lab tests are ordered by the clinical roles, from a visit or a ward chart, and at the
// laboratory's own counter.
const ORDERING = { feature: ['visits', 'lab-queue', 'inpatient'], right: 'create', onlyRoles: [...CLINICAL_ROLES, 'LAB_TECHNICIAN'] };
// Imaging is ordered by the doctors and administrators only, the nurses included in neither.
const IMAGING_ORDERING = { feature: ['visits', 'radiology', 'inpatient'], right: 'create', onlyRoles: IMAGING_ORDER_ROLES };
const VISIT_ORDERS = { feature: ['visits', 'lab-queue', 'inpatient'], right: 'view' };
const IMAGING_ORDERS = { feature: ['visits', 'radiology', 'inpatient'], right: 'edit' };

module.exports = {
  routes: [
    { method: 'GET', path: '/api/visits/:visitId/lab-orders', handler: lab.listVisitOrders, needs: VISIT_ORDERS },
    { method: 'POST', path: '/api/visits/:visitId/lab-orders', fields: { testsJson: 'list', urgency: 'text', clinicalIndication: { kind: 'note', max: 2000 } }, handler: lab.placeOrder, needs: ORDERING },
    { method: 'GET', path: '/api/visits/:visitId/radiology-orders', handler: rad.listVisitImaging, needs: VISIT_ORDERS },
    { method: 'POST', path: '/api/visits/:visitId/radiology-orders', fields: { studyType: { kind: 'text', max: 200 }, bodyPart: { kind: 'text', max: 200 }, priority: 'text', clinicalInfo: { kind: 'note', max: 2000 } }, handler: rad.placeVisitImaging, needs: IMAGING_ORDERING },
    { method: 'GET', path: '/api/lab-tests', handler: lab.labTests, needs: { feature: ['visits', 'lab-queue', 'inpatient'], right: 'view' } },
    { method: 'GET', path: '/api/lab-orders', handler: lab.listOrders, needs: { feature: 'lab-queue' } },
    { method: 'PATCH', path: '/api/lab-orders/:id/status', fields: { status: 'text' }, handler: lab.setStatus, needs: { feature: 'lab-queue' } },
    { method: 'POST', path: '/api/lab-orders/:id/results', fields: { resultJson: 'list', additionalNotes: 'note', partial: 'flag' }, handler: lab.postResults, needs: { feature: 'lab-queue', right: 'edit' } },
    { method: 'GET', path: '/api/imaging/inbox', handler: imaging.inbox, needs: { feature: 'radiology' } },
    { method: 'GET', path: '/api/imaging/requests/:id', handler: imaging.one, needs: { feature: 'radiology' } },
    { method: 'PATCH', path: '/api/imaging/requests/:id/schedule', fields: { scheduledFor: 'date' }, handler: imaging.schedule, needs: { feature: 'radiology' } },
    { method: 'PATCH', path: '/api/imaging/requests/:id/status', fields: { status: 'text' }, handler: imaging.setStatus, needs: { feature: 'radiology' } },
    { method: 'POST', path: '/api/imaging/requests/:id/report', fields: { reportText: 'note', critical: 'flag', criticalFinding: 'text' }, handler: imaging.report, needs: { feature: 'radiology', right: 'edit' } },
    { method: 'GET', path: '/api/radiology-orders', handler: rad.listOrders, needs: { feature: ['visits', 'radiology', 'inpatient'], right: 'view' } },
    { method: 'POST', path: '/api/radiology-orders', fields: { visitId: 'id', examType: 'text', bodyPart: { kind: 'text', max: 200 }, clinicalIndication: { kind: 'note', max: 2000 }, urgency: 'text', price: 'amount', organizationId: 'id', orderingDoctorId: 'id', patientId: 'id', siteId: 'id' }, ids: { visitId: 'visits' }, handler: rad.placeOrder, needs: { ...IMAGING_ORDERS, onlyRoles: IMAGING_ORDER_ROLES } },
    { method: 'GET', path: '/api/critical-alerts', handler: alerts.listAlerts, needs: { feature: ['lab-queue', 'visits'] } },
    { method: 'GET', path: '/api/critical-alerts/by-visit/:visitId', handler: alerts.byVisit, needs: { feature: ['visits', 'lab-queue'] } },
    { method: 'POST', path: '/api/critical-alerts/:id/acknowledge', fields: { note: 'note' }, handler: alerts.acknowledge, needs: { feature: ['visits', 'lab-queue'], right: 'view' } },
    { method: 'GET', path: '/api/critical-alerts/limits', handler: alerts.listLimits, needs: { feature: 'lab-queue' } },
    { method: 'POST', path: '/api/critical-alerts/limits', fields: { parameterName: 'text', lowLimit: 'text', highLimit: 'amount', unit: 'text' }, handler: alerts.saveLimit, needs: { feature: 'lab-queue', right: 'edit', roles: [...ADMIN_ROLES] } },
    { method: 'POST', path: '/api/critical-alerts/limits/:id/approve', fields: { reviewerName: 'text', reason: 'note' }, handler: alerts.approveLimit, needs: { feature: 'lab-queue', right: 'edit', roles: [...ADMIN_ROLES] } },
    { method: 'DELETE', path: '/api/critical-alerts/limits/:id', fields: {}, handler: alerts.retireLimit, needs: { feature: 'lab-queue', right: 'edit', roles: [...ADMIN_ROLES] } },
    { method: 'GET', path: '/api/critical-alerts/settings', handler: alerts.getSettings, needs: { feature: 'lab-queue' } },
    { method: 'PUT', path: '/api/critical-alerts/settings', fields: { escalationMinutes: 'whole' }, handler: alerts.putSettings, needs: { feature: 'lab-queue', right: 'edit', roles: [...ADMIN_ROLES] } },
    { method: 'POST', path: '/api/critical-alerts/settings/imaging-approval', fields: { approved: 'flag', reviewerName: 'text', reason: 'note' }, handler: alerts.imagingApproval, needs: { feature: 'lab-queue', right: 'edit', roles: [...ADMIN_ROLES] } },
    { method: 'DELETE', path: '/api/lab-orders/:id', fields: { reason: { kind: 'note', max: 2000 } }, handler: lab.deleteOrder, needs: { feature: ['visits', 'lab-queue', 'inpatient'], right: 'edit' } },
    { method: 'DELETE', path: '/api/radiology-orders/:id', fields: {}, handler: rad.cancelOrder, needs: IMAGING_ORDERS },
    { method: 'POST', path: '/api/radiology-orders/:id/add-to-invoice', fields: {}, handler: rad.addToInvoice, needs: { feature: ['visits', 'radiology', 'inpatient', 'billing'], right: 'edit' } },
  ],
  collections: [
    { name: 'lab-panels', needs: { view: { feature: ['lab-queue', 'visits'] }, write: { roles: [...ADMIN_ROLES] } },
      fields: { testName: 'text', specimenType: 'text', parameters: 'list', price: 'amount', siteId: 'id' } },
    { name: 'radiology-catalog', needs: { view: { feature: ['visits', 'radiology'] }, write: { roles: [...ADMIN_ROLES] } },
      fields: { name: 'text', category: 'text', price: 'amount', siteId: 'id' } },
  ],
};
