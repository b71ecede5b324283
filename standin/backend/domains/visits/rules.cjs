'use strict';
// What visits obey: each is of a site and of a registered patient when it names one, and its
// notes, triage and diagnoses are of a visit that exists.

const { namesASite, namesA } = require('../../record-links.cjs');

module.exports = [
  namesASite(['visits'], { required: true }),
  // A pharmacy walk-in sale has no patient; a visit that names one names a registered one.
  namesA('visits', 'patientId', 'patients'),
  ...['visits/triage-notes', 'visits/doctor-notes', 'visits/diagnoses'].map((c) => namesA(c, 'visitId', 'visits', { required: true })),
];
