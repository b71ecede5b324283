'use strict';
// Imaging requests: placed from a visit (/api/radiology-orders, camelCase as
// the visit workspace sends them, REQUESTED when made) and worked from the
// radiology inbox, which reads them in snake case with the patient, visit
// code and requester joined.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { requireEdit } = require('../../grants.cjs');
const { raiseAlert, imagingAlertsOn } = require('./critical-alerts.cjs');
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
  const visit = r.visitId ? store.get('visits', '', r.visitId) : null;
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
      const visit = r.visitId ? store.get('visits', '', r.visitId) : null;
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
  const { store } = ctx.app;
  const r = findRequest(store, ctx.params.id);
  const at = now();
  const critical = body.critical === true;
  const entry = {
    id: newId(), reportText: body.reportText, critical,
    criticalFinding: critical ? String(body.criticalFinding ?? '') : null,
    reportedByName: ctx.session.user.fullName ?? ctx.session.user.email ?? null, createdAt: at,
  };
  save(store, { ...r, status: 'REPORTED', reports: [...(Array.isArray(r.reports) ? r.reports : []), entry] });
  const visit = r.visitId ? store.get('visits', '', r.visitId) : null;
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

// The visit workspace's imaging order: one record, REQUESTED when made.
async function placeOrder(ctx) {
  requireEdit(ctx, ['visits', 'radiology', 'inpatient']);
  const body = await readJsonObject(ctx.req);
  if (typeof body.examType !== 'string' || body.examType.trim() === '') {
    throw new HttpError(400, 'BAD_EXAM', 'Name the examination.', { field: 'examType' });
  }
  const at = now();
  const record = {
    ...body, id: newId(), status: 'REQUESTED', requestedByName: ctx.session.user.fullName ?? null,
    reports: [], createdAt: at, updatedAt: at,
  };
  return { status: 201, body: ctx.app.store.insert(REQUESTS, '', record) };
}

function listOrders(ctx) {
  const visitId = ctx.url.searchParams.get('visitId') ?? ctx.url.searchParams.get('visit_id');
  const { store } = ctx.app;
  const rows = store.listAll(REQUESTS).filter((r) => (!visitId || r.visitId === visitId)
    && inScope(ctx.sites, siteOf(r) ?? siteOf(r.visitId ? store.get('visits', '', r.visitId) : null)));
  return { status: 200, body: { data: rows } };
}

module.exports = { inbox, one, schedule, setStatus, report, placeOrder, listOrders, REQUESTS };
