'use strict';
// What the front desk's records obey: appointments are of a site and a registered patient;
// referrals and visitor passes name patients that exist; a maintenance entry names a machine of
// the register.

const { namesASite, namesA } = require('../../record-links.cjs');

module.exports = [
  namesASite(['appointments'], { required: true }),
  namesA('appointments', 'patientId', 'patients', { required: true }),
  namesA('referrals', 'patientId', 'patients', { required: true }),
  namesA('visitor-passes', 'patientId', 'patients'),
  namesA('equipment-maintenance', 'equipmentId', 'equipment'),
];
