'use strict';
// Physiotherapy referrals: a clinician refers a visit's patient with a diagnosis or indication and
// an optional treatment goal; each request is a new referral, waiting for the physiotherapy
// department, which records sessions (billed on the referral's visit when the tariff prices a
// session), discharges with an outcome and reports over a date range.

const { HttpError, readJsonObject, notFound } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { inScope } = require('../../site-access.cjs');
const { ROLE_GROUPS, ADMIN_PORTAL_ROLES } = require('../../permissions.cjs');
const billing = require('../billing/api.cjs');
const patients = require('../patients/api.cjs');
const visits = require('../visits/api.cjs');

const REFERRALS = 'physio-referrals';
const SESSIONS = 'physio-sessions';
const TARIFF = 'physio-tariff';
const OUTCOMES = new Set(['IMPROVED', 'RESOLVED', 'TRANSFERRED', 'DEFAULTED']);
const MODALITIES = new Set(['Ultrasound', 'TENS', 'Exercise Therapy', 'Mobilisation', 'Heat Therapy', 'Cold Therapy', 'Traction',
  'Massage', 'Hydrotherapy', 'Other']);

const text = (value) => (typeof value === 'string' ? value : '');
const bad = (field, message) => new HttpError(400, 'INVALID_FIELD', message, { field });
// The clinical roles and the administrators work the department's queue.
const CLINICAL = [...ROLE_GROUPS.find(([name]) => name === 'Clinical')[1], ...ADMIN_PORTAL_ROLES];

async function refer(ctx) {
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  const patient = text(body.patientId) ? store.get('patients', '', body.patientId) : null;
  if (!patient) throw new HttpError(400, 'PATIENT_REQUIRED', 'The referral needs a registered patient.', { field: 'patientId' });
  if (text(body.diagnosis).trim() === '') {
    throw new HttpError(400, 'MISSING_FIELD', 'Enter the diagnosis or indication.', { field: 'diagnosis' });
  }
  // The sessions bill the visit the referral names, so it must be this patient's.
  if (text(body.visitId)) {
    const visit = visits.visitById(store, body.visitId);
    if (!visit || String(visit.patientId) !== String(patient.id)) {
      throw new HttpError(400, 'INVALID_FIELD', "The visit is not this patient's.", { field: 'visitId' });
    }
  }
  const at = now();
  const record = {
    id: newId(), patientId: patient.id, visitId: text(body.visitId) || null,
    siteId: text(body.siteId) || patient.siteId || null, diagnosis: body.diagnosis,
    treatmentGoal: text(body.treatmentGoal), status: 'PENDING',
    referredByName: ctx.session.user?.fullName ?? null, createdAt: at, updatedAt: at,
  };
  store.insert(REFERRALS, '', record);
  return { status: 201, body: record };
}

function withPatient(store, r) {
  const p = patients.patientName(store, r.patientId);
  return { ...r, patientName: p ? `${p.firstName} ${p.lastName}`.trim() : null };
}

function referralInScope(ctx, id) {
  const r = ctx.app.store.get(REFERRALS, '', String(id));
  if (!r || !inScope(ctx.sites, r.siteId)) throw notFound();
  return r;
}

async function listReferrals(ctx) {
  const store = ctx.app.store;
  const status = ctx.url.searchParams.get('status') ?? '';
  const filters = status ? [{ names: ['status'], values: [status] }] : [];
  const counts = new Map();
  for (const s of store.listAll(SESSIONS)) counts.set(s.referralId, (counts.get(s.referralId) ?? 0) + 1);
  const data = store.query(REFERRALS, '', { filters }).filter((r) => inScope(ctx.sites, r.siteId))
    .sort((a, b) => String(b.createdAt).localeCompare(String(a.createdAt)))
    .map((r) => ({ ...withPatient(store, r), sessionCount: counts.get(r.id) ?? 0 }));
  return { status: 200, body: { data } };
}

function sessionsOf(store, referralId) {
  return store.list(SESSIONS, referralId).sort((a, b) => String(b.createdAt).localeCompare(String(a.createdAt)));
}

async function getReferral(ctx) {
  const store = ctx.app.store;
  const r = referralInScope(ctx, ctx.params.id);
  const sessions = sessionsOf(store, r.id);
  return { status: 200, body: { ...withPatient(store, r), sessionCount: sessions.length, sessions } };
}

// The visit a session is billed on: the referral's own while it is open and the referred patient's,
// else the patient's newest open visit, else one billing opens, so the cashier finds the charge.
// Inside the caller's transaction.
function sessionVisit(ctx, r) {
  const { store } = ctx.app;
  const own = r.visitId ? visits.visitById(store, r.visitId) : null;
  if (own && own.status !== 'CLOSED' && String(own.patientId) === String(r.patientId)) return own;
  const open = visits.visitIdsOfPatient(store, r.patientId).map((id) => visits.visitById(store, id))
    .filter((v) => v && v.status !== 'CLOSED')
    .sort((a, b) => String(b.createdAt ?? '').localeCompare(String(a.createdAt ?? '')));
  return open[0] ?? billing.openBillingVisit(ctx, { patientId: r.patientId, siteId: r.siteId, visitType: 'PHYSIO', category: 'Physiotherapy' });
}

