'use strict';
// Patients' online requests for a visit at home, and the facility's offer (areas, services with its
// own prices, days, hours, a daily limit). A request is accepted with a time and a clinician, which
// makes that clinician's home-care visit; the request follows the visit and completes with it.
// The patient's contact details are released to staff only once the request is accepted.

const { HttpError, readJsonObject, notFound } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { inScope } = require('../../site-access.cjs');
const { ADMIN_PORTAL_ROLES, ROLE_GROUPS } = require('../../permissions.cjs');
const staff = require('../staff/api.cjs');
const orgsetup = require('../orgsetup/api.cjs');
const { HOME_CARE, addHomeVisit } = require('./specialty.cjs');

const REQUESTS = 'home-visit-requests';
const SETTINGS = 'home-visit-settings';
const PAYMENT_STATES = ['NOT_COLLECTED', 'COLLECTED', 'WAIVED'];
const ADMINS = [...ADMIN_PORTAL_ROLES];
// The service catalogue patients choose from: code → label.
const SERVICE_CATALOGUE = {
  NURSING_CARE: 'Nursing care at home',
  WOUND_CARE: 'Wound dressing',
  ELDERLY_REVIEW: 'Elderly care review',
  POSTNATAL_CHECK: 'Postnatal mother and baby check',
  PHYSIO_HOME: 'Physiotherapy at home',
  SAMPLE_COLLECTION: 'Sample collection',
};
// The areas a facility may serve.
const LOCALITIES = [
  { slug: 'kampala', name: 'Kampala', kind: 'CITY' },
  { slug: 'kampala-central', name: 'Kampala Central', kind: 'DIVISION' },
  { slug: 'kawempe', name: 'Kawempe', kind: 'DIVISION' },
  { slug: 'makindye', name: 'Makindye', kind: 'DIVISION' },
  { slug: 'nakawa', name: 'Nakawa', kind: 'DIVISION' },
  { slug: 'rubaga', name: 'Rubaga', kind: 'DIVISION' },
  { slug: 'entebbe', name: 'Entebbe', kind: 'CITY' },
  { slug: 'mukono', name: 'Mukono', kind: 'TOWN' },
  { slug: 'wakiso', name: 'Wakiso', kind: 'TOWN' },
];
const CLINICAL = ROLE_GROUPS.find(([name]) => name === 'Clinical')[1];

const text = (value) => (typeof value === 'string' ? value : '');
const bad = (field, message) => new HttpError(400, 'INVALID_FIELD', message, { field });
const conflict = (message) => new HttpError(409, 'BAD_STATUS', message);

// ---- Settings -------------------------------------------------------------------------------------

const EMPTY = { accepting: false, localities: [], services: [], fees: {}, weekdays: [], available24x7: false, windowStart: '',
  windowEnd: '', maxPerDay: null, publicNote: '' };

function settingsOf(store) {
  const { id, createdAt, updatedAt, ...s } = store.get(SETTINGS, '', 'org') ?? { id: 'org', ...EMPTY };
  return { ...EMPTY, ...s };
}

// Why patients cannot find the facility now; empty when nothing stands in the way.
function readinessReasons(s) {
  const reasons = [];
  if (!s.accepting) reasons.push('Requests are switched off.');
  if (!s.localities.length) reasons.push('No area is chosen.');
  if (!s.services.length) reasons.push('No service is chosen.');
  if (s.services.length && !s.services.some((c) => s.fees[c] !== undefined && s.fees[c] !== '')) reasons.push('No chosen service has your price.');
  return reasons;
}

function getSettings(ctx) {
  const s = settingsOf(ctx.app.store);
  return { status: 200, body: { settings: s, readiness: { reasons: readinessReasons(s) }, canEdit: ADMINS.includes(ctx.session.user?.role),
    services: SERVICE_CATALOGUE } };
}

const HHMM = /^([01]\d|2[0-3]):[0-5]\d$/;

