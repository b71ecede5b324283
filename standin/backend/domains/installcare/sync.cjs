'use strict';
// Synchronisation of this computer's records with the central system, played here: the central
// system's side is the control file (control.cjs), which the control script writes too.
//
// This computer is linked by its first online sign-in. From then on the owners of patients,
// visits and appointments tell us of each accepted write (api.cjs `noteWrite`); the write waits in
// the queue until a run sends it. A record the central system changed too becomes an OPEN
// conflict holding both versions; a person keeps one. A run also fetches the booking requests
// patients made online. Sharing can be switched off per kind of record.

const { HttpError, readJsonObject, notFound } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { inScope, requireVisible } = require('../../site-access.cjs');
const { flag } = require('../../fields.cjs');
const { readControl, changeControl } = require('./control.cjs');

const STATE = 'sync-state';
const QUEUE = 'sync-queue';
const CONFLICTS = 'sync-conflicts';
const BOOKINGS = 'sync-bookings';
const LOG = 'sync-log';
const SHARING = 'sync-sharing';
const STATE_ID = 'this-computer';
const LOG_KEPT = 200;

// The kinds of record that are shared, and the fields of each that travel (the sensitive ones of
// a patient only when the clinic shares them).
const ENTITIES = {
  patients: ['firstName', 'lastName', 'sex', 'dateOfBirth', 'phone', 'email', 'patientCode'],
  visits: ['patientId', 'visitType', 'status', 'chiefComplaint'],
  appointments: ['patientId', 'scheduledFor', 'appointmentType', 'status', 'reason'],
};
const SENSITIVE = ['nationalId', 'address', 'allergies', 'nextOfKinName', 'nextOfKinPhone'];
const ENTITY_ORDER = Object.keys(ENTITIES);

const NEEDS_INTERNET = () => new HttpError(503, 'NEEDS_INTERNET', 'Synchronising needs the online service.');

function owner(entity) {
  // Required late: the owners require api.cjs, which requires this file.
  if (entity === 'patients') return require('../patients/api.cjs');
  if (entity === 'visits') return require('../visits/api.cjs');
  return require('../frontdesk/api.cjs');
}

// The shared record as it stands here, through its owner; null when it is gone.
function currentRecord(store, entity, id) {
  const api = owner(entity);
  if (entity === 'patients') return api.patientById(store, id);
  if (entity === 'visits') return api.visitById(store, id);
  return api.appointmentById(store, id);
}

const state = (store) => store.get(STATE, '', STATE_ID);

function sharingOf(store, entity) {
  return store.get(SHARING, '', entity) ?? { entity, enabled: true, includeSensitive: false };
}

// The fields of `record` that travel for `entity`.
function travelling(store, entity, record) {
  const names = [...ENTITIES[entity], ...(entity === 'patients' && sharingOf(store, entity).includeSensitive ? SENSITIVE : [])];
  return Object.fromEntries(names.filter((k) => record[k] !== undefined && record[k] !== null).map((k) => [k, record[k]]));
}

// ---- what the other areas call (through api.cjs)

// An accepted write of a shared record: it waits to be sent, once per record (a run sends the
// record as it then stands). Nothing waits while this computer is not linked or the kind is not
// shared.
function noteWrite(store, entity, record) {
  if (!ENTITIES[entity] || !record || record.id === undefined) return;
  if (state(store)?.linked !== true || !sharingOf(store, entity).enabled) return;
  const id = `${entity}:${record.id}`;
  const at = now();
  const old = store.get(QUEUE, '', id);
  const entry = {
    id, entity, entityId: String(record.id), siteId: record.siteId ?? null,
    status: 'PENDING', attempts: old?.attempts ?? 0, lastError: null, createdAt: old?.createdAt ?? at, updatedAt: at,
  };
  if (old) store.update(QUEUE, '', entry); else store.insert(QUEUE, '', entry);
}

