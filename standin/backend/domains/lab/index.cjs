'use strict';
// Laboratory orders, filed under their visit; the dashboard counts them.

const { deleteLabOrder } = require('./orders.cjs');
const rad = require('./radiology.cjs');

module.exports = {
  routes: [
    { method: 'DELETE', path: '/api/lab-orders/:id', handler: deleteLabOrder },
    { method: 'GET', path: '/api/radiology-orders', handler: rad.listOrders },
    { method: 'POST', path: '/api/radiology-orders', handler: rad.placeOrder },
    { method: 'DELETE', path: '/api/radiology-orders/:id', handler: rad.cancelOrder },
    { method: 'POST', path: '/api/radiology-orders/:id/add-to-invoice', handler: rad.addToInvoice },
  ],
  collections: ['visits/lab-orders', 'radiology-catalog'],
};