async function putSettings(ctx) {
  const body = await readJsonObject(ctx.req);
  if (typeof body.accepting !== 'boolean') throw bad('accepting', 'Say whether requests are accepted.');
  if (typeof body.available24x7 !== 'boolean') throw bad('available24x7', 'Say whether you visit at any hour.');
  const texts = (key, what) => {
    const list = body[key];
    if (!Array.isArray(list) || list.some((v) => typeof v !== 'string')) throw bad(key, `The ${what} must be a list.`);
    return [...new Set(list)];
  };
  const localities = texts('localities', 'areas');
  const services = texts('services', 'services');
  if (!Array.isArray(body.weekdays) || body.weekdays.some((d) => !Number.isInteger(d) || d < 0 || d > 6)) {
    throw bad('weekdays', 'Days are numbers from 0 (Sunday) to 6 (Saturday).');
  }
  const fees = {};
  if (!body.fees || typeof body.fees !== 'object' || Array.isArray(body.fees)) throw bad('fees', 'The prices must be a record.');
  for (const [code, fee] of Object.entries(body.fees)) {
    if (fee === '' || fee === null) continue;
    const number = typeof fee === 'number' ? fee : typeof fee === 'string' && /^\s*\d+(\.\d+)?\s*$/.test(fee) ? Number(fee) : NaN;
    if (!Number.isFinite(number) || number < 0) throw bad(`fees.${code}`, `The price of ${SERVICE_CATALOGUE[code] ?? code} must be a number of at least 0.`);
    fees[code] = number;
  }
  const start = text(body.windowStart);
  const end = text(body.windowEnd);
  if (typeof body.windowStart !== 'string' || typeof body.windowEnd !== 'string') throw bad('windowStart', 'The hours must be text.');
  if ((start || end) && !(HHMM.test(start) && HHMM.test(end))) {
    throw bad(HHMM.test(start) ? 'windowEnd' : 'windowStart', 'Give both hours as HH:MM (for example 08:00), or leave both empty.');
  }
  if (body.maxPerDay !== null && !(Number.isInteger(body.maxPerDay) && body.maxPerDay > 0)) throw bad('maxPerDay', 'The daily limit must be a whole number above 0, or empty.');
  if (typeof body.publicNote !== 'string' || [...body.publicNote].length > 300) throw bad('publicNote', 'The note is text of at most 300 characters.');
  const store = ctx.app.store;
  const at = now();
  const old = store.get(SETTINGS, '', 'org');
  const record = { id: 'org', accepting: body.accepting, localities, services, fees, weekdays: [...new Set(body.weekdays)],
    available24x7: body.available24x7, windowStart: start, windowEnd: end, maxPerDay: body.maxPerDay, publicNote: body.publicNote,
    createdAt: old?.createdAt ?? at, updatedAt: at };
  if (old) store.update(SETTINGS, '', record); else store.insert(SETTINGS, '', record);
  return getSettings(ctx);
}

function localities() {
  return { status: 200, body: { localities: LOCALITIES } };
}

// ---- Requests -------------------------------------------------------------------------------------

// The request as staff see it: contact details and the surname only once released, the visit's
// status beside it, the fee from the facility's own price.
function shown(store, r) {
  const visit = r.visitId ? store.get(HOME_CARE, '', r.visitId) : null;
  const p = r.patient ?? {};
  const released = r.detailsReleased === true;
  const out = {
    ...r,
    serviceLabel: SERVICE_CATALOGUE[r.serviceCode] ?? r.serviceCode,
    patient: released
      ? { firstName: p.firstName ?? '', lastName: p.lastName ?? '', phone: p.phone ?? null, address: p.address ?? null,
        dateOfBirth: p.dateOfBirth ?? null, detailsReleased: true }
      : { firstName: p.firstName ?? '', detailsReleased: false },
    assignedName: visit?.assignedName ?? r.assignedName ?? null,
    visitStatus: visit?.status ?? null,
  };
  delete out.detailsReleased;
  delete out.siteId;
  for (const key of Object.keys(out)) if (out[key] === null || out[key] === undefined) delete out[key];
  return out;
}

