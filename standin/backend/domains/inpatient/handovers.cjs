'use strict';
// Clinical shift handovers of a site: one report per shift written by the nurse handing over,
// with a summary per patient and general notes; listed by site and shift day.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { patientById } = require('../patients/api.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { inScope } = require('../../site-access.cjs');

const HANDOVERS = 'clinical-handovers';
const SHIFTS = ['MORNING', 'AFTERNOON', 'NIGHT'];
const DAY = /^\d{4}-\d{2}-\d{2}$/;

// GET /api/clinical-handovers?site_id=&date=YYYY-MM-DD: the reports of the site's shift day.
function listHandovers(ctx) {
  const q = ctx.url.searchParams;
  const siteId = q.get('site_id');
  const date = q.get('date');
  if (date && !DAY.test(date)) throw new HttpError(400, 'BAD_QUERY', 'date must be YYYY-MM-DD.', { field: 'date' });
  if (siteId && !inScope(ctx.sites, siteId)) return { status: 200, body: { data: [] } };
  const rows = ctx.app.store.listAll(HANDOVERS)
    .filter((h) => inScope(ctx.sites, h.siteId) && (!siteId || h.siteId === siteId) && (!date || h.shiftDate === date));
  return { status: 200, body: { data: rows } };
}

// One patient's summary: its patient and three trimmed texts.
function summaryOf(raw, i) {
  if (raw === null || typeof raw !== 'object' || Array.isArray(raw)) {
    throw new HttpError(400, 'BAD_FIELD', `Patient summary ${i + 1} must be a record.`, { field: `patientSummaries[${i}]` });
  }
  const out = {};
  for (const key of ['patientId', 'patientName']) out[key] = fields.text(raw, key, `The ${key} of summary ${i + 1}`, { max: 200 });
  for (const key of ['keyIssues', 'pendingActions', 'alerts']) {
    out[key] = fields.text(raw, key, `The ${key} of summary ${i + 1}`, { multiline: true, max: 4000 }) ?? '';
  }
  return out;
}

// POST /api/clinical-handovers {siteId, wardId, shiftDate, shiftType, handoverByUserId,
// handoverToUserId, patientSummaries, generalNotes}: the author is the user who sends it.
async function createHandover(ctx) {
  const body = await readJsonObject(ctx.req);
  const siteId = fields.id(body, 'siteId', 'The site');
  if (!inScope(ctx.sites, siteId)) throw new HttpError(403, 'FORBIDDEN', 'This site is not one of yours.', { field: 'siteId' });
  const shiftDate = fields.text(body, 'shiftDate', 'The shift date', { required: true, max: 10 });
  if (!DAY.test(shiftDate)) throw new HttpError(400, 'BAD_FIELD', 'The shift date must be YYYY-MM-DD.', { field: 'shiftDate' });
  const shiftType = fields.oneOf(body, 'shiftType', 'The shift', SHIFTS, { upper: true });
  const wardId = fields.id(body, 'wardId', 'The ward', { required: false });
  const handoverToUserId = fields.id(body, 'handoverToUserId', 'The nurse taking over', { required: false });
  const summaries = fields.list(body, 'patientSummaries', 'The patient summaries', { required: false, fallback: [], max: 500 }).map(summaryOf);
  const generalNotes = fields.text(body, 'generalNotes', 'The general notes', { multiline: true, max: 8000 });
  const { store } = ctx.app;
  // A summary names a patient of the user's sites, or one lying in a bed of this site (registered
  // elsewhere, admitted here); another site's patient is not named, as if unknown.
  const here = new Set(store.query('admissions', '', { filters: [{ names: ['siteId'], values: [siteId] }, { names: ['status'], values: ['ADMITTED'] }] })
    .map((a) => String(a.patientId)));
  for (const s of summaries) {
    const patient = s.patientId ? patientById(store, s.patientId) : null;
    if (patient && !inScope(ctx.sites, patient.siteId) && !here.has(String(patient.id))) throw notFound();
  }
  if (wardId) {
    const ward = store.get('wards', '', wardId);
    if (!ward || ward.siteId !== siteId) throw new HttpError(400, 'BAD_FIELD', 'No such ward at this site.', { field: 'wardId' });
  }
  const at = now();
  const record = store.insert(HANDOVERS, '', {
    id: newId(), siteId, wardId: wardId ?? null, shiftDate, shiftType, handoverByUserId: ctx.session.user.id ?? null,
    handoverToUserId: handoverToUserId ?? null, patientSummaries: summaries, ...(generalNotes ? { generalNotes } : {}),
    createdAt: at, updatedAt: at,
  });
  return { status: 201, body: record };
}

module.exports = {
  routes: [
    { method: 'GET', path: '/api/clinical-handovers', handler: listHandovers, needs: { feature: 'handover', right: 'view' } },
    { method: 'POST', path: '/api/clinical-handovers', fields: { siteId: 'id', shiftDate: 'date', shiftType: 'text', wardId: 'id', handoverToUserId: 'id', patientSummaries: 'list', generalNotes: { kind: 'note', max: 8000 }, handoverByUserId: 'id' }, ids: { wardId: 'wards' }, handler: createHandover, needs: { feature: 'handover', right: 'create' } },
  ],
};
