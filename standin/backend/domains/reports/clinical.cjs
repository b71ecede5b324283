'use strict';
// The outpatient and clinical reports: visits, triage, consultations and diagnoses, referrals.

const visits = require('../visits/api.cjs');
const billing = require('../billing/api.cjs');
const frontdesk = require('../frontdesk/api.cjs');
const orgsetup = require('../orgsetup/api.cjs');
const { text, ranked, groups, mean1, distinct, staffIndex } = require('./common.cjs');
const { scopeOf } = require('../../period-rows.cjs');

// GET /api/reports/opd-summary: the period's visits, the services billed on the period's
// invoices (lines by description, most first) and the visits by status.
function opdSummary(ctx, { siteIds, lo, hi }) {
  const { store } = ctx.app;
  const list = visits.visitsBetween(store, lo, hi, siteIds);
  const lines = billing.invoicesBetween(store, lo, hi, scopeOf(siteIds))
    .filter(({ invoice }) => invoice.status !== 'VOID')
    .flatMap(({ invoice }) => invoice.items ?? []).filter((l) => !l.voided && l.status !== 'VOID');
  const statusBreakdown = {};
  for (const [status, count] of ranked(list, (v) => text(v.status))) statusBreakdown[status] = count;
  return {
    totalVisits: list.length,
    opdVisits: list.filter((v) => text(v.visitType).toUpperCase() === 'OPD').length,
    selfRequestVisits: list.filter((v) => v.category === 'Walk-in').length,
    uniquePatients: distinct(list, (v) => v.patientId),
    topServices: ranked(lines, (l) => text(l.description)).slice(0, 20).map(([name, count]) => ({ name, count })),
    statusBreakdown,
  };
}

// GET /api/reports/triage-summary: the period's triage notes, the average temperature and pulse
// of those that recorded them, and the notes by who wrote them.
function triageSummary(ctx, { siteIds, lo, hi }) {
  const { store } = ctx.app;
  const notes = visits.visitRecordsBetween(store, 'triage', lo, hi, siteIds);
  const vitals = notes.map(({ record }) => record.vitalsJson ?? {});
  const people = staffIndex(ctx);
  return {
    total: notes.length,
    uniquePatients: distinct(notes, (n) => n.visit.patientId),
    avgTemp: mean1(vitals.map((v) => v.temperature)),
    avgPulse: Math.round(mean1(vitals.map((v) => v.pulse))),
    byNurse: groups(notes, (n) => text(n.record.nurseName))
      .map(([name, rows]) => ({ nurse_name: name, role: people.roleOf(rows[0].record.nurseId, name), triage_count: rows.length }))
      .sort((a, b) => b.triage_count - a.triage_count),
  };
}

// GET /api/reports/clinical-summary: the period's consultations (doctor notes) by doctor, and
// the diagnoses made, most first.
function clinicalSummary(ctx, { siteIds, lo, hi }) {
  const { store } = ctx.app;
  const notes = visits.visitRecordsBetween(store, 'notes', lo, hi, siteIds);
  const diagnoses = visits.visitRecordsBetween(store, 'diagnoses', lo, hi, siteIds);
  const people = staffIndex(ctx);
  return {
    totalConsultations: notes.length,
    uniquePatients: distinct(notes, (n) => n.visit.patientId),
    byDoctor: groups(notes, (n) => text(n.record.doctorName))
      .map(([name, rows]) => ({ doctor_name: name, role: people.roleOf(rows[0].record.doctorId, name), consultations: rows.length }))
      .sort((a, b) => b.consultations - a.consultations),
    topDiagnoses: groups(diagnoses, (d) => `${text(d.record.icdCode)}\u0000${text(d.record.description ?? d.record.name)}`)
      .map(([key, rows]) => { const [icd, description] = key.split('\u0000'); return { icd_code: icd, description, count: rows.length }; })
      .sort((a, b) => b.count - a.count).slice(0, 20),
  };
}

const CONFIRMED = new Set(['RECEIVED', 'SCHEDULED']);
const COMPLETED = new Set(['ARRIVED', 'CLOSED']);

// GET /api/reports/referrals-summary: the referrals the site made in the period, by status, by
// type and by the site they were sent to.
function referralsSummary(ctx, { siteIds, lo, hi }) {
  const { store } = ctx.app;
  const list = frontdesk.referralsBetween(store, lo, hi, siteIds);
  const sites = new Map(orgsetup.siteList(store).map((s) => [String(s.id), s.name]));
  return {
    total: list.length,
    confirmed: list.filter((r) => CONFIRMED.has(r.status)).length,
    completed: list.filter((r) => COMPLETED.has(r.status)).length,
    cancelled: list.filter((r) => r.status === 'CANCELLED').length,
    byType: ranked(list, (r) => text(r.bookingType)).map(([type, count]) => ({ booking_type: type, count })),
    byDestination: ranked(list, (r) => sites.get(text(r.referredToSiteId)) || text(r.referredToName ?? r.referredTo))
      .map(([site, count]) => ({ to_site: site, count })),
  };
}

module.exports = { opdSummary, triageSummary, clinicalSummary, referralsSummary };
