'use strict';
// What other areas may ask of the laboratory. It owns lab orders and their results, radiology
// orders and their reports, and critical alerts.

const { addWalkInOrder } = require('./lab-orders.cjs');
const { addWalkInScan } = require('./walk-in-scans.cjs');
const { labOrdersOfPatient } = require('./patient-orders.cjs');
const { correctLabOrder } = require('./result-corrections.cjs');

module.exports = { addWalkInOrder, addWalkInScan, labOrdersOfPatient, correctLabOrder };
