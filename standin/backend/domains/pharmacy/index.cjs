'use strict';
// Pharmacy and stores: items with their stock batches (the dashboard's
// low-stock tile), prescription items, the dispense queue and dispensations
// filed under a visit.

const prescriptionItems = require('./prescription-items.cjs');
const dispenseQueue = require('./dispense-queue.cjs');
const returns = require('./returns.cjs');
const inventory = require('./inventory.cjs');

module.exports = {
  routes: [...prescriptionItems.routes, ...dispenseQueue.routes, ...returns.routes, ...inventory.routes],
};
