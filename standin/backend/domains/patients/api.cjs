'use strict';
// What other areas may ask of the patient register. It owns patients, HIV status and enrolments.

const { addPatient } = require('./register.cjs');

module.exports = { addPatient };

// The patient with this id, or null (other areas check the patients their records name).
function patientById(store, id) {
  return typeof id === 'string' && id ? store.get('patients', '', id) : null;
}

module.exports.patientById = patientById;