// An online sign-in links this computer (to that account, the first time) and renews the online
// sign-in that syncing rests on.
function noteOnlineSignIn(app, email) {
  const { store } = app;
  const at = now();
  const old = state(store);
  if (!old) {
    store.insert(STATE, '', { id: STATE_ID, linked: true, email, linkedAt: at, lastSyncAt: null, lastError: null, createdAt: at, updatedAt: at });
  } else if (old.linked !== true) {
    store.update(STATE, '', { ...old, linked: true, email, linkedAt: at, updatedAt: at });
  }
  if (app.dataDir && readControl(app.dataDir).signInExpired) changeControl(app.dataDir, (c) => { c.signInExpired = false; });
}

function counts(store) {
  const queue = store.listAll(QUEUE);
  return {
    pending: queue.filter((q) => q.status === 'PENDING').length,
    failed: queue.filter((q) => q.status === 'FAILED').length,
    conflictsOpen: store.listAll(CONFLICTS).filter((c) => c.status === 'OPEN').length,
  };
}

// The `sync` object of the public desktop status (the strip and the monitoring page read it).
function statusSummary(app) {
  const s = state(app.store);
  const control = readControl(app.dataDir);
  return {
    linked: s?.linked === true,
    deviceStatus: s?.linked === true ? control.device : null,
    syncing: false,
    lastSyncAt: s?.lastSyncAt ?? null,
    ...counts(app.store),
  };
}

// ---- routes

function getStatus(ctx) {
  const { app } = ctx;
  const s = state(app.store);
  const linked = s?.linked === true;
  const control = readControl(app.dataDir);
  return {
    status: 200,
    body: {
      online: app.online,
      linked,
      email: linked ? s.email : null,
      deviceStatus: linked ? control.device : null,
      lastSyncAt: s?.lastSyncAt ?? null,
      needsSignIn: linked && control.signInExpired,
      lastError: s?.lastError ?? null,
      ...counts(app.store),
      settings: linked ? ENTITY_ORDER.map((entity) => {
        const { enabled, includeSensitive } = sharingOf(app.store, entity);
        return { entity, enabled, includeSensitive };
      }) : [],
    },
  };
}

const newestFirst = (a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0);

function listConflicts(ctx) {
  const conflicts = ctx.app.store.listAll(CONFLICTS).filter((c) => inScope(ctx.sites, c.siteId))
    .map(({ id, entity, entityId, local, remote, status, choice, createdAt }) => ({ id, entity, entityId, local, remote, status, choice: choice ?? null, createdAt }));
  return { status: 200, body: { conflicts } };
}

function listBookings(ctx) {
  const bookings = ctx.app.store.listAll(BOOKINGS)
    .map(({ cloudAppointmentId, status, payload, createdAt }) => ({ cloudAppointmentId, status, payload, createdAt }));
  return { status: 200, body: { bookings } };
}

function listQueue(ctx) {
  const { store } = ctx.app;
  const queue = store.listAll(QUEUE).filter((q) => inScope(ctx.sites, q.siteId))
    .map(({ id, entity, entityId, status, attempts, lastError, updatedAt }) => ({ id, entity, entityId, status, attempts, lastError, updatedAt }));
  const log = store.listAll(LOG).sort(newestFirst).map(({ direction, outcome, at, detail }) => ({ direction, outcome, at, detail }));
  return { status: 200, body: { queue, log } };
}

// Refuses a run or a settlement that the central system cannot take now.
function requireReachable(app, s) {
  if (s?.linked !== true) throw new HttpError(409, 'NOT_LINKED', 'This computer is not linked to the central system yet. Sign in online once.');
  const control = readControl(app.dataDir);
  if (control.device === 'REVOKED') {
    throw new HttpError(403, 'DEVICE_REVOKED', 'This computer was removed by your administrator. Records stay here but are no longer sent.');
  }
  if (!app.online) throw NEEDS_INTERNET();
  if (control.signInExpired) throw new HttpError(409, 'SIGN_IN_EXPIRED', 'The online sign-in expired. Sign in online again to continue syncing.');
}

