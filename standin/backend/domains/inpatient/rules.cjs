'use strict';
// What the ward office's records obey.

// The links of admissions (kept as their own list, after any other rules of this file): an
// admission, a ward and a bed are each of a site; an admission names a registered patient and,
// when it has one, that patient's visit; a bed names a ward that exists.
const { namesASite, namesA, visitOfItsPatient } = require('../../record-links.cjs');

const admissionLinks = [
  namesASite(['admissions', 'wards', 'beds'], { required: true }),
  namesA('admissions', 'patientId', 'patients', { required: true }),
  namesA('admissions', 'visitId', 'visits'),
  visitOfItsPatient('admissions'),
  namesA('beds', 'wardId', 'wards', { required: true }),
];

module.exports = [...(Array.isArray(module.exports) ? module.exports : []), ...admissionLinks];
