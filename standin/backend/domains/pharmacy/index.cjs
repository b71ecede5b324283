'use strict';
// Pharmacy and stores: items with their stock (the dashboard's low-stock
// tile), stock movements and reorder alerts, and dispensations filed under a
// visit.

const { move, reorderAlerts } = require('./inventory.cjs');

module.exports = {
  routes: [
    { method: 'POST', path: '/api/stock-movements', handler: move },
    { method: 'GET', path: '/api/inventory/reorder-alerts', handler: reorderAlerts },
  ],
  collections: ['items', 'inventory', 'visits/dispensations'],
};
