'use strict';
// Pharmacy and stores: items with their stock batches (the dashboard's
// low-stock tile), prescription items, the dispense queue and dispensations
// filed under a visit, returns and adverse drug reactions (the patient profile
// lists them by `patient_id`), suppliers with the items they provide, and
// purchase orders received into stock, and the pharmacy's two reports.

const prescriptionItems = require('./prescription-items.cjs');
const dispenseQueue = require('./dispense-queue.cjs');
const returns = require('./returns.cjs');
const inventory = require('./inventory.cjs');
const { move } = require('./stock-movements.cjs');
const suppliers = require('./suppliers.cjs');
const purchaseOrders = require('./purchase-orders.cjs');
const reports = require('./reports.cjs');

module.exports = {
  routes: [
    ...prescriptionItems.routes, ...dispenseQueue.routes, ...returns.routes, ...inventory.routes,
    ...suppliers.routes, ...purchaseOrders.routes, ...reports.routes,
    { method: 'POST', path: '/api/stock-movements', fields: { type: 'text', qty: { kind: 'whole', max: 100000 }, itemId: 'id', siteId: 'id', reason: 'note' }, ids: { itemId: 'items' }, handler: move, needs: { feature: ['lab-inventory', 'pharmacy'], right: 'edit' } },
  ],
};