async function addSession(ctx) {
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  const r = referralInScope(ctx, text(body.referralId) || String(body.referralId ?? ''));
  if (r.status === 'DISCHARGED') throw new HttpError(409, 'DISCHARGED', 'This referral is discharged; no more sessions can be recorded.');
  const day = text(body.sessionDate);
  if (!/^\d{4}-\d{2}-\d{2}$/.test(day) || Number.isNaN(Date.parse(day))) throw bad('sessionDate', 'Choose the session date.');
  const duration = body.durationMins ?? null;
  if (duration !== null && (!Number.isInteger(duration) || duration <= 0 || duration > 600)) throw bad('durationMins', 'The duration must be whole minutes from 1 to 600.');
  const pain = body.painScore ?? null;
  if (pain !== null && (!Number.isInteger(pain) || pain < 0 || pain > 10)) throw bad('painScore', 'The pain score is a whole number from 0 to 10.');
  const modalities = body.modalitiesJson ?? [];
  if (!Array.isArray(modalities) || modalities.some((m) => !MODALITIES.has(m))) throw bad('modalitiesJson', 'Choose modalities from the list.');
  for (const key of ['progressNotes', 'nextSessionNotes']) {
    if (body[key] !== null && body[key] !== undefined && typeof body[key] !== 'string') throw bad(key, 'Notes must be text.');
  }
  const at = now();
  const session = {
    id: newId(), referralId: r.id, siteId: text(body.siteId) || r.siteId || null, sessionDate: day, durationMins: duration,
    modalitiesJson: [...new Set(modalities)], progressNotes: body.progressNotes ?? null, painScore: pain,
    nextSessionNotes: body.nextSessionNotes ?? null, therapistName: ctx.session.user?.fullName ?? null,
    billingInvoiceItemId: null, createdAt: at, updatedAt: at,
  };
  const tariff = store.get(TARIFF, '', 'session');
  store.transaction(() => {
    if (tariff && Number(tariff.price) > 0) {
      const line = billing.addLine(store, sessionVisit(ctx, r).id, { description: 'Physiotherapy session', quantity: 1, unitPrice: tariff.price,
        revenueSiteId: r.siteId, sourceRef: `physio-session:${session.id}` });
      session.billingInvoiceItemId = line.id;
      session.price = tariff.price;
    }
    store.insert(SESSIONS, r.id, session);
    if (r.status === 'PENDING') store.update(REFERRALS, '', { ...r, status: 'ACTIVE', updatedAt: at });
  });
  return { status: 201, body: session };
}

async function discharge(ctx) {
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  const r = referralInScope(ctx, ctx.params.id);
  if (body.status !== 'DISCHARGED') throw bad('status', 'A referral is only ever set to DISCHARGED here.');
  if (r.status === 'DISCHARGED') throw new HttpError(409, 'DISCHARGED', 'This referral is already discharged.');
  if (!OUTCOMES.has(body.dischargeOutcome)) throw bad('dischargeOutcome', 'Choose the outcome.');
  if (typeof body.dischargeSummary !== 'string') throw bad('dischargeSummary', 'The summary must be text.');
  const next = { ...r, status: 'DISCHARGED', dischargeOutcome: body.dischargeOutcome, dischargeSummary: body.dischargeSummary,
    dischargedAt: now(), updatedAt: now() };
  store.update(REFERRALS, '', next);
  return { status: 200, body: next };
}

async function report(ctx) {
  const q = ctx.url.searchParams;
  const from = q.get('from') ?? '';
  const to = q.get('to') ?? '';
  const day = /^\d{4}-\d{2}-\d{2}$/;
  if (!day.test(from)) throw bad('from', 'Give the first day as YYYY-MM-DD.');
  if (!day.test(to)) throw bad('to', 'Give the last day as YYYY-MM-DD.');
  const store = ctx.app.store;
  const within = (d) => d >= from && d <= to;
  const referrals = store.list(REFERRALS).filter((r) => inScope(ctx.sites, r.siteId) && within(String(r.createdAt).slice(0, 10)));
  const byId = new Map(store.list(REFERRALS).map((r) => [r.id, r]));
  const sessions = store.listAll(SESSIONS).filter((s) => inScope(ctx.sites, s.siteId) && within(s.sessionDate))
    .sort((a, b) => b.sessionDate.localeCompare(a.sessionDate))
    .map((s) => ({ id: s.id, session_date: s.sessionDate, therapist_name: s.therapistName, diagnosis: byId.get(s.referralId)?.diagnosis ?? null,
      duration_mins: s.durationMins, pain_score: s.painScore }));
  return { status: 200, body: { referrals, sessions } };
}

const clinical = { roles: CLINICAL };

module.exports = {
  physioRoutes: [
    { method: 'POST', path: '/api/physio/referrals', fields: { patientId: 'id', diagnosis: 'note', visitId: 'id', siteId: 'id', treatmentGoal: 'note' }, ids: { patientId: 'patients', visitId: 'visits' }, handler: refer, needs: { feature: 'visits' } },
    { method: 'GET', path: '/api/physio/referrals', handler: listReferrals, needs: clinical },
    { method: 'GET', path: '/api/physio/referrals/:id', handler: getReferral, needs: clinical },
    { method: 'PATCH', path: '/api/physio/referrals/:id', fields: { status: 'text', dischargeOutcome: 'text', dischargeSummary: 'note' }, handler: discharge, needs: clinical },
    { method: 'POST', path: '/api/physio/sessions', fields: { referralId: 'id', sessionDate: 'date', durationMins: 'whole', painScore: 'whole', modalitiesJson: 'list', progressNotes: 'note', nextSessionNotes: 'note', siteId: 'id' }, ids: { referralId: 'physio-referrals' }, handler: addSession, needs: clinical },
    { method: 'GET', path: '/api/physio/reports', handler: report, needs: clinical },
  ],
  REFERRALS, SESSIONS, TARIFF,
};
