'use strict';
// The bookings patients made online with one of the hospital's practitioners, as reception turns
// them into visits: the list by status and day, one booking with its history, the documentation
// still owed on network visits, and the steps of a booking: accept, link a local patient (an
// existing record or a new provisional one), check in (which opens today's visit), reschedule,
// cancel and no-show. Each step is allowed from its statuses only and is kept in the history.
// A booking belongs to the site of its appointment and is seen only by that site's users.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { now, newId, SITE } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { inScope, scopeIds } = require('../../site-access.cjs');
const visits = require('../visits/api.cjs');
const patients = require('../patients/api.cjs');
const { orgOf, words } = require('./common.cjs');
const { deskObligations } = require('./network-documentation.cjs');

const BOOKINGS = 'network-bookings';
const STATUSES = ['REQUESTED', 'ACCEPTED', 'CHECKED_IN', 'COMPLETED', 'CANCELLED', 'NO_SHOW'];
const OPEN = ['REQUESTED', 'ACCEPTED'];
const BASES = ['EXISTING_RECORD', 'PROVISIONAL_CREATED'];
// The documentation a network consultation owes, raised when its visit opens.
const CONSULTATION_OWES = [{ label: 'Final diagnosis' }, { label: 'Treatment plan' }];

const DAY_RE = /^\d{4}-\d{2}-\d{2}$/;

// The instants [from, to) of a local calendar day "YYYY-MM-DD", as ISO texts; null when it is none.
function localDayBounds(day) {
  if (!DAY_RE.test(day)) return null;
  const [y, m, d] = day.split('-').map(Number);
  const from = new Date(y, m - 1, d);
  if (from.getFullYear() !== y || from.getMonth() !== m - 1 || from.getDate() !== d) return null;
  return [from.toISOString(), new Date(y, m - 1, d + 1).toISOString()];
}

// The booking as the bookings page reads it. The badge's `status` shows a checked-in booking whose
// visit has closed as completed; `bookingStatus`, which drives the steps, stays the stored one.
function shown(store, b, { withHistory = false } = {}) {
  const site = b.siteId ? store.get('sites', '', String(b.siteId)) : null;
  const visit = b.visitId ? visits.visitById(store, b.visitId) : null;
  const status = b.status === 'CHECKED_IN' && visit?.status === 'CLOSED' ? 'COMPLETED' : b.status;
  const row = {
    id: b.id, reference: b.reference, status, bookingStatus: b.status, requester: { ...(b.requester ?? {}) },
    practitioner: { name: b.practitionerName ?? null }, scheduledFor: b.scheduledFor, rescheduleCount: b.rescheduleCount ?? 0,
    site: site?.name ?? null, siteId: b.siteId ?? null, reason: b.reason ?? null, emergency: b.emergency === true,
    hospitalPatientId: b.hospitalPatientId ?? null, associationBasis: b.associationBasis ?? null, identityMatch: b.identityMatch ?? null,
    cancelledBy: b.cancelledBy ?? null, cancelledAt: b.cancelledAt ?? null, cancelReason: b.cancelReason ?? null,
    visitId: b.visitId ?? null, createdAt: b.createdAt, updatedAt: b.updatedAt,
  };
  if (withHistory) row.history = Array.isArray(b.history) ? b.history : [];
  return row;
}

const listStatements = new WeakMap();

