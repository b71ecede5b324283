'use strict';
// The incidents register: clinical and operational incidents reported at a site, moved one step
// at a time from OPEN through INVESTIGATING and RESOLVED to CLOSED.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { requireSite, scopeIds } = require('../../site-access.cjs');

const CATEGORIES = ['Medication Error', 'Equipment Failure', 'Specimen Handling', 'Safety Hazard', 'Patient Fall', 'Needle Stick',
  'Lab Error', 'Communication Failure', 'Billing Error', 'Patient Complaint', 'Other'];
const SEVERITIES = ['LOW', 'MEDIUM', 'HIGH', 'CRITICAL'];
const STATUSES = ['OPEN', 'INVESTIGATING', 'RESOLVED', 'CLOSED'];
// The one step each status may take.
const NEXT = { OPEN: 'INVESTIGATING', INVESTIGATING: 'RESOLVED', RESOLVED: 'CLOSED' };

const COLLECTION = 'incidents';

// The incidents of `siteIds` (null: every site), newest first.
function incidentsOf(store, siteIds) {
  const filters = siteIds ? [{ names: ['siteId'], values: siteIds }] : [];
  return store.query(COLLECTION, '', { filters }).reverse();
}

// GET /api/incidents?site_id=: one site's incidents (the router has checked the user works
// there), else those of the user's sites.
function list(ctx) {
  const named = (ctx.url.searchParams.get('site_id') ?? '').trim();
  const siteIds = named ? [named] : scopeIds(ctx.sites);
  return { status: 200, body: { data: incidentsOf(ctx.app.store, siteIds) } };
}

// POST /api/incidents {siteId, category, severity, description}
async function report(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const siteId = fields.id(body, 'siteId', 'The site');
  requireSite(ctx.sites, siteId);
  if (!store.get('sites', '', siteId)) throw new HttpError(400, 'BAD_FIELD', 'There is no such site.', { field: 'siteId' });
  const category = fields.oneOf(body, 'category', 'The category', CATEGORIES);
  const severity = fields.oneOf(body, 'severity', 'The severity', SEVERITIES, { required: false, fallback: 'LOW' });
  // The register's form accepts a description of blanks only; it must still be sent, as text.
  if (typeof body.description !== 'string') throw new HttpError(400, 'MISSING_FIELD', 'The description is missing.', { field: 'description' });
  const description = fields.text(body, 'description', 'The description', { multiline: true, max: 4000 });
  const at = now();
  const user = ctx.session.user;
  const incident = store.insert(COLLECTION, '', {
    id: newId(), siteId, category, severity, description, status: 'OPEN', reportedById: user.id,
    reportedByName: user.fullName ?? '', createdAt: at, updatedAt: at,
  });
  return { status: 201, body: incident };
}

// PATCH /api/incidents/:id {status}: one step forward, no other.
async function move(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const status = fields.oneOf(body, 'status', 'The status', STATUSES);
  return store.transaction(() => {
    const incident = store.get(COLLECTION, '', ctx.params.id);
    if (!incident) throw notFound();
    if (NEXT[incident.status] !== status) {
      const next = NEXT[incident.status];
      throw new HttpError(409, 'BAD_STEP', next
        ? `An incident that is ${incident.status.toLowerCase()} moves on to ${next.toLowerCase()} only.`
        : 'This incident is closed.', { field: 'status' });
    }
    const at = now();
    const user = ctx.session.user;
    const next = {
      ...incident, status, updatedAt: at,
      history: [...(incident.history ?? []), { from: incident.status, to: status, at, byId: user.id, byName: user.fullName ?? '' }],
    };
    store.update(COLLECTION, '', next);
    return { status: 200, body: next };
  });
}

// How many incidents were reported at `siteId` from `fromMs` (included) to `toMs` (excluded).
function incidentsReported(store, siteId, fromMs, toMs) {
  return incidentsOf(store, [siteId]).filter((i) => {
    const at = Date.parse(i.createdAt ?? '');
    return !Number.isNaN(at) && at >= fromMs && at < toMs;
  }).length;
}

module.exports = { list, report, move, incidentsReported, CATEGORIES, SEVERITIES, STATUSES, NEXT, COLLECTION };