function list(ctx) {
  const store = ctx.app.store;
  const status = ctx.url.searchParams.get('status') ?? '';
  const requests = store.list(REQUESTS).filter((r) => inScope(ctx.sites, r.siteId) && (!status || r.status === status))
    .sort((a, b) => String(b.createdAt).localeCompare(String(a.createdAt)))
    .map((r) => shown(store, r));
  return { status: 200, body: { requests } };
}

function requestInScope(ctx) {
  const r = ctx.app.store.get(REQUESTS, '', String(ctx.params.id));
  if (!r || !inScope(ctx.sites, r.siteId)) throw notFound();
  return r;
}

function getOne(ctx) {
  return { status: 200, body: shown(ctx.app.store, requestInScope(ctx)) };
}

function eligible(ctx) {
  return staff.staffList(ctx).filter((a) => CLINICAL.includes(a.role));
}

function clinicians(ctx) {
  requestInScope(ctx);
  return { status: 200, body: { clinicians: eligible(ctx).map((a) => ({ id: a.id, name: a.fullName, role: a.role })) } };
}

function event(type, by) {
  return { at: now(), type, by: by ?? null };
}

function save(store, r, changes, type, by) {
  const next = { ...r, ...changes, history: [...(r.history ?? []), event(type, by)], updatedAt: now() };
  store.update(REQUESTS, '', next);
  return next;
}

function reasonOf(body) {
  const reason = text(body.reason);
  if (reason.trim().length < 3) throw bad('reason', 'Give a reason of at least 3 characters.');
  if ([...reason].length > 300) throw bad('reason', 'The reason is at most 300 characters.');
  return reason;
}

function whenOf(body) {
  const when = Date.parse(text(body.scheduledFor));
  if (Number.isNaN(when)) throw bad('scheduledFor', 'Choose the date and time of the visit.');
  if (when < Date.now() - 86400000) throw bad('scheduledFor', 'The visit cannot be in the past.');
  return new Date(when).toISOString();
}

function visitOf(store, r) {
  return r.visitId ? store.get(HOME_CARE, '', r.visitId) : null;
}

function requireScheduled(store, r) {
  const visit = visitOf(store, r);
  if (r.status !== 'ACCEPTED' || visit?.status !== 'SCHEDULED') throw conflict('Only a scheduled visit that has not started can be changed.');
  return visit;
}

