'use strict';
// What other areas may ask of the theatre area. It owns theatre rooms, procedures, bookings and
// their consumables and safety record, physiotherapy referrals and sessions, the mortuary
// register, the specialty clinics' records and home-visit requests; no other area reads or writes
// them except through these functions.

const { BOOKINGS, PROCS, ROOMS } = require('./theatre.cjs');

// A patient's theatre bookings, newest first, with their procedure and room names (the inpatient
// chart's history).
function bookingsOfPatient(store, patientId) {
  return store.list(BOOKINGS).filter((b) => b.patient_id === String(patientId))
    .sort((a, b) => String(b.scheduled_for).localeCompare(String(a.scheduled_for)))
    .map((b) => ({
      ...b,
      procedure_name: store.get(PROCS, '', b.procedure_id)?.name ?? null,
      theatre_name: b.theatre_id ? store.get(ROOMS, '', b.theatre_id)?.name ?? null : null,
    }));
}

module.exports = { bookingsOfPatient };
