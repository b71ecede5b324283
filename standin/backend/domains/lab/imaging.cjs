'use strict';
// Imaging requests as the radiology inbox works them: read in snake case with
// the patient, visit code and requester joined, scheduled, marked done and
// reported. The visit's side of them (placing, listing with the report,
// cancelling, charging) is radiology.cjs.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { requireEdit } = require('../../grants.cjs');
const fields = require('../../fields.cjs');
const { raiseAlert, imagingAlertsOn } = require('./critical-alerts.cjs');
const visits = require('../visits/api.cjs');
const { inScope } = require('../../site-access.cjs');

const REQUESTS = 'radiology-orders';
const STATUSES = new Set(['REQUESTED', 'SCHEDULED', 'DONE', 'REPORTED', 'CANCELLED']);

const siteOf = (record) => record?.siteId ?? record?.site_id ?? null;

function findRequest(store, id) {
  const r = store.get(REQUESTS, '', id);
  if (!r) throw notFound();
  return r;
}

function save(store, record) {
  return store.update(REQUESTS, '', { ...record, updatedAt: now() });
}

function snake(store, r, withReports) {
  const visit = r.visitId ? visits.visitById(store, r.visitId) : null;
  const patient = store.get('patients', '', r.patientId ?? visit?.patientId ?? '') ?? null;
  const out = {
    id: r.id,
    type: r.examType ?? null,
    body_part: r.bodyPart ?? null,
    priority: r.urgency ?? null,
    status: r.status ?? 'REQUESTED',
    clinical_notes: r.clinicalIndication ?? null,
    patient_name: patient ? `${patient.firstName ?? ''} ${patient.lastName ?? ''}`.trim() : null,
    patient_code: patient?.patientCode ?? null,
    visit_code: visit?.visitCode ?? null,
    requested_by_name: r.requestedByName ?? null,
    created_at: r.createdAt ?? null,
    scheduled_for: r.scheduledFor ?? null,
  };
  if (withReports) {
    out.reports = (Array.isArray(r.reports) ? r.reports : []).map((p) => ({
      id: p.id, report_text: p.reportText, critical: p.critical === true, critical_finding: p.criticalFinding ?? null,
      reported_by_name: p.reportedByName ?? null, created_at: p.createdAt,
    }));
  }
  return out;
}

function inbox(ctx) {
  const { store } = ctx.app;
  const siteId = ctx.url.searchParams.get('siteId');
  const status = ctx.url.searchParams.get('status');
  const rows = store.listAll(REQUESTS)
    .filter((r) => {
      const visit = r.visitId ? visits.visitById(store, r.visitId) : null;
      const site = siteOf(r) ?? siteOf(visit);
      return inScope(ctx.sites, site) && (!siteId || site === siteId);
    })
    .filter((r) => !status || (r.status ?? 'REQUESTED') === status)
    .map((r) => snake(store, r, false));
  return { status: 200, body: { data: rows } };
}

function one(ctx) {
  return { status: 200, body: snake(ctx.app.store, findRequest(ctx.app.store, ctx.params.id), true) };
}

async function schedule(ctx) {
  requireEdit(ctx, ['radiology']);
  const body = await readJsonObject(ctx.req);
  if (typeof body.scheduledFor !== 'string' || Number.isNaN(Date.parse(body.scheduledFor))) {
    throw new HttpError(400, 'BAD_DATE', 'The examination time must be an ISO-8601 date and time.', { field: 'scheduledFor' });
  }
  const r = findRequest(ctx.app.store, ctx.params.id);
  save(ctx.app.store, { ...r, status: 'SCHEDULED', scheduledFor: new Date(body.scheduledFor).toISOString() });
  return { status: 200, body: { ok: true } };
}

async function setStatus(ctx) {
  requireEdit(ctx, ['radiology']);
  const body = await readJsonObject(ctx.req);
  if (!STATUSES.has(body.status)) {
    throw new HttpError(400, 'BAD_STATUS', 'The status must be one of the imaging statuses.', { field: 'status' });
  }
  const r = findRequest(ctx.app.store, ctx.params.id);
  save(ctx.app.store, { ...r, status: body.status });
  return { status: 200, body: { ok: true } };
}

async function report(ctx) {
  requireEdit(ctx, ['radiology']);
  const body = await readJsonObject(ctx.req);
  if (typeof body.reportText !== 'string' || body.reportText.trim() === '') {
    throw new HttpError(400, 'BAD_REPORT', 'The report needs its text.', { field: 'reportText' });
  }
  // Checked as text, kept as typed.
  fields.text(body, 'reportText', 'The report', { multiline: true });
  if (body.critical !== undefined && typeof body.critical !== 'boolean') {
    throw new HttpError(400, 'BAD_FIELD', 'critical must be true or false.', { field: 'critical' });
  }
  const critical = body.critical === true;
  const finding = critical ? fields.text(body, 'criticalFinding', 'The critical finding', { max: 500 }) : null;
  const { store } = ctx.app;
  const r = findRequest(store, ctx.params.id);
  const at = now();
  const entry = {
    id: newId(), reportText: body.reportText, critical,
    criticalFinding: critical ? finding ?? '' : null,
    reportedByName: ctx.session.user.fullName ?? ctx.session.user.email ?? null, createdAt: at,
  };
  save(store, { ...r, status: 'REPORTED', reports: [...(Array.isArray(r.reports) ? r.reports : []), entry] });
  const visit = r.visitId ? visits.visitById(store, r.visitId) : null;
  const siteId = siteOf(r) ?? siteOf(visit);
  if (critical && imagingAlertsOn(store, siteId)) {
    const patient = store.get('patients', '', r.patientId ?? visit?.patientId ?? '');
    raiseAlert(store, {
      parameter: r.examType ?? 'Imaging', detail: entry.criticalFinding || body.reportText.slice(0, 200),
      patientName: patient ? `${patient.firstName ?? ''} ${patient.lastName ?? ''}`.trim() : null,
      visitCode: visit?.visitCode ?? null, visitId: r.visitId ?? null, siteId, source: 'IMAGING',
    });
  }
  return { status: 200, body: { ok: true } };
}

module.exports = { inbox, one, schedule, setStatus, report, REQUESTS };
