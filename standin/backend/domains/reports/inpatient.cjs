'use strict';
// The inpatient and nursing reports: admissions and discharges, the wards' occupancy, the
// medication round, nursing notes and care plans.

const inpatient = require('../inpatient/api.cjs');
const { text, ranked, groups, round1, patientOf, staffIndex } = require('./common.cjs');

const DAY = 86_400_000;
const at = (t) => Date.parse(t ?? '');
const within = (t, lo, hi) => { const ms = at(t); return !Number.isNaN(ms) && ms >= lo && ms < hi; };
const isIn = (a) => a.status === 'ADMITTED' && !a.dischargeDate;

// The average stay in days (one decimal) of the admissions discharged in the period; 0 when none.
function averageStay(discharged) {
  const days = discharged.map((a) => (at(a.dischargeDate) - at(a.admissionDate ?? a.createdAt)) / DAY).filter((d) => Number.isFinite(d) && d >= 0);
  return days.length ? round1(days.reduce((s, d) => s + d, 0) / days.length) : 0;
}

function stays(ctx, { siteIds, lo, hi }) {
  const all = inpatient.admissionsAt(ctx.app.store, siteIds);
  return {
    all,
    admitted: all.filter((a) => within(a.admissionDate ?? a.createdAt, lo, hi)),
    discharged: all.filter((a) => a.dischargeDate && within(a.dischargeDate, lo, hi)),
    current: all.filter(isIn),
  };
}

// GET /api/reports/ipd-summary
function ipdSummary(ctx, period) {
  const { admitted, discharged, current } = stays(ctx, period);
  return {
    admissionsInPeriod: admitted.length,
    dischargesInPeriod: discharged.length,
    currentInpatients: current.length,
    avgLengthOfStay: averageStay(discharged),
    wardBreakdown: ranked(current, (a) => text(a.wardName) || 'No ward').map(([ward, count]) => ({ ward, count })),
  };
}

// GET /api/reports/ipd-census: the wards' beds taken now, and the period's admissions.
function ipdCensus(ctx, period) {
  const { store } = ctx.app;
  const { admitted, discharged, current } = stays(ctx, period);
  return {
    currentlyAdmitted: current.length,
    avgLosDays: averageStay(discharged),
    dischargesInPeriod: discharged.length,
    wardSummary: inpatient.wardsAt(store, period.siteIds).map(({ ward, beds }) => {
      const occupied = current.filter((a) => a.wardId === ward.id).length;
      const total = beds.length || Number(ward.totalBeds) || 0;
      return { ward_name: text(ward.name), occupied, total_beds: total, available_beds: Math.max(0, total - occupied) };
    }),
    periodAdmissions: admitted.map((a) => {
      const p = patientOf(store, a.patientId, a.patient);
      return { patient_name: p.name, patient_code: p.code, ward_name: a.wardName ?? null, status: text(a.status), admission_date: a.admissionDate ?? a.createdAt ?? null };
    }),
  };
}

const rate = (part, whole) => (whole > 0 ? round1((part / whole) * 100) : 0);
const byStatus = (rows, statusOf) => ranked(rows, (r) => text(statusOf(r))).map(([status, count]) => ({ status, count }));

// GET /api/reports/nursing-summary: the doses due in the period (given, missed), the nursing
// notes and the care plans written in it.
function nursingSummary(ctx, { siteIds, lo, hi }) {
  const { store } = ctx.app;
  const doses = inpatient.chartRecordsBetween(store, 'doses', lo, hi, siteIds).map((d) => d.record);
  const notes = inpatient.chartRecordsBetween(store, 'notes', lo, hi, siteIds).map((d) => d.record);
  const plans = inpatient.chartRecordsBetween(store, 'plans', lo, hi, siteIds).map((d) => d.record);
  const people = staffIndex(ctx);
  const given = (rows) => rows.filter((d) => d.status === 'GIVEN').length;
  const missed = (rows) => rows.filter((d) => d.status === 'MISSED').length;
  return {
    mar: {
      total_scheduled: doses.length, administered: given(doses), missed: missed(doses), compliance_rate: rate(given(doses), doses.length),
      byNurse: groups(doses.filter((d) => d.administeredByUserId), (d) => text(d.administeredByUserId))
        .map(([id, rows]) => ({
          nurse_name: people.nameOf(id) || 'Not recorded', total: rows.length, administered: given(rows), missed: missed(rows),
          compliance_rate: rate(given(rows), rows.length),
        })),
      byStatus: byStatus(doses, (d) => d.status),
    },
    notes: {
      total: notes.length,
      vitalRecordings: notes.filter((n) => n.noteType === 'OBSERVATION').length,
      byType: ranked(notes, (n) => text(n.noteType || 'GENERAL')).map(([type, count]) => ({ note_type: type, count })),
    },
    carePlans: { total: plans.length, byStatus: byStatus(plans, (p) => p.status) },
  };
}

module.exports = { ipdSummary, ipdCensus, nursingSummary };
