'use strict';
// What other areas may ask of the laboratory. It owns lab orders and their results, radiology
// orders and their reports, and critical alerts.

const labOrders = require('./lab-orders.cjs');
const radiology = require('./radiology.cjs');
const { labOrdersOfPatient } = require('./patient-orders.cjs');
const { correctLabOrder } = require('./result-corrections.cjs');
const { rowsBetween, atSites } = require('../../period-rows.cjs');
const { visitById } = require('../visits/api.cjs');

// ---- For the reports ---------------------------------------------------------------------------------

// The site of an order: its own, else its visit's.
const siteOfOrder = (store, o) => o.siteId ?? visitById(store, o.visitId)?.siteId ?? null;

// The lab orders made in [lo, hi) at `siteIds` (null: every site), oldest first.
function labOrdersBetween(store, lo, hi, siteIds) {
  return rowsBetween(store, 'visits/lab-orders', lo, hi, { anyParent: true }).filter((o) => atSites(siteIds, siteOfOrder(store, o)));
}

// The lab orders whose results were completed in [lo, hi) at `siteIds`, oldest first.
function labResultsBetween(store, lo, hi, siteIds) {
  return rowsBetween(store, 'visits/lab-orders', lo, hi, { anyParent: true, field: 'completedAt' })
    .filter((o) => o.status === 'COMPLETED' && atSites(siteIds, siteOfOrder(store, o)));
}

// The imaging requests made in [lo, hi) at `siteIds`, oldest first.
function imagingOrdersBetween(store, lo, hi, siteIds) {
  return rowsBetween(store, 'radiology-orders', lo, hi).filter((o) => atSites(siteIds, siteOfOrder(store, o)));
}

// A visit's lab orders as the visit's screens read them (testName, result rows).
const labOrdersOfVisit = (store, visitId) => labOrders.ordersOfVisit(store, visitId);

// Every lab and imaging order of a visit goes with it (the visit is being deleted).
function removeOrdersOfVisit(store, visitId) {
  labOrders.removeOrdersOfVisit(store, visitId);
  radiology.removeOrdersOfVisit(store, visitId);
}

module.exports = {
  addWalkInOrder: labOrders.addWalkInOrder,
  addWalkInImaging: radiology.addWalkInImaging,
  labOrdersOfVisit,
  labOrdersOfPatient,
  removeOrdersOfVisit,
  correctLabOrder,
  labOrdersBetween,
  labResultsBetween,
  imagingOrdersBetween,
};

// Pages for the data browser (`options` as the store's `page`; {rows, total} counted and cut in
// SQL): lab orders (of every visit), imaging requests and the imaging catalogue.
module.exports.labOrderPage = (store, options) => store.page('visits/lab-orders', null, options);
module.exports.imagingOrderPage = (store, options) => store.page('radiology-orders', '', options);
module.exports.imagingCataloguePage = (store, options) => store.page('radiology-catalog', '', options);

// A visit's imaging requests, in the order made (decision support reads them as the visit's orders).
module.exports.imagingOrdersOfVisit = (store, visitId) => store.query('radiology-orders', '', { filters: [{ names: ['visitId'], values: [String(visitId)] }] });
