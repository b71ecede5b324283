'use strict';
// Telemedicine: the site's remote consultations (the front desk's video, audio and chat
// appointments, with their payment), the session of each (created once the patient has paid, or
// by an administrator's override; joined, which makes it LIVE; ended) and its consultation note,
// saved as a draft and finalized once. There is no video service here: a join answers an empty
// link, and the client reports a simulated session.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { inScope, scopeIds } = require('../../site-access.cjs');
const frontdesk = require('../frontdesk/api.cjs');

const SESSIONS = 'telemed-sessions';
const SUMMARIES = 'telemed-summaries';
const NOTE_KEYS = ['chiefComplaint', 'assessment', 'plan', 'prescriptions', 'followUpNotes'];
const OVERRIDERS = ['ORG_ADMIN', 'INSTITUTIONAL_OWNER', 'PLATFORM_SUPER_ADMIN'];
const REMOTE = ['VIDEO', 'AUDIO', 'CHAT'];
const PROVIDER = 'Simulated';

// The remote appointment of the caller's sites with this id, else a 404.
function remoteAppointment(ctx, id) {
  const appointment = frontdesk.appointmentById(ctx.app.store, id);
  if (!appointment || !REMOTE.includes(appointment.appointmentType) || !inScope(ctx.sites, appointment.siteId)) {
    throw new HttpError(404, 'NOT_FOUND', 'This telemedicine appointment does not exist.');
  }
  return appointment;
}

// The appointment's newest session, or null.
function sessionOf(store, appointmentId) {
  const all = store.query(SESSIONS, '', { filters: [{ names: ['appointmentId'], values: [String(appointmentId)] }] });
  return all[all.length - 1] ?? null;
}

function summaryOf(store, appointmentId) {
  return store.query(SUMMARIES, '', { filters: [{ names: ['appointmentId'], values: [String(appointmentId)] }] })[0] ?? null;
}

function listAppointments(ctx) {
  const siteId = ctx.url.searchParams.get('siteId') ?? '';
  const inSites = scopeIds(ctx.sites);
  const siteIds = siteId !== '' ? [siteId].filter((s) => inScope(ctx.sites, s)) : inSites;
  return { status: 200, body: frontdesk.remoteAppointments(ctx.app.store, siteIds) };
}

function readSession(ctx) {
  const appointment = remoteAppointment(ctx, ctx.params.appointmentId);
  const session = sessionOf(ctx.app.store, appointment.id);
  if (!session) throw new HttpError(404, 'NOT_FOUND', 'This appointment has no session.');
  return { status: 200, body: session };
}

function readPayment(ctx) {
  const appointment = remoteAppointment(ctx, ctx.params.appointmentId);
  const payment = frontdesk.telemedPaymentOf(ctx.app.store, appointment.id);
  if (!payment) throw new HttpError(404, 'NOT_FOUND', 'This appointment has no payment record.');
  return { status: 200, body: payment };
}

function readSummary(ctx) {
  const appointment = remoteAppointment(ctx, ctx.params.appointmentId);
  const summary = summaryOf(ctx.app.store, appointment.id);
  if (!summary) throw new HttpError(404, 'NOT_FOUND', 'This appointment has no consultation note.');
  return { status: 200, body: summary };
}

// A new session of the appointment, unless one is still open.
function startSession(ctx, appointment, override) {
  const { store } = ctx.app;
  const open = sessionOf(store, appointment.id);
  if (open && open.status !== 'ENDED') throw new HttpError(409, 'SESSION_OPEN', 'This appointment already has a session.');
  const at = now();
  const session = {
    id: newId(), appointmentId: appointment.id, siteId: appointment.siteId ?? null, status: 'WAITING', provider: PROVIDER,
    startedById: ctx.session.user.id, startedByName: ctx.session.user.fullName, override, startedAt: at, endedAt: null,
    createdAt: at, updatedAt: at,
  };
  store.insert(SESSIONS, '', session);
  return { status: 201, body: session };
}

async function createSession(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  return store.transaction(() => {
    const appointment = remoteAppointment(ctx, body.appointmentId);
    const payment = frontdesk.telemedPaymentOf(store, appointment.id);
    if (payment && payment.status !== 'PAID') {
      throw new HttpError(409, 'PAYMENT_REQUIRED', 'The patient has not yet paid for this appointment.', { field: 'appointmentId' });
    }
    return startSession(ctx, appointment, false);
  });
}

function overrideStart(ctx) {
  const { store } = ctx.app;
  return store.transaction(() => startSession(ctx, remoteAppointment(ctx, ctx.params.appointmentId), true));
}

