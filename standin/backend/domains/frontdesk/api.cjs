'use strict';
// What other areas may ask of the front desk. It owns appointments (with remote ones and their
// payment), check-ins, referrals, visitors and walk-in requests (`self-requests`).

const w = require('./walk-in-requests.cjs');
const appointments = require('./appointments.cjs');
const sla = require('./sla.cjs');
const { rowsBetween, atSites } = require('../../period-rows.cjs');

// For the reports: the referrals made in [lo, hi) at `siteIds` (the site that made them; null:
// every site), oldest first.
const referralsBetween = (store, lo, hi, siteIds) => rowsBetween(store, 'referrals', lo, hi)
  .filter((r) => atSites(siteIds, r.createdAtSiteId ?? r.siteId));

// For the SLA metrics: the service-level trackers (`startedAt`, `stoppedAt`, `targetMinutes`,
// `entityType`, `stageKey`, `statusKey`) of `siteIds` (null: every site), oldest first.
function slaTrackers(store, siteIds) {
  if (siteIds && siteIds.length === 0) return [];
  return store.query('sla-trackers', '', siteIds ? { filters: [{ names: ['siteId'], values: siteIds }] } : {});
}

// A running tracker's state at `at` (ms) by the live monitor's rule: BREACHED, WARNED or ACTIVE.
const slaState = (tracker, at) => sla.liveState(tracker, at).status;

// For the home screen's "SLA Alerts": the running trackers of `siteId` (and of no site) that the
// live rule calls breached or warned at `at` (ms), read through an index.
const slaAlerts = (store, siteId, at) => sla.runningAt(store, siteId).filter((t) => slaState(t, at) !== 'ACTIVE');

// For the demo: files each tracker (with its fixed id) that is not there yet; answers how many.
function seedSlaTrackers(store, trackers, at) {
  let added = 0;
  for (const tracker of trackers) {
    if (store.get('sla-trackers', '', tracker.id)) continue;
    store.insert('sla-trackers', '', { ...tracker, createdAt: tracker.startedAt ?? at, updatedAt: at });
    added += 1;
  }
  return added;
}

// The remote consultations (video, audio and chat appointments) of `siteIds` (null: every
// site), earliest first, with the patient's and provider's names and the payment's status.
const REMOTE = ['VIDEO', 'AUDIO', 'CHAT'];
function remoteAppointments(store, siteIds) {
  if (siteIds && siteIds.length === 0) return [];
  const rows = store.query('appointments', '', {
    filters: [{ names: ['appointmentType'], values: REMOTE }, ...(siteIds ? [{ names: ['siteId'], values: siteIds }] : [])],
  });
  return rows.map((a) => {
    const patient = a.patientId ? store.get('patients', '', String(a.patientId)) : null;
    const provider = a.providerId ? store.get('providers', '', String(a.providerId)) : null;
    const patientName = patient ? [patient.firstName, patient.lastName].filter(Boolean).join(' ') || null : null;
    return {
      id: a.id, siteId: a.siteId ?? null, appointmentType: a.appointmentType, scheduledFor: a.scheduledFor ?? null,
      patientId: a.patientId ?? null, patientName, providerId: a.providerId ?? null,
      providerName: provider ? (provider.displayName || provider.user?.fullName || null) : null,
      status: a.status ?? null, paymentStatus: a.telemedPayment?.status ?? null, reason: a.reason ?? null,
    };
  }).sort((x, y) => String(x.scheduledFor ?? '').localeCompare(String(y.scheduledFor ?? '')));
}

// A remote appointment's payment: {status (PAID or REQUIRED), requiredAmount, currency}, or null
// when the appointment is not remote or carries none.
function telemedPaymentOf(store, id) {
  const appointment = id ? store.get('appointments', '', String(id)) : null;
  const payment = appointment && REMOTE.includes(appointment.appointmentType) ? appointment.telemedPayment : null;
  if (!payment || typeof payment !== 'object') return null;
  return { status: payment.status ?? null, requiredAmount: payment.requiredAmount ?? null, currency: payment.currency ?? null };
}

module.exports = {
  remoteAppointments,
  telemedPaymentOf,
  walkInRequests: w.walkInRequests,
  walkInRequestOfLine: w.walkInRequestOfLine,
  walkInRequestOfVisit: w.walkInRequestOfVisit,
  walkInDrugLines: w.walkInDrugLines,
  markWalkInVerified: w.markWalkInVerified,
  removeWalkInLine: w.removeWalkInLine,
  markWalkInDispensed: w.markWalkInDispensed,
  // An appointment another area books for a patient (it shows on the day's schedule).
  bookAppointment: appointments.bookFor,
  // The central system's version of an appointment's fields, kept after a person chose it.
  takeCentralCopy: appointments.takeCentralCopy,
  appointmentById: (store, id) => store.get('appointments', '', String(id)),
  referralsBetween,
  // The healthcare network's decisions on appointments of practitioners it no longer lets see
  // patients: which are still to come, moving one to another provider, cancelling one.
  upcomingAppointmentsWith: appointments.upcomingWith,
  moveAppointment: appointments.moveTo,
  cancelAppointment: appointments.cancelFor,
  appointmentById: (store, id) => (id ? store.get('appointments', '', String(id)) : null),
  slaTrackers,
  slaState,
  slaAlerts,
  seedSlaTrackers,
};

// A page of appointments for the data browser (`options` as the store's `page`; {rows, total}
// counted and cut in SQL).
module.exports.appointmentPage = (store, options) => store.page('appointments', '', options);
