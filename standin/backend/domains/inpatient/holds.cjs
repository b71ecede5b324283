'use strict';
// Beds held for accepted network referrals: a hold makes the bed RESERVED
// until it expires (EXPIRED, the bed free again), is released with a reason
// (RELEASED), or the patient arrives and is admitted into it (CONVERTED).

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { inScope } = require('../../site-access.cjs');
const network = require('../network/api.cjs');
const { patientById } = require('../patients/api.cjs');

const HOURS_DEFAULT = 24;

function holdsOf(store, status) {
  return store.query('bed-holds', '', { filters: [{ names: ['status'], values: [status] }] });
}

function freeHeldBed(store, hold, at) {
  const bed = store.get('beds', '', String(hold.bedId));
  if (bed && bed.status === 'RESERVED' && (!bed.holdId || bed.holdId === hold.id)) {
    const { holdId: _h, ...rest } = bed;
    store.update('beds', '', { ...rest, status: 'AVAILABLE', updatedAt: at });
  }
}

// Holds past their end become EXPIRED and give their beds back.
function expireHolds(store, at = now()) {
  for (const hold of holdsOf(store, 'ACTIVE')) {
    if (Date.parse(hold.expiresAt) <= Date.parse(at)) {
      store.update('bed-holds', '', { ...hold, status: 'EXPIRED', endedAt: at, updatedAt: at });
      freeHeldBed(store, hold, at);
    }
  }
}

function visibleHold(ctx, id) {
  const hold = ctx.app.store.get('bed-holds', '', String(id));
  if (!hold || !inScope(ctx.sites, hold.siteId)) throw notFound();
  return hold;
}

// GET /api/inpatients/reservations?siteId=
function listReservations(ctx) {
  const site = ctx.url.searchParams.get('siteId');
  const { store } = ctx.app;
  return store.transaction(() => {
    expireHolds(store);
    const ofSite = (h) => inScope(ctx.sites, h.siteId) && (!site || String(h.siteId) === site);
    const active = holdsOf(store, 'ACTIVE').filter(ofSite);
    const held = new Set(active.map((h) => String(h.referralId)));
    const incoming = network.referralsAwaitingBed(store, site).filter((r) => inScope(ctx.sites, r.siteId) && !held.has(String(r.id)))
      .map((r) => ({ id: r.id, reference: r.reference, urgency: r.urgency ?? null, service: r.service ?? null,
        scheduledAt: r.scheduledAt ?? null, accessValid: r.accessValid === true, patientName: r.patientName ?? null }));
    const recent = ['CONVERTED', 'RELEASED', 'EXPIRED'].flatMap((s) => holdsOf(store, s)).filter(ofSite)
      .sort((a, b) => String(b.endedAt ?? '').localeCompare(String(a.endedAt ?? ''))).slice(0, 20);
    const shown = (h) => ({ id: h.id, wardName: h.wardName, bedNumber: h.bedNumber, reference: h.reference, expiresAt: h.expiresAt,
      status: h.status, ...(h.reason ? { reason: h.reason } : {}) });
    return { status: 200, body: { incoming, active: active.map(shown), recent: recent.map(shown) } };
  });
}

// POST /api/inpatients/reservations {referralId, bedId, holdHours?, siteId}
async function hold(ctx) {
  const body = await readJsonObject(ctx.req);
  const referralId = fields.text(body, 'referralId', 'The referral', { required: true });
  const bedId = fields.text(body, 'bedId', 'The bed', { required: true });
  const hours = fields.wholeNumber(body, 'holdHours', 'The hold hours', { required: false, min: 1, max: 168, fallback: HOURS_DEFAULT });
  const { store } = ctx.app;
  return store.transaction(() => {
    expireHolds(store);
    const referral = network.referralById(store, referralId);
    if (!referral || !inScope(ctx.sites, referral.siteId)) throw new HttpError(400, 'VALIDATION', 'No such referral.', { field: 'referralId' });
    if (referral.status !== 'ACCEPTED' || !referral.needsBed) throw new HttpError(409, 'NOT_WAITING', 'This referral does not wait for a bed.');
    if (referral.accessValid !== true) {
      throw new HttpError(409, 'CONSENT_INVALID', "The patient's consent for this referral is no longer valid. A bed cannot be held.");
    }
    if (holdsOf(store, 'ACTIVE').some((h) => String(h.referralId) === referralId)) {
      throw new HttpError(409, 'ALREADY_HELD', 'A bed is already held for this referral.');
    }
    const bed = store.get('beds', '', bedId);
    if (!bed || !inScope(ctx.sites, bed.siteId)) throw new HttpError(400, 'VALIDATION', 'No such bed.', { field: 'bedId' });
    if (bed.status !== 'AVAILABLE') throw new HttpError(409, 'BED_NOT_AVAILABLE', `Bed ${bed.bedNumber} is no longer available.`);
    const ward = store.get('wards', '', String(bed.wardId));
    const at = now();
    const record = store.insert('bed-holds', '', {
      id: newId(), referralId: referral.id, reference: referral.reference, bedId: bed.id, bedNumber: bed.bedNumber,
      wardId: bed.wardId, wardName: ward?.name ?? null, siteId: bed.siteId ?? null, status: 'ACTIVE', holdHours: hours,
      expiresAt: new Date(Date.parse(at) + hours * 3_600_000).toISOString(), heldByUserId: ctx.session.user.id ?? null,
      createdAt: at, updatedAt: at,
    });
    store.update('beds', '', { ...bed, status: 'RESERVED', holdId: record.id, updatedAt: at });
    return { status: 201, body: record };
  });
}

