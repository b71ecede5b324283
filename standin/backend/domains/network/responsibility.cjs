'use strict';
// Care responsibility: who handles each piece of a patient's care that runs through the network
// (the holder: a network practitioner; on a referral, its coordinator). Counts by bucket, a paged
// list, one record with its handover history, and the three changes staff make: request a
// handover of a follow-up or result review to another doctor, cancel that request, and (the
// managers) hand a referral's coordination to another doctor, which closes the record and opens
// a new one for the new coordinator.

const { HttpError, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { orgOf, isManager, words, day } = require('./common.cjs');
const {
  RESPONSIBILITIES, patientOf, practitionerMap, activeDoctors, visibleRecords, visibleRecord, recordActivity, pageParams, codeParam, searchParam, matches,
} = require('./care-common.cjs');

const TYPES = ['CONSULTATION', 'TELEMEDICINE_CONSULTATION', 'REFERRAL_COORDINATION', 'DIAGNOSTIC_SERVICE', 'SPECIALIST_CARE', 'PROCEDURE',
  'INPATIENT_CARE', 'RESULT_RETURN', 'RESULT_REVIEW', 'FOLLOW_UP', 'CARE_COORDINATION', 'DISCHARGE_FOLLOW_UP', 'OTHER'];
const STATUSES = ['ACTIVE', 'ACCEPTED', 'PENDING_ACCEPTANCE', 'TRANSFER_PENDING', 'REASSIGNMENT_REQUIRED', 'COMPLETED', 'REASSIGNED', 'CANCELLED'];
const ENDED = new Set(['COMPLETED', 'REASSIGNED', 'CANCELLED']);
const BUCKETS = ['ACTIVE', 'PENDING_ACCEPTANCE', 'HANDOVER_PENDING', 'REASSIGNMENT_REQUIRED', 'OVERDUE', 'UNASSIGNED', 'COMPLETED_TODAY'];
const HANDOVER_FROM = new Set(['ACTIVE', 'ACCEPTED', 'REASSIGNMENT_REQUIRED']);
const HANDOVER_TYPES = new Set(['FOLLOW_UP', 'RESULT_REVIEW']);
// A handover waiting longer than this is stale.
const STALE_MS = 48 * 3_600_000;
const STATUS_LABELS = { TRANSFER_PENDING: 'Handover pending', PENDING_ACCEPTANCE: 'Pending acceptance' };

const open = (r) => !ENDED.has(r.status);
const holderless = (r) => open(r) && !r.holderId;

// The buckets a record is counted in (one record may be in several: overdue and unassigned).
function bucketsOf(r, nowMs, today) {
  const out = [];
  if (r.status === 'ACTIVE' || r.status === 'ACCEPTED') out.push('ACTIVE');
  if (r.status === 'PENDING_ACCEPTANCE') out.push('PENDING_ACCEPTANCE');
  if (r.status === 'TRANSFER_PENDING') out.push('HANDOVER_PENDING');
  if (r.status === 'REASSIGNMENT_REQUIRED') out.push('REASSIGNMENT_REQUIRED');
  if (open(r) && r.dueAt && Date.parse(r.dueAt) < nowMs) out.push('OVERDUE');
  if (holderless(r)) out.push('UNASSIGNED');
  if (r.status === 'COMPLETED' && r.completedAt && r.completedAt.slice(0, 10) === today) out.push('COMPLETED_TODAY');
  return out;
}

function row(store, r, doctors) {
  const holder = r.holderId ? doctors.get(String(r.holderId)) : null;
  return {
    id: r.id, type: r.type, typeLabel: words(r.type), patientName: patientOf(store, r).name,
    holder: holder ? { id: holder.id, name: holder.legalName ?? '', location: r.holderLocation ?? null } : { name: 'No one', location: null },
    reference: r.reference ?? null, dueAt: r.dueAt ?? null, status: r.status, statusLabel: STATUS_LABELS[r.status] ?? words(r.status),
  };
}

// GET /api/network/responsibility/summary
function summary(ctx) {
  const org = orgOf(ctx);
  const nowMs = Date.now();
  const today = day(nowMs);
  const counts = Object.fromEntries(BUCKETS.map((b) => [b, 0]));
  const records = visibleRecords(ctx, RESPONSIBILITIES, org);
  for (const r of records) for (const b of bucketsOf(r, nowMs, today)) counts[b]++;
  return {
    status: 200,
    body: { counts, staleHandovers: records.filter((r) => r.status === 'TRANSFER_PENDING' && Date.parse(r.handoverAt) < nowMs - STALE_MS).length,
      actionRequired: records.filter(holderless).length },
  };
}

// GET /api/network/responsibility?page=&limit=&bucket=&type=&q=: {rows, total}, due first.
function list(ctx) {
  const p = ctx.url.searchParams;
  const org = orgOf(ctx);
  const bucket = codeParam(p, 'bucket', BUCKETS);
  const type = codeParam(p, 'type', TYPES);
  const needle = searchParam(p);
  const { page, limit } = pageParams(ctx);
  const { store } = ctx.app;
  const nowMs = Date.now();
  const today = day(nowMs);
  const doctors = practitionerMap(store, org);
  const all = visibleRecords(ctx, RESPONSIBILITIES, org, type ? [{ names: ['type'], values: [type] }] : [])
    .filter((r) => !bucket || bucketsOf(r, nowMs, today).includes(bucket))
    .map((r) => row(store, r, doctors))
    .filter((x) => matches(needle, x.reference, x.patientName, x.holder.name))
    .sort((a, b) => String(a.dueAt ?? '9999').localeCompare(String(b.dueAt ?? '9999')));
  return { status: 200, body: { rows: all.slice((page - 1) * limit, page * limit), total: all.length, page, limit } };
}

const canReassign = (ctx, r) => r.type === 'REFERRAL_COORDINATION' && open(r) && r.status !== 'TRANSFER_PENDING' && isManager(ctx);

function detailOf(ctx, r, org) {
  const { store } = ctx.app;
  const doctors = practitionerMap(store, org);
  const base = row(store, r, doctors);
  const to = r.handoverToId ? doctors.get(String(r.handoverToId)) : null;
  const by = r.referredById ? doctors.get(String(r.referredById)) : null;
  const attention = holderless(r) ? 'Nobody holds this care: choose a doctor.'
    : r.status === 'REASSIGNMENT_REQUIRED' ? 'The holder is no longer available: hand this care to another doctor.' : null;
  return {
    ...base, handoverTo: to ? { id: to.id, name: to.legalName ?? '' } : null, referredBy: by ? { id: by.id, name: by.legalName ?? '' } : null,
    attentionRequired: attention !== null, attentionReason: attention, canReassign: canReassign(ctx, r), events: Array.isArray(r.events) ? r.events : [],
  };
}

// GET /api/network/responsibility/:id
function detail(ctx) {
  const org = orgOf(ctx);
  return { status: 200, body: detailOf(ctx, visibleRecord(ctx, RESPONSIBILITIES, ctx.params.id, org), org) };
}

// Who may coordinate a referral now: every active practitioner but its coordinator and its referrer.
function candidatesOf(store, org, r) {
  return activeDoctors(store, org).filter((d) => String(d.id) !== String(r.holderId ?? '') && String(d.id) !== String(r.referredById ?? ''));
}

// GET /api/network/responsibility/:id/coordination-candidates
function candidates(ctx) {
  const org = orgOf(ctx);
  const r = visibleRecord(ctx, RESPONSIBILITIES, ctx.params.id, org);
  return { status: 200, body: { items: r.type === 'REFERRAL_COORDINATION' ? candidatesOf(ctx.app.store, org, r) : [] } };
}

function historyEntry(at, label, holder, reason) {
  return { at, label, holder: holder ?? null, reason: reason || null };
}

async function changeBody(ctx) {
  const body = await readJsonObject(ctx.req);
  return { toId: fields.id(body, 'toPractitionerId', 'The doctor'), reason: fields.text(body, 'reason', 'The reason', { required: true, multiline: true, max: 2000 }) };
}

// POST /api/network/responsibility/:id/handover {toPractitionerId, reason}
async function handover(ctx) {
  const { toId, reason } = await changeBody(ctx);
  const org = orgOf(ctx);
  const { store } = ctx.app;
  return store.transaction(() => {
    const r = visibleRecord(ctx, RESPONSIBILITIES, ctx.params.id, org);
    if (!HANDOVER_TYPES.has(r.type)) throw new HttpError(409, 'NO_HANDOVER', 'Only a follow-up or a result review is handed over to another doctor.');
    if (!HANDOVER_FROM.has(r.status) || r.handoverToId) throw new HttpError(409, 'NO_HANDOVER', 'A handover cannot be requested for this record now.');
    const to = activeDoctors(store, org).find((d) => String(d.id) === toId);
    if (!to) throw new HttpError(400, 'BAD_FIELD', 'Choose an active doctor of the network.', { field: 'toPractitionerId' });
    if (String(r.holderId ?? '') === toId) throw new HttpError(400, 'BAD_FIELD', 'This doctor already holds this care.', { field: 'toPractitionerId' });
    const at = now();
    const next = { ...r, status: 'TRANSFER_PENDING', statusBeforeHandover: r.status, handoverToId: toId, handoverReason: reason, handoverAt: at,
      events: [...(r.events ?? []), historyEntry(at, 'Handover requested', to.name, reason)], updatedAt: at };
    store.update(RESPONSIBILITIES, '', next);
    recordActivity(store, { org, siteId: r.siteId, area: 'RESPONSIBILITY', label: `Handover requested to ${to.name}`, reference: r.reference ?? null,
      linkType: 'responsibility', linkId: r.id, actorName: ctx.session.user.fullName ?? null }, at);
    return { status: 200, body: detailOf(ctx, next, org) };
  });
}

// POST /api/network/responsibility/:id/cancel-handover {}
async function cancelHandover(ctx) {
  await readJsonObject(ctx.req);
  const org = orgOf(ctx);
  const { store } = ctx.app;
  return store.transaction(() => {
    const r = visibleRecord(ctx, RESPONSIBILITIES, ctx.params.id, org);
    if (r.status !== 'TRANSFER_PENDING') throw new HttpError(409, 'NO_HANDOVER', 'No handover of this record is waiting.');
    const at = now();
    const { handoverToId: _t, handoverReason: _r, handoverAt: _a, statusBeforeHandover, ...rest } = r;
    const next = { ...rest, status: statusBeforeHandover ?? 'ACTIVE', events: [...(r.events ?? []), historyEntry(at, 'Handover cancelled', null, null)], updatedAt: at };
    store.update(RESPONSIBILITIES, '', next);
    recordActivity(store, { org, siteId: r.siteId, area: 'RESPONSIBILITY', label: 'Handover cancelled', reference: r.reference ?? null,
      linkType: 'responsibility', linkId: r.id, actorName: ctx.session.user.fullName ?? null }, at);
    return { status: 200, body: detailOf(ctx, next, org) };
  });
}

// POST /api/network/responsibility/:id/reassign-coordination {toPractitionerId, reason}: {id} of
// the new record.
async function reassignCoordination(ctx) {
  const { toId, reason } = await changeBody(ctx);
  const org = orgOf(ctx);
  const { store } = ctx.app;
  return store.transaction(() => {
    const r = visibleRecord(ctx, RESPONSIBILITIES, ctx.params.id, org);
    if (!isManager(ctx)) throw new HttpError(403, 'FORBIDDEN', 'Only the network\'s managers reassign a referral\'s coordination.');
    if (!canReassign(ctx, r)) throw new HttpError(409, 'NO_REASSIGN', 'This record\'s coordination cannot be reassigned now.');
    const to = candidatesOf(store, org, r).find((d) => String(d.id) === toId);
    if (!to) throw new HttpError(400, 'BAD_FIELD', 'Choose one of the eligible doctors.', { field: 'toPractitionerId' });
    const at = now();
    const entry = historyEntry(at, 'Coordination reassigned', to.name, reason);
    const id = newId();
    store.update(RESPONSIBILITIES, '', { ...r, status: 'REASSIGNED', endedAt: at, replacedById: id, events: [...(r.events ?? []), entry], updatedAt: at });
    const { id: _old, status: _s, endedAt: _e, replacedById: _rb, createdAt: _c, ...kept } = r;
    store.insert(RESPONSIBILITIES, '', { ...kept, id, holderId: to.id, status: 'ACTIVE', replacesId: r.id, events: [...(r.events ?? []), entry],
      createdAt: at, updatedAt: at });
    recordActivity(store, { org, siteId: r.siteId, area: 'RESPONSIBILITY', label: `Coordination reassigned to ${to.name}`, reference: r.reference ?? null,
      linkType: 'responsibility', linkId: id, actorName: ctx.session.user.fullName ?? null }, at);
    return { status: 200, body: { id } };
  });
}

module.exports = { TYPES, STATUSES, BUCKETS, summary, list, detail, candidates, handover, cancelHandover, reassignCoordination };
