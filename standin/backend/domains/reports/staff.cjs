'use strict';
// What staff did in a period, one row an activity: triage notes, doctor notes, lab results and
// hand-overs at the pharmacy, newest first, by staff member and kind, a page at a time; and the
// staff of a site for the report's filter.

const { HttpError } = require('../../http.cjs');
const visits = require('../visits/api.cjs');
const lab = require('../lab/api.cjs');
const pharmacy = require('../pharmacy/api.cjs');
const staff = require('../staff/api.cjs');
const { text, patientOf, staffIndex } = require('./common.cjs');
const { siteIdsOf } = require('./period.cjs');

const KINDS = ['triage', 'notes', 'lab', 'dispensations'];
const PAGE_SIZE = 50;
const MAX_PAGE_SIZE = 500;

// Every activity of the period matching the query's user_id and activity_type, newest first.
function activities(ctx, { siteIds, lo, hi }) {
  const q = ctx.url.searchParams;
  const kind = (q.get('activity_type') ?? '').trim() || 'all';
  if (kind !== 'all' && !KINDS.includes(kind)) {
    throw new HttpError(400, 'BAD_QUERY', `activity_type must be all, ${KINDS.join(', ')}.`, { field: 'activity_type' });
  }
  const userId = (q.get('user_id') ?? '').trim();
  const { store } = ctx.app;
  const people = staffIndex(ctx);
  const userName = userId ? people.nameOf(userId) : '';
  const out = [];
  const add = (type, id, name, visit, patient, at) => {
    // A lab result names only who entered it.
    if (userId && !(id ? text(id) === userId : userName !== '' && text(name) === userName)) return;
    const p = patient ?? patientOf(store, visit?.patientId, visit?.patient);
    out.push({
      staffName: text(name) || people.nameOf(id), staffRole: people.roleOf(id, name) ?? '', activityType: type,
      patientName: p.name || text(visit?.patientName), visitCode: text(visit?.visitCode), createdAt: at ?? null,
    });
  };
  const wants = (k) => kind === 'all' || kind === k;
  if (wants('triage')) {
    for (const { record, visit } of visits.visitRecordsBetween(store, 'triage', lo, hi, siteIds)) add('TRIAGE', record.nurseId, record.nurseName, visit, null, record.createdAt);
  }
  if (wants('notes')) {
    for (const { record, visit } of visits.visitRecordsBetween(store, 'notes', lo, hi, siteIds)) add('DOCTOR_NOTE', record.doctorId, record.doctorName, visit, null, record.createdAt);
  }
  if (wants('lab')) {
    for (const order of lab.labResultsBetween(store, lo, hi, siteIds)) {
      const results = Array.isArray(order.results) ? order.results : [];
      const last = results[results.length - 1] ?? {};
      add('LAB_RESULT', null, last.enteredByName, visits.visitById(store, order.visitId), null, order.completedAt);
    }
  }
  if (wants('dispensations')) {
    for (const d of pharmacy.dispensationsBetween(store, lo, hi, siteIds)) {
      add('DISPENSATION', d.dispensedByUserId, people.nameOf(d.dispensedByUserId), visits.visitById(store, d.visitId), null, d.createdAt);
    }
  }
  return out.sort((a, b) => text(b.createdAt).localeCompare(text(a.createdAt)));
}

// A whole number of the query within [1, max], or the fallback when absent; else a 400 naming it.
function wholeParam(ctx, name, fallback, max) {
  const raw = (ctx.url.searchParams.get(name) ?? '').trim();
  if (raw === '') return fallback;
  if (!/^\d+$/.test(raw) || Number(raw) < 1 || Number(raw) > max) {
    throw new HttpError(400, 'BAD_QUERY', `${name} must be a whole number from 1 to ${max}.`, { field: name });
  }
  return Number(raw);
}

// GET /api/reports/staff-activity-records?...&user_id=&activity_type=&page=&page_size=
function staffActivityRecords(ctx, period) {
  const page = wholeParam(ctx, 'page', 1, 1_000_000);
  const pageSize = wholeParam(ctx, 'page_size', PAGE_SIZE, MAX_PAGE_SIZE);
  const all = activities(ctx, period);
  return { records: all.slice((page - 1) * pageSize, page * pageSize), total: all.length, page, pageSize };
}

// The whole period's activities as the CSV file holds them (no pages).
function staffActivityCsv(ctx, period) {
  return activities(ctx, period).map((r) => [r.staffName, r.staffRole.replaceAll('_', ' '), r.activityType.replaceAll('_', ' '),
    r.patientName, r.visitCode, r.createdAt ?? '']);
}

// GET /api/reports/staff-list?site_id=: the accounts that work at the site (at the user's sites
// when none is named), as names and roles only.
function staffListReport(ctx) {
  const rows = staff.staffList(ctx, { siteIds: siteIdsOf(ctx) })
    .map((a) => ({ id: a.id, fullName: a.fullName, role: a.role }));
  return { data: rows };
}

module.exports = { staffActivityRecords, staffActivityCsv, staffListReport, KINDS };
