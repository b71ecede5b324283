'use strict';
// Whether a hospital takes online network bookings: one participation record per hospital
// provider (a unit it owns shares its hospital's), each change kept with who asked and why. It
// accepts bookings only while accepted, with the network switched on and the hospital verified.

const { HttpError, readJsonObject } = require('../../http.cjs');
const { now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const platform = require('../platform/api.cjs');
const { PARTNERS, PARTICIPATION, orgOf, words } = require('./common.cjs');
const { ownProvider } = require('./providers.cjs');
const { settingsOf } = require('./eligibility.cjs');

const STATUSES = ['ACCEPTED', 'NOT_ACCEPTED', 'SUSPENDED', 'WITHDRAWN'];
const VERIFIED = ['VERIFIED', 'ACTIVE'];

// The hospital whose participation covers the provider: its hospital when it is a unit the
// hospital owns, else itself.
function hospitalOf(store, p) {
  if (p.providerType !== 'HOSPITAL' && p.ownershipType === 'HOSPITAL_OWNED' && p.parentProviderId) {
    const parent = store.get(PARTNERS, '', String(p.parentProviderId));
    if (parent && String(parent.organizationId) === String(p.organizationId)) return parent;
  }
  return p;
}

// The participation of the hospital as the pages read it.
function participationOf(store, hospital) {
  const stored = store.get(PARTICIPATION, '', String(hospital.id));
  const status = stored?.status ?? 'NOT_ACCEPTED';
  // The hospital's own organisation's switch when it is one on record, else the network owner's.
  const linked = hospital.linkedOrganizationId && platform.organisationById(store, hospital.linkedOrganizationId) ? String(hospital.linkedOrganizationId) : null;
  const networkEnabled = settingsOf(store, linked ?? String(hospital.organizationId)).enabled;
  const verified = VERIFIED.includes(hospital.networkStatus);
  return {
    hospitalProviderId: hospital.id, hospitalName: hospital.tradingName || hospital.legalEntityName || '', status,
    acceptingBookings: status === 'ACCEPTED' && networkEnabled && verified, networkEnabled, verified,
    verificationBlocker: verified ? null : `its network status is ${words(hospital.networkStatus).toLowerCase()}`,
    reason: stored?.reason ?? null, changedAt: stored?.updatedAt ?? null, changedByName: stored?.changedByName ?? null,
  };
}

// GET /api/network/providers/:id/booking-participation
function readParticipation(ctx) {
  const { store } = ctx.app;
  const p = ownProvider(ctx, ctx.params.id, orgOf(ctx));
  return { status: 200, body: participationOf(store, hospitalOf(store, p)) };
}

// PUT /api/network/providers/:id/booking-participation {status, reason}: accepted or paused.
async function setParticipation(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const status = fields.oneOf(body, 'status', 'The participation', ['ACCEPTED', 'SUSPENDED']);
  const reason = fields.text(body, 'reason', 'The reason', { required: true, multiline: true, max: 2000 });
  if (reason.length < 5) throw new HttpError(400, 'BAD_FIELD', 'Say who asked for this and why, in at least 5 characters.', { field: 'reason' });
  const hospital = hospitalOf(store, ownProvider(ctx, ctx.params.id, org));
  return { status: 200, body: changeParticipation(ctx, hospital, status, reason) };
}

// Moves the hospital's participation to `status`, kept with who asked and why; accepting needs the
// network switched on and the hospital verified. Answers the participation as the pages read it.
function changeParticipation(ctx, hospital, status, reason) {
  const { store } = ctx.app;
  const before = participationOf(store, hospital);
  if (status === 'ACCEPTED' && !(before.networkEnabled && before.verified)) {
    throw new HttpError(409, 'NOT_READY', before.networkEnabled
      ? `The hospital is not verified for network bookings: ${before.verificationBlocker}.`
      : 'The network is not enabled for this hospital.');
  }
  const at = now();
  const entry = { at, status, reason, byName: ctx.session.user.fullName ?? null, byRole: ctx.session.user.role ?? null };
  const stored = store.get(PARTICIPATION, '', String(hospital.id));
  const next = { id: String(hospital.id), organizationId: String(hospital.organizationId), providerId: String(hospital.id), status, reason,
    changedByName: entry.byName, history: [...(stored?.history ?? []), entry], createdAt: stored?.createdAt ?? at, updatedAt: at };
  if (stored) store.update(PARTICIPATION, '', next);
  else store.insert(PARTICIPATION, '', next);
  return participationOf(store, hospital);
}

// ---- The bookings page: the participation of the hospital the user works at ----

// The organisation's hospital provider of the user's clinic: the one linked to the session's site,
// else to another site the user works at, else the organisation's own hospital; null when the
// network's register holds none.
function ownHospital(ctx) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const hospitals = store.query(PARTNERS, '', { filters: [{ names: ['organizationId'], values: [org] }, { names: ['providerType'], values: ['HOSPITAL'] }] });
  const site = ctx.session?.claims?.siteId ? String(ctx.session.claims.siteId) : null;
  return hospitals.find((h) => site && String(h.linkedSiteId ?? '') === site)
    ?? hospitals.find((h) => h.linkedSiteId && (ctx.sites.all || ctx.sites.ids.has(String(h.linkedSiteId))))
    ?? hospitals.find((h) => String(h.linkedOrganizationId ?? '') === org)
    ?? null;
}

// A hospital that is not on the register reads as not joined, with the organisation's switch.
function noHospital(ctx) {
  return { hospitalProviderId: null, hospitalName: '', status: 'NOT_ACCEPTED', acceptingBookings: false,
    networkEnabled: settingsOf(ctx.app.store, orgOf(ctx)).enabled, verified: false,
    verificationBlocker: 'the hospital is not on the network\'s register of partner providers', reason: null, changedAt: null, changedByName: null };
}

// GET /api/network-bookings/participation
function readOwnParticipation(ctx) {
  const hospital = ownHospital(ctx);
  return { status: 200, body: hospital ? participationOf(ctx.app.store, hospital) : noHospital(ctx) };
}

// PUT /api/network-bookings/participation {status}: accepted, paused or withdrawn from the bookings
// page, which asks for no reason: the record keeps where and by whom it was changed.
async function setOwnParticipation(ctx) {
  const body = await readJsonObject(ctx.req);
  const status = fields.oneOf(body, 'status', 'The participation', ['ACCEPTED', 'SUSPENDED', 'WITHDRAWN']);
  const hospital = ownHospital(ctx);
  if (!hospital) throw new HttpError(409, 'NO_HOSPITAL', 'This hospital is not on the network\'s register of partner providers.');
  const current = participationOf(ctx.app.store, hospital).status;
  if (current === status) throw new HttpError(409, 'WRONG_STATUS', `The participation is already ${words(status).toLowerCase()}.`);
  if (status === 'WITHDRAWN' && current === 'NOT_ACCEPTED') throw new HttpError(409, 'WRONG_STATUS', 'The hospital has not joined the network\'s bookings.');
  if (status === 'SUSPENDED' && current !== 'ACCEPTED') throw new HttpError(409, 'WRONG_STATUS', 'Only accepted participation can be paused.');
  return ctx.app.store.transaction(() => ({ status: 200, body: changeParticipation(ctx, hospital, status, 'Changed on the network bookings page.') }));
}

module.exports = { STATUSES, hospitalOf, participationOf, readParticipation, setParticipation, ownHospital, readOwnParticipation, setOwnParticipation };
