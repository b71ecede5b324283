'use strict';
// What the register's records obey: a patient belongs to the site that registered them, and HIV
// care names a registered patient.

const { namesASite, namesA } = require('../../record-links.cjs');

module.exports = [
  namesASite(['patients'], { required: true }),
  namesA('hiv-enrollments', 'patientId', 'patients', { required: true }),
];