function addLog(store, direction, outcome, detail, at) {
  store.insert(LOG, '', { id: newId(), direction, outcome, at, detail, createdAt: at, updatedAt: at });
  const all = store.listAll(LOG).sort(newestFirst);
  for (const old of all.slice(LOG_KEPT)) store.remove(LOG, '', old.id);
}

// POST /api/desktop/sync/run: sends what waits, fetches the booking requests.
function run(ctx) {
  const { app } = ctx;
  const { store } = app;
  const s = state(store);
  requireReachable(app, s);
  const at = now();
  let sent = 0; let failed = 0; let conflicts = 0; let bookings = 0;
  store.transaction(() => {
    changeControl(app.dataDir, (control) => {
      const queue = store.listAll(QUEUE).sort((a, b) => (a.createdAt < b.createdAt ? -1 : 1));
      for (const entry of queue) {
        const key = `${entry.entity}/${entry.entityId}`;
        const record = currentRecord(store, entry.entity, entry.entityId);
        if (!record) {
          store.remove(QUEUE, '', entry.id); // gone here: nothing left to send
          continue;
        }
        const data = travelling(store, entry.entity, record);
        if (control.failSends > 0) {
          control.failSends -= 1;
          failed += 1;
          store.update(QUEUE, '', { ...entry, status: 'FAILED', attempts: entry.attempts + 1,
            lastError: 'The central system did not accept the record.', updatedAt: at });
          continue;
        }
        const central = control.central[key];
        if (central && central.changed === true) {
          const open = store.listAll(CONFLICTS).find((c) => c.status === 'OPEN' && c.entity === entry.entity && c.entityId === entry.entityId);
          if (open) store.update(CONFLICTS, '', { ...open, local: data, updatedAt: at });
          else {
            store.insert(CONFLICTS, '', { id: newId(), entity: entry.entity, entityId: entry.entityId, siteId: record.siteId ?? entry.siteId,
              local: data, remote: central.data ?? {}, status: 'OPEN', createdAt: at, updatedAt: at });
          }
          conflicts += 1;
        } else {
          control.central[key] = { data, changed: false, at };
          sent += 1;
        }
        store.remove(QUEUE, '', entry.id);
      }
      for (const b of control.bookings) {
        if (b.fetched === true || typeof b.cloudAppointmentId !== 'string' || store.get(BOOKINGS, '', b.cloudAppointmentId)) continue;
        const payload = b.payload && typeof b.payload === 'object' ? b.payload : {};
        store.insert(BOOKINGS, '', { id: b.cloudAppointmentId, cloudAppointmentId: b.cloudAppointmentId, status: 'NEW',
          payload: { patientName: payload.patientName ?? null, scheduledFor: payload.scheduledFor ?? null, reason: payload.reason ?? null },
          createdAt: at, updatedAt: at });
        b.fetched = true;
        bookings += 1;
      }
    });
    const pushOutcome = failed === 0 ? 'OK' : sent + conflicts > 0 ? 'PARTIAL' : 'FAILED';
    addLog(store, 'PUSH', pushOutcome, `${sent} sent, ${conflicts} conflict(s), ${failed} failed`, at);
    addLog(store, 'PULL', 'OK', `${bookings} new booking request(s)`, at);
    const lastError = failed > 0 ? `${failed} record(s) could not be sent; they will be retried.` : null;
    store.update(STATE, '', { ...s, lastSyncAt: failed === 0 ? at : s.lastSyncAt, lastError, updatedAt: at });
  });
  const ok = failed === 0;
  return {
    status: 200,
    body: { ok, sent, conflicts, bookings, failed, message: ok ? null : `${failed} record(s) could not be sent; they will be retried.` },
  };
}

const CHOICES = new Set(['KEEP_LOCAL', 'ACCEPTED_ONLINE']);

