'use strict';
// What other areas may ask of the patient register. It owns patients, HIV status and enrolments.

const { addPatient } = require('./register.cjs');

module.exports = { addPatient };
