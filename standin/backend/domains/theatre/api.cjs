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

// A page of theatre bookings for the data browser, each with its procedure's name
// (`procedureName`): `options` as the store's `page`, but a booking names its site in `site_id`,
// so `sites` is matched there. {rows, total}, counted and cut in SQL.
module.exports.bookingPage = (store, { sites, ...options }) => {
  const filters = [...(options.filters ?? []), ...(sites ? [{ names: ['site_id'], values: sites }] : [])];
  const page = store.page('theatre-bookings', '', { ...options, filters });
  return {
    rows: page.rows.map((b) => ({ ...b, procedureName: store.get('theatre-procedures', '', String(b.procedure_id ?? ''))?.name ?? null })),
    total: page.total,
  };
};