// The active hold of a referral released with `reason` and its bed freed (the referral was
// cancelled); null when none is active. Runs inside the caller's transaction.
function releaseForReferral(store, referralId, reason, at) {
  expireHolds(store, at);
  const h = holdsOf(store, 'ACTIVE').find((x) => String(x.referralId) === String(referralId));
  if (!h) return null;
  const saved = { ...h, status: 'RELEASED', reason, endedAt: at, updatedAt: at };
  store.update('bed-holds', '', saved);
  freeHeldBed(store, h, at);
  return saved;
}

// POST /api/inpatients/reservations/:id/release {reason}
async function release(ctx) {
  const body = await readJsonObject(ctx.req);
  const reason = fields.text(body, 'reason', 'The reason', { required: true, multiline: true, max: 1000 });
  const { store } = ctx.app;
  return store.transaction(() => {
    expireHolds(store);
    const h = visibleHold(ctx, ctx.params.id);
    if (h.status !== 'ACTIVE') throw new HttpError(409, 'HOLD_ENDED', 'This hold has already ended.');
    const at = now();
    const saved = { ...h, status: 'RELEASED', reason, endedAt: at, updatedAt: at };
    store.update('bed-holds', '', saved);
    freeHeldBed(store, h, at);
    return { status: 200, body: saved };
  });
}

// POST /api/inpatients/reservations/:id/arrive {patientId}: admitted into the held bed.
async function arrive(ctx) {
  const body = await readJsonObject(ctx.req);
  const patientId = fields.text(body, 'patientId', 'The patient', { required: true });
  const { store } = ctx.app;
  return store.transaction(() => {
    expireHolds(store);
    const h = visibleHold(ctx, ctx.params.id);
    if (h.status !== 'ACTIVE') throw new HttpError(409, 'HOLD_ENDED', 'This hold has already ended.');
    const patient = patientById(store, patientId);
    if (!patient) throw new HttpError(400, 'VALIDATION', 'No such patient.', { field: 'patientId' });
    if (store.query('admissions', '', { filters: [{ names: ['patientId'], values: [String(patient.id)] }, { names: ['status'], values: ['ADMITTED'] }] }).length) {
      throw new HttpError(409, 'ALREADY_ADMITTED', 'This patient is already admitted.');
    }
    const bed = store.get('beds', '', String(h.bedId));
    if (!bed) throw new HttpError(409, 'BED_GONE', 'The held bed no longer exists.');
    // The bed must still be the one this hold keeps: nobody else may have been put in it.
    if (bed.status !== 'RESERVED' || bed.holdId !== h.id) {
      throw new HttpError(409, 'BED_NOT_HELD', `Bed ${bed.bedNumber} is no longer held for this referral.`);
    }
    const ward = store.get('wards', '', String(bed.wardId));
    // The arrival is charted and billed on a visit at this hospital.
    const visit = require('./admissions.cjs').stayVisit(ctx, patient, bed.siteId ?? null);
    const at = now();
    const admission = store.insert('admissions', '', {
      id: newId(), patientId: patient.id, patientName: `${patient.firstName ?? ''} ${patient.lastName ?? ''}`.trim(),
      patientCode: patient.patientCode ?? null, gender: patient.gender ?? null, visitId: visit.id, siteId: bed.siteId ?? null,
      wardId: bed.wardId, wardName: ward?.name ?? null, bedId: bed.id, bedNumber: bed.bedNumber, bedLabel: bed.bedNumber,
      diagnosis: null, dailyRate: ward?.dailyRate ?? null, status: 'ADMITTED', admissionDate: at,
      doctorName: ctx.session.user.fullName ?? null, admittedByUserId: ctx.session.user.id ?? null, referralId: h.referralId,
      createdAt: at, updatedAt: at,
    });
    const { holdId: _h, ...rest } = bed;
    store.update('beds', '', { ...rest, status: 'OCCUPIED', patientId: patient.id, admissionId: admission.id, updatedAt: at });
    store.update('bed-holds', '', { ...h, status: 'CONVERTED', admissionId: admission.id, endedAt: at, updatedAt: at });
    network.markReferralAdmitted(store, h.referralId, admission.id, at);
    return { status: 201, body: admission };
  });
}

const EDIT = { feature: 'inpatient', right: 'edit' };

module.exports = {
  expireHolds,
  releaseForReferral,
  routes: [
    { method: 'GET', path: '/api/inpatients/reservations', handler: listReservations, needs: { feature: 'inpatient', right: 'view' } },
    { method: 'POST', path: '/api/inpatients/reservations', fields: { referralId: 'id', bedId: 'id', holdHours: { kind: 'whole', max: 168 }, siteId: 'id' }, ids: { referralId: 'network-referrals', bedId: 'beds' }, handler: hold, needs: EDIT },
    { method: 'POST', path: '/api/inpatients/reservations/:id/release', fields: { reason: { kind: 'note', max: 1000 } }, handler: release, needs: EDIT },
    { method: 'POST', path: '/api/inpatients/reservations/:id/arrive', fields: { patientId: 'id' }, handler: arrive, needs: EDIT },
  ],
};
