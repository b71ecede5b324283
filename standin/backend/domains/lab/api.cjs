'use strict';
// What other areas may ask of the laboratory. It owns lab orders and their results, radiology
// orders and their reports, and critical alerts.

const labOrders = require('./lab-orders.cjs');
const radiology = require('./radiology.cjs');
const { labOrdersOfPatient } = require('./patient-orders.cjs');
const { correctLabOrder } = require('./result-corrections.cjs');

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
};