// POST /api/desktop/sync/conflicts/:id/resolve {choice}
async function resolve(ctx) {
  const body = await readJsonObject(ctx.req);
  const { app } = ctx;
  const { store } = app;
  const conflict = requireVisible(ctx, store.get(CONFLICTS, '', String(ctx.params.id)), CONFLICTS);
  if (!conflict) throw notFound();
  if (!CHOICES.has(body.choice)) {
    throw new HttpError(400, 'BAD_FIELD', 'The choice must be KEEP_LOCAL or ACCEPTED_ONLINE.', { field: 'choice' });
  }
  if (conflict.status !== 'OPEN') throw new HttpError(409, 'ALREADY_RESOLVED', 'This conflict was already settled.');
  requireReachable(app, state(store));
  const at = now();
  store.transaction(() => {
    const key = `${conflict.entity}/${conflict.entityId}`;
    if (body.choice === 'ACCEPTED_ONLINE') {
      const fields = ENTITIES[conflict.entity] ? [...ENTITIES[conflict.entity], ...(conflict.entity === 'patients' ? SENSITIVE : [])] : [];
      const changes = Object.fromEntries(Object.entries(conflict.remote ?? {}).filter(([k]) => fields.includes(k) && k !== 'patientCode'));
      owner(conflict.entity).takeCentralCopy(store, conflict.entityId, changes);
    }
    changeControl(app.dataDir, (control) => {
      const kept = body.choice === 'KEEP_LOCAL' ? conflict.local : conflict.remote;
      control.central[key] = { data: kept ?? {}, changed: false, at };
    });
    store.update(CONFLICTS, '', { ...conflict, status: 'RESOLVED', choice: body.choice, resolvedAt: at,
      resolvedBy: ctx.session.user?.fullName ?? null, updatedAt: at });
  });
  return { status: 200, body: { ok: true } };
}

// POST /api/desktop/sync/bookings/:cloudAppointmentId/acknowledge
function acknowledge(ctx) {
  const { store } = ctx.app;
  const booking = store.get(BOOKINGS, '', String(ctx.params.cloudAppointmentId));
  if (!booking) throw notFound();
  if (booking.status !== 'SEEN') {
    const at = now();
    store.update(BOOKINGS, '', { ...booking, status: 'SEEN', seenAt: at, seenBy: ctx.session.user?.fullName ?? null, updatedAt: at });
  }
  return { status: 200, body: { ok: true } };
}

// PUT /api/desktop/sync/settings/:entity {enabled, includeSensitive}
async function setSharing(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const entity = String(ctx.params.entity);
  if (!ENTITIES[entity]) throw notFound();
  const enabled = flag(body, 'enabled', 'Whether it is shared', { fallback: null });
  const sensitive = flag(body, 'includeSensitive', 'Whether sensitive details are shared');
  if (typeof enabled !== 'boolean') throw new HttpError(400, 'MISSING_FIELD', 'Whether it is shared is missing.', { field: 'enabled' });
  if (state(store)?.linked !== true) throw new HttpError(409, 'NOT_LINKED', 'This computer is not linked to the central system yet. Sign in online once.');
  // Sensitive details go only with shared patients.
  const includeSensitive = entity === 'patients' && enabled && sensitive === true;
  const at = now();
  const old = store.get(SHARING, '', entity);
  const record = { id: entity, entity, enabled, includeSensitive, changedBy: ctx.session.user?.fullName ?? null,
    createdAt: old?.createdAt ?? at, updatedAt: at };
  if (old) store.update(SHARING, '', record); else store.insert(SHARING, '', record);
  return { status: 200, body: { entity, enabled, includeSensitive } };
}

module.exports = {
  noteWrite, noteOnlineSignIn, statusSummary, getStatus, listConflicts, listBookings, listQueue, run, resolve, acknowledge, setSharing,
  STATE, QUEUE, CONFLICTS, BOOKINGS, LOG, SHARING, STATE_ID, ENTITIES,
};