// GET /api/network-bookings?status=&date=: the organisation's bookings at the user's sites, by
// status and the local day of their appointment, soonest first; filtered in SQL (status through
// its index, the day as the instants it spans).
function list(ctx) {
  const p = ctx.url.searchParams;
  const status = p.get('status') ?? '';
  const date = p.get('date') ?? '';
  if (status && !STATUSES.includes(status)) throw new HttpError(400, 'BAD_FIELD', 'Choose one of the booking statuses.', { field: 'status' });
  const bounds = date ? localDayBounds(date) : null;
  if (date && !bounds) throw new HttpError(400, 'BAD_FIELD', 'The date must be a day such as 2025-03-05.', { field: 'date' });
  const org = orgOf(ctx);
  const sites = scopeIds(ctx.sites);
  const where = ['collection = ?', "parent_id = ''", "data ->> '$.organizationId' = ?"];
  const args = [BOOKINGS, org];
  if (status) { where.push("data ->> '$.status' = ?"); args.push(status); }
  if (bounds) { where.push("data ->> '$.scheduledFor' >= ?", "data ->> '$.scheduledFor' < ?"); args.push(...bounds); }
  if (sites) { where.push(`${SITE} IN (${['', ...sites].map(() => '?').join(', ')})`); args.push('', ...sites); }
  const { store } = ctx.app;
  const sql = `SELECT data FROM records WHERE ${where.join(' AND ')} ORDER BY data ->> '$.scheduledFor', seq`;
  let cache = listStatements.get(store.db);
  if (!cache) listStatements.set(store.db, (cache = new Map()));
  if (!cache.has(sql)) cache.set(sql, store.db.prepare(sql));
  const rows = cache.get(sql).all(...args).map((r) => JSON.parse(r.data));
  return { status: 200, body: { bookings: rows.map((b) => shown(store, b)) } };
}

// One booking of the organisation at the user's sites, else 404.
function bookingOf(ctx) {
  const b = ctx.app.store.get(BOOKINGS, '', String(ctx.params.id));
  if (!b || String(b.organizationId) !== orgOf(ctx) || !inScope(ctx.sites, b.siteId)) throw notFound();
  return b;
}

// GET /api/network-bookings/:id
function detail(ctx) {
  return { status: 200, body: shown(ctx.app.store, bookingOf(ctx), { withHistory: true }) };
}

// 409 unless the booking is in one of `allowed`.
function requireStatus(b, allowed, what) {
  if (!allowed.includes(b.status)) {
    throw new HttpError(409, 'WRONG_STATUS', `A booking that is ${words(b.status).toLowerCase()} cannot be ${what}.`);
  }
}

function entry(ctx, type, at, extra = {}) {
  return { at, type, byName: ctx.session.user.fullName ?? null, byRole: ctx.session.user.role ?? null, ...extra };
}

// Runs `change` on the booking in one transaction and stores what it answers, with `type` added to
// the history; answers the booking as the page reads it.
function step(ctx, type, change, extra = () => ({})) {
  const { store } = ctx.app;
  return store.transaction(() => {
    const b = bookingOf(ctx);
    const at = now();
    const changes = change(b, at);
    const next = { ...b, ...changes, history: [...(b.history ?? []), entry(ctx, type, at, extra(changes))], updatedAt: at };
    store.update(BOOKINGS, '', next);
    return { status: 200, body: shown(store, next, { withHistory: true }) };
  });
}

// POST /api/network-bookings/:id/accept {}
async function accept(ctx) {
  await readJsonObject(ctx.req);
  return step(ctx, 'ACCEPTED', (b) => {
    requireStatus(b, ['REQUESTED'], 'accepted');
    return { status: 'ACCEPTED' };
  }, () => ({ to: 'ACCEPTED' }));
}

// A provisional patient at the booking's site, made from what the patient gave online.
function provisionalPatient(ctx, b) {
  const r = b.requester ?? {};
  const body = { firstName: r.firstName || 'Unknown', lastName: r.lastName || 'Patient', provisional: true, registrationSource: 'NETWORK_BOOKING',
    networkBookingReference: b.reference };
  if (typeof r.dateOfBirth === 'string' && DAY_RE.test(r.dateOfBirth)) body.dob = r.dateOfBirth;
  if (typeof r.phone === 'string' && r.phone) body.phone = r.phone;
  return patients.addPatient(ctx, body, b.siteId);
}

// How the linked record bears out the patient id claimed online: confirmed when the record holds it.
function identityOf(b, patient) {
  const claimed = b.requester?.claimedVeltoraPatientId;
  if (!claimed) return null;
  return patient && String(patient.veltoraPatientId ?? '') === String(claimed) ? 'CONFIRMED' : 'UNCONFIRMED';
}