// Joining makes the session LIVE; an ended one cannot be joined.
function join(ctx) {
  const { store } = ctx.app;
  return store.transaction(() => {
    const appointment = remoteAppointment(ctx, ctx.params.appointmentId);
    const session = sessionOf(store, appointment.id);
    if (!session) throw new HttpError(404, 'NOT_FOUND', 'This appointment has no session.');
    if (session.status === 'ENDED') throw new HttpError(409, 'SESSION_ENDED', 'This session has ended.');
    const live = session.status === 'LIVE' ? session : { ...session, status: 'LIVE', updatedAt: now() };
    if (live !== session) store.update(SESSIONS, '', live);
    return { status: 200, body: { joinUrl: '', session: live } };
  });
}

function endSession(ctx) {
  const { store } = ctx.app;
  return store.transaction(() => {
    const session = store.get(SESSIONS, '', ctx.params.sessionId);
    if (!session || !inScope(ctx.sites, session.siteId)) throw notFound();
    if (session.status === 'ENDED') throw new HttpError(409, 'SESSION_ENDED', 'This session has already ended.');
    const at = now();
    const ended = { ...session, status: 'ENDED', endedAt: at, updatedAt: at };
    store.update(SESSIONS, '', ended);
    return { status: 200, body: ended };
  });
}

// One note per appointment: the first save files it, later ones replace its texts until it is
// finalized.
async function saveSummary(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  return store.transaction(() => {
    const appointment = remoteAppointment(ctx, body.appointmentId);
    const held = summaryOf(store, appointment.id);
    if (held?.finalized) throw new HttpError(409, 'FINALIZED', 'This note is finalized and can no longer be changed.');
    const texts = Object.fromEntries(NOTE_KEYS.map((k) => [k, typeof body[k] === 'string' ? body[k] : held?.[k] ?? null]));
    const at = now();
    if (held) {
      const next = { ...held, ...texts, updatedAt: at };
      store.update(SUMMARIES, '', next);
      return { status: 200, body: next };
    }
    const summary = {
      id: newId(), appointmentId: appointment.id, siteId: appointment.siteId ?? null, ...texts, finalized: false, finalizedAt: null,
      finalizedById: null, createdAt: at, updatedAt: at,
    };
    store.insert(SUMMARIES, '', summary);
    return { status: 201, body: summary };
  });
}

function finalize(ctx) {
  const { store } = ctx.app;
  return store.transaction(() => {
    const summary = store.get(SUMMARIES, '', ctx.params.summaryId);
    if (!summary || !inScope(ctx.sites, summary.siteId)) throw notFound();
    if (summary.finalized) throw new HttpError(409, 'FINALIZED', 'This note is already finalized.');
    const at = now();
    const next = { ...summary, finalized: true, finalizedAt: at, finalizedById: ctx.session.user.id, updatedAt: at };
    store.update(SUMMARIES, '', next);
    return { status: 200, body: next };
  });
}

const TELEMED = { feature: 'telemedicine' };
const APPOINTMENT = { appointmentId: 'appointments' };
const NOTE = Object.fromEntries(NOTE_KEYS.map((k) => [k, { kind: 'note', max: 10000 }]));

module.exports = {
  SESSIONS,
  SUMMARIES,
  telemedRoutes: [
    { method: 'GET', path: '/api/telemed/appointments', handler: listAppointments, needs: TELEMED },
    { method: 'GET', path: '/api/telemed/sessions/:appointmentId', handler: readSession, needs: TELEMED, ids: APPOINTMENT },
    { method: 'GET', path: '/api/telemed/encounter-summary/:appointmentId', handler: readSummary, needs: TELEMED, ids: APPOINTMENT },
    { method: 'GET', path: '/api/telemed/appointment-payment/:appointmentId', handler: readPayment, needs: TELEMED, ids: APPOINTMENT },
    {
      method: 'POST', path: '/api/telemed/sessions', handler: createSession, needs: TELEMED, ids: APPOINTMENT,
      fields: { appointmentId: { kind: 'id', required: true } },
    },
    { method: 'POST', path: '/api/telemed/:appointmentId/override-start', handler: overrideStart, needs: { roles: OVERRIDERS }, ids: APPOINTMENT, fields: {} },
    { method: 'GET', path: '/api/telemed/sessions/:appointmentId/join', handler: join, needs: TELEMED, ids: APPOINTMENT },
    { method: 'POST', path: '/api/telemed/sessions/:sessionId/end', handler: endSession, needs: { feature: 'telemedicine', right: 'edit' }, fields: {} },
    {
      method: 'POST', path: '/api/telemed/encounter-summary', handler: saveSummary, needs: TELEMED, ids: APPOINTMENT,
      fields: { appointmentId: { kind: 'id', required: true }, ...NOTE },
    },
    { method: 'POST', path: '/api/telemed/encounter-summary/:summaryId/finalize', handler: finalize, needs: { feature: 'telemedicine', right: 'edit' }, fields: {} },
  ],
};
