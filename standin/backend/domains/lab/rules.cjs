'use strict';
// What the laboratory's and imaging's orders obey: each names a visit that exists, of its own
// patient.

const { namesA, visitOfItsPatient } = require('../../record-links.cjs');

module.exports = [
  namesA('visits/lab-orders', 'visitId', 'visits', { required: true }),
  namesA('radiology-orders', 'visitId', 'visits'),
  visitOfItsPatient('visits/lab-orders'),
  visitOfItsPatient('radiology-orders'),
];
