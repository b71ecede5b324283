'use strict';
// Laboratory orders, filed under their visit (the dashboard counts them), the
// laboratory's panel definitions and the service catalogue its result entry
// reads, and the queue's own requests.

const { listOrders, setStatus, postResults } = require('./lab-orders.cjs');

module.exports = {
  routes: [
    { method: 'GET', path: '/api/lab-orders', handler: listOrders },
    { method: 'PATCH', path: '/api/lab-orders/:id/status', handler: setStatus },
    { method: 'POST', path: '/api/lab-orders/:id/results', handler: postResults },
  ],
  collections: ['visits/lab-orders', 'lab-panels', 'service-catalog'],
};