async function act(ctx) {
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  const by = ctx.session.user?.fullName;
  const action = ctx.params.action;
  const result = store.transaction(() => {
    const r = requestInScope(ctx);
    switch (action) {
      case 'accept': {
        if (r.status !== 'REQUESTED') throw conflict('Only a new request can be accepted.');
        const scheduledFor = whenOf(body);
        const clinician = eligible(ctx).find((a) => a.id === String(body.assignedUserId ?? ''));
        if (!clinician) throw bad('assignedUserId', 'Choose a clinician of this facility.');
        const p = r.patient ?? {};
        const visit = addHomeVisit(store, { patientId: r.patientId ?? null, patientName: `${p.firstName ?? ''} ${p.lastName ?? ''}`.trim(),
          siteId: r.siteId, scheduledFor, address: p.address || r.locality || '',
          reason: `${SERVICE_CATALOGUE[r.serviceCode] ?? r.serviceCode}${r.reason ? `: ${r.reason}` : ''}`,
          assignedUserId: clinician.id, assignedName: clinician.fullName, requestId: r.id });
        return save(store, r, { status: 'ACCEPTED', scheduledFor, visitId: visit.id, assignedUserId: clinician.id, assignedName: clinician.fullName,
          detailsReleased: true }, 'ACCEPTED', by);
      }
      case 'decline': {
        if (r.status !== 'REQUESTED') throw conflict('Only a new request can be declined.');
        return save(store, r, { status: 'DECLINED', declineReason: reasonOf(body) }, 'DECLINED', by);
      }
      case 'cancel': {
        const visit = requireScheduled(store, r);
        const reason = reasonOf(body);
        store.update(HOME_CARE, '', { ...visit, status: 'CANCELLED', cancelReason: reason, updatedAt: now() });
        return save(store, r, { status: 'CANCELLED', cancelReason: reason, rescheduleRequestedFor: null, rescheduleNote: null }, 'CANCELLED', by);
      }
      case 'decline-reschedule': {
        requireScheduled(store, r);
        if (!r.rescheduleRequestedFor) throw conflict('The patient has not asked for another time.');
        return save(store, r, { rescheduleRequestedFor: null, rescheduleNote: null, rescheduleDeclineReason: reasonOf(body) }, 'RESCHEDULE_DECLINED', by);
      }
      case 'reschedule': {
        const visit = requireScheduled(store, r);
        const scheduledFor = whenOf(body);
        store.update(HOME_CARE, '', { ...visit, scheduledFor, updatedAt: now() });
        return save(store, r, { scheduledFor, rescheduleRequestedFor: null, rescheduleNote: null }, 'RESCHEDULED', by);
      }
      case 'payment': {
        if (!['ACCEPTED', 'COMPLETED'].includes(r.status)) throw conflict('Payment is noted only on a scheduled or completed visit.');
        if (!PAYMENT_STATES.includes(body.paymentState)) throw bad('paymentState', 'Choose whether payment was collected.');
        if (typeof body.paymentNote !== 'string' || [...body.paymentNote].length > 200) throw bad('paymentNote', 'The note is text of at most 200 characters.');
        return save(store, r, { paymentState: body.paymentState, paymentNote: body.paymentNote.trim() ? body.paymentNote : null }, 'PAYMENT_NOTED', by);
      }
      default: throw notFound();
    }
  });
  return { status: 200, body: shown(store, result) };
}

// The home-care visit of a request moved: a completed visit completes the request with its outcome.
function followVisit(store, visit) {
  if (!visit.requestId || visit.status !== 'COMPLETED') return;
  const r = store.get(REQUESTS, '', visit.requestId);
  if (!r || r.status !== 'ACCEPTED') return;
  save(store, r, { status: 'COMPLETED', outcome: visit.documentation?.careGiven || 'Visit completed', rescheduleRequestedFor: null,
    rescheduleNote: null }, 'COMPLETED', visit.assignedName);
}

const reception = { feature: 'home-visits' };
const editing = { feature: 'home-visits', right: 'edit' };

module.exports = {
  homeVisitRoutes: [
    { method: 'GET', path: '/api/home-visit-requests', handler: list, needs: reception },
    { method: 'GET', path: '/api/home-visit-requests/settings', handler: getSettings, needs: reception },
    { method: 'PUT', path: '/api/home-visit-requests/settings', fields: { accepting: 'flag', available24x7: 'flag', localities: 'list', services: 'list', weekdays: 'list', fees: 'record', windowStart: 'text', windowEnd: 'text', maxPerDay: 'decimal', publicNote: 'note' }, handler: putSettings, needs: { roles: ADMINS } },
    { method: 'GET', path: '/api/home-visit-requests/:id', handler: getOne, needs: reception },
    { method: 'GET', path: '/api/home-visit-requests/:id/clinicians', handler: clinicians, needs: editing },
    { method: 'POST', path: '/api/home-visit-requests/:id/:action', fields: { reason: 'note', scheduledFor: 'date', assignedUserId: 'id', paymentState: 'text', paymentNote: 'note' }, handler: act, needs: editing },
    { method: 'GET', path: '/api/public/home-visits/localities', handler: localities, needs: reception },
  ],
  REQUESTS, SETTINGS, SERVICE_CATALOGUE, LOCALITIES, followVisit, firstSiteId: orgsetup.firstSiteId,
};