// POST /api/network-bookings/:id/associate-patient, exactly {patientId} or {createProvisional: true}
async function associate(ctx) {
  const body = await readJsonObject(ctx.req);
  const keys = Object.keys(body);
  const existing = keys.length === 1 && keys[0] === 'patientId';
  if (!existing && !(keys.length === 1 && keys[0] === 'createProvisional' && body.createProvisional === true)) {
    throw new HttpError(400, 'BAD_FIELD', 'Send either the patient to link or createProvisional true, and nothing else.', { field: keys.length === 1 ? keys[0] : 'patientId' });
  }
  const patientId = existing ? fields.text(body, 'patientId', 'The patient', { required: true, max: 100 }) : null;
  return step(ctx, existing ? 'PATIENT_MATCHED' : 'PROVISIONAL_PATIENT_CREATED', (b) => {
    requireStatus(b, ['ACCEPTED'], 'matched to a patient');
    if (b.hospitalPatientId) throw new HttpError(409, 'ALREADY_MATCHED', 'This booking is already linked to a patient record.');
    let patient;
    if (existing) {
      patient = patients.patientById(ctx.app.store, patientId);
      if (!patient || !inScope(ctx.sites, patient.siteId)) throw new HttpError(404, 'NOT_FOUND', 'The patient is not on the register.', { field: 'patientId' });
      if (patient.siteId && b.siteId && String(patient.siteId) !== String(b.siteId)) {
        throw new HttpError(409, 'OTHER_SITE', 'The patient is registered at another site than the booking\'s.', { field: 'patientId' });
      }
    } else {
      patient = provisionalPatient(ctx, b);
    }
    return { hospitalPatientId: String(patient.id), associationBasis: existing ? 'EXISTING_RECORD' : 'PROVISIONAL_CREATED', identityMatch: identityOf(b, patient) };
  }, (c) => ({ patientId: c.hospitalPatientId }));
}

// Today's visit of the booking, from the network (its documentation panel applies), with the
// consultation's documentation owed.
function openVisit(ctx, b, patientId, emergency, at) {
  const visit = visits.addVisit(ctx, {
    patientId, siteId: b.siteId, organizationId: b.organizationId, visitType: 'OPD', category: 'Consultation', visitDate: at, status: 'REGISTERED',
    origin: 'VELTORA_NETWORK', visitPriority: emergency ? 'EMERGENCY' : 'NORMAL', billMode: 'CASH', coPayPercent: 0,
    toSeeDoctorName: b.practitionerName ?? null, bookingReference: b.reference, networkBookingId: b.id,
  });
  ctx.app.store.insert('network-obligations', '', {
    id: newId(), visitId: visit.id, bookingReference: b.reference, serviceType: 'DOCTOR_CONSULTATION', status: 'AWAITING',
    missing: CONSULTATION_OWES, createdAt: at, updatedAt: at,
  });
  return visit;
}

// POST /api/network-bookings/:id/check-in {emergency}: an accepted, matched booking is checked in;
// an emergency one from request or acceptance, with a provisional patient when none is linked.
async function checkIn(ctx) {
  const body = await readJsonObject(ctx.req);
  const emergency = body.emergency === true;
  return step(ctx, emergency ? 'EMERGENCY_CHECKED_IN' : 'CHECKED_IN', (b, at) => {
    requireStatus(b, emergency ? OPEN : ['ACCEPTED'], 'checked in');
    const changes = { status: 'CHECKED_IN', checkedInAt: at };
    if (!b.hospitalPatientId) {
      if (!emergency) throw new HttpError(409, 'NOT_MATCHED', 'Match the booking to a patient record before checking in.');
      const patient = provisionalPatient(ctx, b);
      Object.assign(changes, { hospitalPatientId: String(patient.id), associationBasis: 'PROVISIONAL_CREATED', identityMatch: identityOf(b, patient) });
    }
    if (emergency) changes.emergency = true;
    changes.visitId = openVisit(ctx, b, changes.hospitalPatientId ?? b.hospitalPatientId, emergency, at).id;
    return changes;
  }, (c) => ({ to: 'CHECKED_IN', visitId: c.visitId }));
}

