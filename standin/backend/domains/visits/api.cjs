'use strict';
// What other areas may ask of visits. Visits owns visits and their status, triage, doctor notes
// and diagnoses.

const { addVisit } = require('./records.cjs');
const { visitById, markDispensed, toggleIpdUrgent, markBilled, visitIdsOfPatient } = require('./lookup.cjs');

const { correctVisitRecord } = require('./record-corrections.cjs');

module.exports = { addVisit, visitById, markDispensed, toggleIpdUrgent, markBilled, visitIdsOfPatient, correctVisitRecord };
