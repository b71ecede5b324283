'use strict';
// What other areas may ask of inpatient care. It owns admissions, wards and beds.

// The patient's admissions, newest admission first.
function admissionsOfPatient(store, patientId) {
  return store.db.prepare(
    `SELECT data FROM records WHERE collection = 'admissions' AND data ->> '$.patientId' = ?
       ORDER BY data ->> '$.admissionDate' DESC, seq DESC`,
  ).all(String(patientId)).map((row) => JSON.parse(row.data));
}

module.exports = { admissionsOfPatient };
