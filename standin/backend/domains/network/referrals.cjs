'use strict';
// The network referrals of the organisation at the user's sites: the list with its counts by
// status and the referrals that need the organisation to act, one referral with its timeline,
// and the two things the clinic does to one: schedule the appointment once the facility has
// accepted, and cancel it with a reason. A cancelled referral gives back the ward bed held for
// it (inpatient care releases the hold).

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { inScope, scopeIds } = require('../../site-access.cjs');
const inpatient = require('../inpatient/api.cjs');
const { REFERRALS, PARTNERS, LOCATIONS, orgOf, orgRecords, instant } = require('./common.cjs');
const { recordActivity, practitionerMap, codeParam, searchParam, matches } = require('./care-common.cjs');

const STATUSES = ['PATIENT_SELECTION_REQUIRED', 'PATIENT_CONSENT_REQUIRED', 'SENT', 'RECEIVED', 'ACCEPTED', 'APPOINTMENT_SCHEDULED',
  'PATIENT_ARRIVED', 'SERVICE_IN_PROGRESS', 'RESULT_PENDING', 'SERVICE_COMPLETED', 'DECLINED', 'CANCELLED', 'CLOSED'];
// A referral whose patient the wards admitted (inpatient care marks it) keeps this status.
const ALL_STATUSES = [...STATUSES, 'ADMITTED'];
const URGENCIES = ['ROUTINE', 'URGENT', 'EMERGENCY'];
// No cancellation once the service is done or the referral has ended, nor once the patient lies
// in a ward bed.
const NOT_CANCELLABLE = new Set(['CLOSED', 'CANCELLED', 'RESULT_PENDING', 'SERVICE_COMPLETED', 'ADMITTED']);

// What the organisation has to do about a referral, or null.
function actionOf(r) {
  if (r.status === 'ACCEPTED' && !r.scheduledAt) return 'SCHEDULE';
  if (r.status === 'DECLINED') return 'CANCEL';
  return null;
}

function names(store, org) {
  return {
    partners: new Map(orgRecords(store, PARTNERS, org).map((p) => [String(p.id), p.name ?? ''])),
    locations: new Map(orgRecords(store, LOCATIONS, org).map((l) => [String(l.id), l.name ?? ''])),
    practitioners: practitionerMap(store, org),
  };
}

// The referral as the referrals tab reads it; `withEvents` adds the timeline.
function shown(r, n, withEvents = false) {
  const referrer = n.practitioners.get(String(r.practitionerId ?? ''));
  const row = {
    id: r.id, reference: r.reference ?? null, service: { name: r.service ?? '' }, status: r.status, urgency: r.urgency ?? null,
    patient: { name: r.patientName ?? '' }, practitionerName: r.referrerName ?? referrer?.legalName ?? null,
    destination: r.providerId ? { providerName: n.partners.get(String(r.providerId)) ?? null, locationName: n.locations.get(String(r.locationId ?? '')) ?? null } : null,
    updatedAt: r.updatedAt ?? r.createdAt ?? null,
    schedule: r.scheduledAt ? { at: r.scheduledAt, location: r.scheduleLocation ?? null, instructions: r.scheduleInstructions ?? null, contact: r.scheduleContact ?? null } : null,
    declineReason: r.declineReason ?? null, cancelReason: r.cancelReason ?? null, cancelledAt: r.cancelledAt ?? null,
  };
  const action = actionOf(r);
  if (action) row.actionRequired = action;
  if (withEvents) row.events = Array.isArray(r.events) ? r.events : [];
  return row;
}

// A referral filed without an organisation (those the wards' demo received) is the organisation's
// of its site.
const ofOrg = (r, org) => !r.organizationId || String(r.organizationId) === String(org);

function referralsOf(ctx, org) {
  return ctx.app.store.query(REFERRALS, '', { sites: scopeIds(ctx.sites) }).filter((r) => inScope(ctx.sites, r.siteId) && ofOrg(r, org));
}

// One referral of the organisation at the user's sites, else 404.
function referralOf(ctx, org) {
  const r = ctx.app.store.get(REFERRALS, '', String(ctx.params.id));
  if (!r || !ofOrg(r, org) || !inScope(ctx.sites, r.siteId)) throw notFound();
  return r;
}

