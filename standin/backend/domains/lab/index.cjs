'use strict';
// Laboratory orders, filed under their visit; the dashboard counts them.

const { deleteLabOrder } = require('./orders.cjs');

module.exports = {
  routes: [
    { method: 'DELETE', path: '/api/lab-orders/:id', handler: deleteLabOrder },
  ],
  collections: ['visits/lab-orders', 'radiology-orders'],
};
