'use strict';
// What prescriptions obey: a prescription item names a visit that exists, of its own patient.

const { namesA, visitOfItsPatient } = require('../../record-links.cjs');

module.exports = [
  namesA('prescription-items', 'visitId', 'visits'),
  visitOfItsPatient('prescription-items'),
];