// GET /api/network/referrals?status=&urgency=&q=&actionRequired=true: the counts and the
// needs-action figure follow the urgency and the search (not the status, so every tile keeps
// its figure); the list follows every filter, last changed first.
function list(ctx) {
  const p = ctx.url.searchParams;
  const org = orgOf(ctx);
  const status = codeParam(p, 'status', ALL_STATUSES);
  const urgency = codeParam(p, 'urgency', URGENCIES);
  const needle = searchParam(p);
  const action = codeParam(p, 'actionRequired', ['true', 'false']) === 'true';
  const { store } = ctx.app;
  const base = referralsOf(ctx, org).filter((r) => (!urgency || r.urgency === urgency) && matches(needle, r.reference, r.patientName));
  const counts = {};
  for (const r of base) counts[r.status] = (counts[r.status] ?? 0) + 1;
  const rows = base.filter((r) => (!status || r.status === status) && (!action || actionOf(r)))
    .sort((a, b) => String(b.updatedAt ?? b.createdAt ?? '').localeCompare(String(a.updatedAt ?? a.createdAt ?? '')));
  const n = names(store, org);
  return { status: 200, body: { counts, referrals: rows.map((r) => shown(r, n)), actionRequired: base.filter(actionOf).length } };
}

// GET /api/network/referrals/:id
function detail(ctx) {
  const org = orgOf(ctx);
  const r = referralOf(ctx, org);
  return { status: 200, body: shown(r, names(ctx.app.store, org), true) };
}

function event(eventType, at, ctx, notes = null) {
  return { eventType, createdAt: at, actorType: 'CLINIC_STAFF', actorName: ctx.session.user.fullName ?? null, notes };
}

// POST /api/network/referrals/:id/schedule {scheduledAt, location, instructions, contact}
async function schedule(ctx) {
  const body = await readJsonObject(ctx.req);
  const org = orgOf(ctx);
  const { store } = ctx.app;
  const at = instant(body, 'scheduledAt', 'The appointment');
  const location = fields.text(body, 'location', 'Where to go', { max: 500 });
  const instructions = fields.text(body, 'instructions', 'The instructions', { multiline: true, max: 2000 });
  const contact = fields.text(body, 'contact', 'The contact', { max: 500 });
  return store.transaction(() => {
    const r = referralOf(ctx, org);
    if (r.status !== 'ACCEPTED') throw new HttpError(409, 'NOT_ACCEPTED', 'Only a referral the facility has accepted can be scheduled.');
    const stamp = now();
    const note = [location && `Where to go: ${location}`, instructions && `Instructions: ${instructions}`, contact && `Contact: ${contact}`].filter(Boolean).join('\n');
    const next = { ...r, status: 'APPOINTMENT_SCHEDULED', scheduledAt: at, scheduleLocation: location || null, scheduleInstructions: instructions || null,
      scheduleContact: contact || null, scheduleSetAt: stamp, events: [...(r.events ?? []), event('APPOINTMENT_SCHEDULED', stamp, ctx, note || null)], updatedAt: stamp };
    store.update(REFERRALS, '', next);
    const n = names(store, org);
    recordActivity(store, { org, siteId: r.siteId, area: 'REFERRAL', label: `Appointment scheduled for ${at.slice(0, 16).replace('T', ' ')} UTC`,
      reference: r.reference, providerName: n.partners.get(String(r.providerId ?? '')) ?? null, linkType: 'referral', linkId: r.id,
      actorName: ctx.session.user.fullName ?? null }, stamp);
    return { status: 200, body: shown(next, n, true) };
  });
}

// POST /api/network/referrals/:id/cancel {reason}
async function cancel(ctx) {
  const body = await readJsonObject(ctx.req);
  const org = orgOf(ctx);
  const { store } = ctx.app;
  const reason = fields.text(body, 'reason', 'The reason', { required: true, multiline: true, max: 2000 });
  return store.transaction(() => {
    const r = referralOf(ctx, org);
    if (NOT_CANCELLABLE.has(r.status)) throw new HttpError(409, 'NOT_CANCELLABLE', 'This referral can no longer be cancelled.');
    const stamp = now();
    const hold = inpatient.releaseHoldOfReferral(store, r.id, `Referral cancelled: ${reason}`, stamp);
    const notes = hold ? `${reason}\nBed ${hold.bedNumber} released.` : reason;
    const next = { ...r, status: 'CANCELLED', cancelReason: reason, cancelledAt: stamp,
      events: [...(r.events ?? []), event('CANCELLED', stamp, ctx, notes)], updatedAt: stamp };
    store.update(REFERRALS, '', next);
    const n = names(store, org);
    recordActivity(store, { org, siteId: r.siteId, area: 'REFERRAL', label: hold ? `Referral cancelled; bed ${hold.bedNumber} released` : 'Referral cancelled',
      reference: r.reference, providerName: n.partners.get(String(r.providerId ?? '')) ?? null, linkType: 'referral', linkId: r.id,
      actorName: ctx.session.user.fullName ?? null }, stamp);
    return { status: 200, body: shown(next, n, true) };
  });
}

module.exports = { STATUSES, ALL_STATUSES, URGENCIES, NOT_CANCELLABLE, list, detail, schedule, cancel };