// POST /api/network-bookings/:id/reschedule {scheduledFor}: a future instant with its zone.
async function reschedule(ctx) {
  const body = await readJsonObject(ctx.req);
  const t = fields.text(body, 'scheduledFor', 'The new time', { required: true, max: 40 });
  if (!/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d{1,3})?)?(Z|[+-]\d{2}:\d{2})$/.test(t) || Number.isNaN(Date.parse(t))) {
    throw new HttpError(400, 'BAD_FIELD', 'The new time must be a date and time with its zone, such as 2025-03-05T06:00:00.000Z.', { field: 'scheduledFor' });
  }
  const when = new Date(Date.parse(t)).toISOString();
  if (Date.parse(when) <= Date.now()) throw new HttpError(400, 'BAD_FIELD', 'The new time must be in the future.', { field: 'scheduledFor' });
  return step(ctx, 'RESCHEDULED', (b) => {
    requireStatus(b, OPEN, 'rescheduled');
    return { scheduledFor: when, rescheduleCount: (b.rescheduleCount ?? 0) + 1, previousScheduledFor: b.scheduledFor };
  }, () => ({ to: when }));
}

// POST /api/network-bookings/:id/cancel {reason}: the reason may be empty.
async function cancel(ctx) {
  const body = await readJsonObject(ctx.req);
  const reason = fields.text(body, 'reason', 'The reason', { multiline: true, max: 500 }) ?? '';
  return step(ctx, 'CANCELLED', (b, at) => {
    requireStatus(b, OPEN, 'cancelled');
    return { status: 'CANCELLED', cancelledBy: 'HOSPITAL', cancelledAt: at, cancelReason: reason || null };
  }, () => ({ to: 'CANCELLED' }));
}

// POST /api/network-bookings/:id/no-show {}: an accepted booking whose time has passed.
async function noShow(ctx) {
  await readJsonObject(ctx.req);
  return step(ctx, 'NO_SHOW', (b) => {
    requireStatus(b, ['ACCEPTED'], 'marked as a no-show');
    const due = Date.parse(b.scheduledFor);
    if (Number.isNaN(due) || due >= Date.now()) throw new HttpError(409, 'NOT_DUE', 'The appointment time has not passed yet.');
    return { status: 'NO_SHOW' };
  }, () => ({ to: 'NO_SHOW' }));
}

// GET /api/network-bookings/:id/candidates: the local records that may be the patient who booked,
// at the booking's site, by name and birth date. Nothing is linked here.
function candidates(ctx) {
  const b = bookingOf(ctx);
  const r = b.requester ?? {};
  const sites = b.siteId ? [String(b.siteId)] : scopeIds(ctx.sites);
  const found = patients.matchCandidates(ctx.app.store, { firstName: r.firstName, lastName: r.lastName, dob: r.dateOfBirth }, sites);
  return {
    status: 200,
    body: {
      candidates: found.map((p) => ({
        patientId: p.id, name: [p.firstName, p.lastName].filter(Boolean).join(' '), patientCode: p.patientCode ?? null,
        dateOfBirth: p.dob ?? p.dateOfBirth ?? null, phone: p.phone ?? null,
      })),
    },
  };
}

// GET /api/network-bookings/documentation-gaps: per network visit at the user's sites, the
// documentation it still owes (service and state, e.g. PHARMACY_OVERDUE). Information only.
function documentationGaps(ctx) {
  const byVisit = new Map();
  for (const o of deskObligations(ctx)) {
    if (o.status === 'COMPLETE') continue;
    const item = byVisit.get(o.visitId) ?? { bookingReference: o.bookingReference ?? null, visitCode: o.visitCode ?? null, visitId: o.visitId, gaps: [] };
    item.gaps.push(`${o.serviceType}_${o.status}`);
    byVisit.set(o.visitId, item);
  }
  return { status: 200, body: { gaps: [...byVisit.values()] } };
}

module.exports = {
  BOOKINGS, STATUSES, BASES, localDayBounds, list, detail, accept, associate, checkIn, reschedule, cancel, noShow, candidates, documentationGaps,
};
