'use strict';
// Appointments of the front desk: today's list of a site, the queue's
// filtered list, booking, check-in (and cancelling through the same path),
// and the queue's status moves. Stored as the `appointments` collection of the
// record store; the patient, provider, department, site and service names
// are joined in when listed.

const { HttpError, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const installcare = require('../installcare/api.cjs');

const COLLECTION = 'appointments';
const TYPES = new Set(['IN_PERSON', 'VIDEO', 'AUDIO', 'CHAT']);
// The queue's moves: from → allowed targets.
const MOVES = {
  REQUESTED: ['CONFIRMED', 'COMPLETED', 'CANCELLED'],
  CONFIRMED: ['COMPLETED', 'CANCELLED', 'NO_SHOW'],
};

function named(store, collection, id) {
  if (!id) return null;
  const record = store.get(collection, '', String(id));
  return record ? { id: record.id, name: record.name ?? '' } : null;
}

function providerName(provider) {
  return provider?.displayName || provider?.user?.fullName || null;
}

// The record as the screens read it.
function shaped(store, appointment) {
  const patient = appointment.patientId ? store.get('patients', '', String(appointment.patientId)) : null;
  const provider = appointment.providerId ? store.get('providers', '', String(appointment.providerId)) : null;
  const out = {
    ...appointment,
    patient: patient
      ? { id: patient.id, firstName: patient.firstName ?? '', lastName: patient.lastName ?? '',
          patientCode: patient.patientCode ?? patient.patientNumber ?? '' }
      : null,
    providerName: providerName(provider),
    provider: provider ? { id: provider.id, displayName: providerName(provider) } : null,
    department: named(store, 'departments', appointment.departmentId ?? provider?.departmentId),
    site: named(store, 'sites', appointment.siteId),
  };
  if (appointment.serviceId) out.service = named(store, 'services', appointment.serviceId);
  return out;
}

// The local calendar day of an instant, as YYYY-MM-DD.
function localDay(value) {
  const d = new Date(value);
  if (Number.isNaN(d.getTime())) return null;
  const pad = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

function bySchedule(a, b) {
  return String(a.scheduledFor ?? '').localeCompare(String(b.scheduledFor ?? ''));
}

function today(ctx) {
  const siteId = ctx.url.searchParams.get('site_id') ?? '';
  const day = localDay(Date.now());
  const list = ctx.app.store.query(COLLECTION, '', { filters: [{ names: ['siteId'], values: [siteId] }] })
    .filter((a) => localDay(a.scheduledFor) === day)
    .sort(bySchedule)
    .map((a) => shaped(ctx.app.store, a));
  return { status: 200, body: list };
}

function list(ctx) {
  const params = ctx.url.searchParams;
  const filters = [{ names: ['siteId'], values: [params.get('site_id') ?? ''] }];
  if (params.has('department_id')) filters.push({ names: ['departmentId'], values: [params.get('department_id')] });
  if (params.has('status')) filters.push({ names: ['status'], values: [params.get('status')] });
  const rows = ctx.app.store.query(COLLECTION, '', { filters }).map((a) => shaped(ctx.app.store, a));
  return { status: 200, body: rows };
}

async function create(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  if (!body.patientId || !store.get('patients', '', String(body.patientId))) {
    throw new HttpError(400, 'BAD_BODY', 'Choose a registered patient.', { field: 'patientId' });
  }
  if (!body.siteId || !store.get('sites', '', String(body.siteId))) {
    throw new HttpError(400, 'BAD_BODY', 'Choose the site of the appointment.', { field: 'siteId' });
  }
  if (Number.isNaN(new Date(body.scheduledFor ?? '').getTime())) {
    throw new HttpError(400, 'BAD_BODY', 'Choose the date and time of the appointment.', { field: 'scheduledFor' });
  }
  const type = body.appointmentType ?? 'IN_PERSON';
  if (!TYPES.has(type)) throw new HttpError(400, 'BAD_BODY', 'Unknown appointment type.', { field: 'appointmentType' });
  let departmentId = null;
  if (body.providerId != null) {
    const provider = store.get('providers', '', String(body.providerId));
    if (!provider) throw new HttpError(400, 'BAD_BODY', 'This provider does not exist.', { field: 'providerId' });
    departmentId = provider.departmentId ?? null;
  }
  const at = now();
  const record = {
    id: newId(),
    patientId: String(body.patientId),
    siteId: String(body.siteId),
    providerId: body.providerId != null ? String(body.providerId) : null,
    departmentId,
    scheduledFor: new Date(body.scheduledFor).toISOString(),
    appointmentType: type,
    bookingType: 'BOOKED',
    notes: typeof body.notes === 'string' ? body.notes : null,
    reason: typeof body.reason === 'string' && body.reason.trim() !== '' ? body.reason : null,
    status: 'PENDING',
    createdAt: at,
    updatedAt: at,
  };
  store.insert(COLLECTION, '', record);
  installcare.noteWrite(store, 'appointments', record);
  return { status: 201, body: shaped(store, record) };
}

function found(store, id) {
  const record = store.get(COLLECTION, '', id);
  if (!record) throw new HttpError(404, 'NOT_FOUND', 'This appointment does not exist.');
  return record;
}

// {} records the arrival (only from PENDING); {"status":"CANCELLED"} cancels
// a pending appointment and records no arrival.
async function checkIn(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const record = found(store, ctx.params.id);
  if (record.status !== 'PENDING') {
    throw new HttpError(409, 'BAD_STATUS', `This appointment is ${record.status.toLowerCase().replace(/_/g, ' ')}, not pending.`);
  }
  let next;
  if (body.status === 'CANCELLED') next = { ...record, status: 'CANCELLED' };
  else if (body.status === undefined) next = { ...record, status: 'ARRIVED', arrivedAt: now() };
  else throw new HttpError(400, 'BAD_BODY', 'Check-in takes no status but CANCELLED.', { field: 'status' });
  next.updatedAt = now();
  store.update(COLLECTION, '', next);
  return { status: 200, body: shaped(store, next) };
}

async function setStatus(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const record = found(store, ctx.params.id);
  const allowed = MOVES[record.status] ?? [];
  if (!allowed.includes(body.status)) {
    throw new HttpError(409, 'BAD_STATUS',
      `An appointment that is ${String(record.status).toLowerCase().replace(/_/g, ' ')} cannot be moved to ${String(body.status ?? 'nothing').toLowerCase().replace(/_/g, ' ')}.`);
  }
  const next = { ...record, status: body.status, updatedAt: now() };
  store.update(COLLECTION, '', next);
  return { status: 200, body: shaped(store, next) };
}

// An appointment booked by another area (a clinic's contact or dose), inside the caller's
// transaction: a registered patient at a site, in person, waiting as any booking does.
function bookFor(store, { patientId, siteId, scheduledFor, notes = null, providerId = null, sourceRef = null }) {
  if (!patientId || !store.get('patients', '', String(patientId))) throw new HttpError(400, 'BAD_BODY', 'Choose a registered patient.', { field: 'patientId' });
  if (!siteId || !store.get('sites', '', String(siteId))) throw new HttpError(400, 'BAD_BODY', 'Choose the site of the appointment.', { field: 'siteId' });
  if (Number.isNaN(new Date(scheduledFor ?? '').getTime())) throw new HttpError(400, 'BAD_BODY', 'Choose the date and time of the appointment.', { field: 'scheduledFor' });
  const at = now();
  const provider = providerId ? store.get('providers', '', String(providerId)) : null;
  if (providerId && (!provider || String(provider.siteId) !== String(siteId))) {
    throw new HttpError(400, 'BAD_BODY', 'Choose a provider of the appointment\'s site.', { field: 'providerId' });
  }
  return store.insert(COLLECTION, '', { id: newId(), patientId: String(patientId), siteId: String(siteId), providerId: provider ? provider.id : null,
    departmentId: provider?.departmentId ?? null, scheduledFor: new Date(scheduledFor).toISOString(), appointmentType: 'IN_PERSON',
    bookingType: 'BOOKED', notes, status: 'PENDING', ...(sourceRef ? { sourceRef } : {}), createdAt: at, updatedAt: at });
}

// Appointments still to come (waiting, requested or confirmed, scheduled from `fromIso` on) with
// one of `providerIds`, at `siteIds` (null: every site), soonest first.
const OPEN_STATUSES = ['PENDING', 'REQUESTED', 'CONFIRMED'];
function upcomingWith(store, providerIds, fromIso, siteIds = null) {
  if (providerIds.length === 0) return [];
  return store.query(COLLECTION, '', { filters: [{ names: ['providerId'], values: providerIds.map(String) }, { names: ['status'], values: OPEN_STATUSES }],
    sites: siteIds })
    .filter((a) => String(a.scheduledFor ?? '') >= fromIso && (!siteIds || siteIds.includes(String(a.siteId))))
    .sort(bySchedule);
}

// One appointment moved to another provider of its site (another area's decision, named by
// `sourceRef`); only one still to be seen moves. Answers the moved record.
function moveTo(store, id, providerId, sourceRef) {
  const record = found(store, String(id));
  if (!OPEN_STATUSES.includes(record.status)) throw new HttpError(409, 'BAD_STATUS', 'Only an appointment still to be seen can move.');
  const provider = store.get('providers', '', String(providerId));
  if (!provider || String(provider.siteId) !== String(record.siteId)) {
    throw new HttpError(400, 'BAD_BODY', 'Choose a provider of the appointment\'s site.', { field: 'newProviderId' });
  }
  const next = { ...record, providerId: provider.id, departmentId: provider.departmentId ?? record.departmentId ?? null, sourceRef, updatedAt: now() };
  store.update(COLLECTION, '', next);
  return next;
}

// One appointment still to be seen cancelled by another area's decision (`sourceRef`).
function cancelFor(store, id, sourceRef) {
  const record = found(store, String(id));
  if (!OPEN_STATUSES.includes(record.status)) throw new HttpError(409, 'BAD_STATUS', 'Only an appointment still to be seen can be cancelled.');
  const next = { ...record, status: 'CANCELLED', sourceRef, updatedAt: now() };
  store.update(COLLECTION, '', next);
  return next;
}

// The central system's version of an appointment's fields (synchronisation); the id, site and
// patient stay. Answers the record, or null.
function takeCentralCopy(store, id, changes) {
  const a = store.get(COLLECTION, '', String(id));
  if (!a) return null;
  const { patientId, siteId, ...rest } = changes;
  return store.update(COLLECTION, '', { ...a, ...rest, id: a.id, updatedAt: now() });
}

module.exports = { today, list, create, checkIn, setStatus, localDay, bookFor, upcomingWith, moveTo, cancelFor, takeCentralCopy };
