'use strict';
// Laboratory orders, filed under their visit (the dashboard counts them), the
// laboratory's panel definitions and the service catalogue its result entry
// reads, the queue's own requests, and the imaging requests of the radiology
// inbox.

const { listOrders, setStatus, postResults } = require('./lab-orders.cjs');
const imaging = require('./imaging.cjs');

module.exports = {
  routes: [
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
  ],
  collections: ['visits/lab-orders', 'lab-panels', 'service-catalog'],
};
