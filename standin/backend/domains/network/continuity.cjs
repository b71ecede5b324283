'use strict';
// Care continuity: the follow-ups and result reviews whose doctor is no longer available, the
// patients whose preferred doctor is unavailable, and the care transfers that move such care to
// another doctor. The clinic never moves a patient itself: a transfer waits for the patient's
// confirmation, and first for the receiving doctor's acceptance while the organisation's policy
// asks it. Choosing a different doctor replaces a waiting transfer with a new one; cancelling it
// puts its work item back in its queue.

const { HttpError, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { SETTINGS, orgOf, words } = require('./common.cjs');
const { saveSettings } = require('./eligibility.cjs');
const {
  TRANSFERS, CARE_ITEMS, patientOf, practitionerMap, activeDoctors, visibleRecords, visibleRecord, recordActivity, searchParam, matches,
} = require('./care-common.cjs');

// Work item kinds and their queues.
const ITEM_QUEUES = { FOLLOW_UP: 'UNAVAILABLE_FOLLOW_UPS', RESULT_REVIEW: 'UNASSIGNED_REVIEWS', PREFERRED_DOCTOR: 'PREFERRED_UNAVAILABLE' };
const ITEM_LABELS = { FOLLOW_UP: 'Follow-up needs a doctor', RESULT_REVIEW: 'Result review needs a doctor', PREFERRED_DOCTOR: 'Preferred doctor unavailable' };
// Transfer statuses and their queues; a cancelled transfer is in none.
const TRANSFER_QUEUES = {
  AWAITING_PATIENT_CONFIRMATION: 'AWAITING_PATIENT', AWAITING_PRACTITIONER_ACCEPTANCE: 'AWAITING_DOCTOR', DECLINED: 'DECLINED', COMPLETED: 'COMPLETED',
};
const TRANSFER_STATUSES = [...Object.keys(TRANSFER_QUEUES), 'CANCELLED'];
const WAITING = new Set(['AWAITING_PATIENT_CONFIRMATION', 'AWAITING_PRACTITIONER_ACCEPTANCE']);
const QUEUES = ['UNAVAILABLE_FOLLOW_UPS', 'UNASSIGNED_REVIEWS', 'PREFERRED_UNAVAILABLE', 'AWAITING_PATIENT', 'AWAITING_DOCTOR', 'DECLINED', 'COMPLETED'];
const TYPES = { FOLLOW_UP: 'FOLLOW_UP_TRANSFER', RESULT_REVIEW: 'RESULT_REVIEW_TRANSFER', PREFERRED_DOCTOR: 'PRACTITIONER_UNAVAILABLE' };
const TRANSFER_TYPES = Object.values(TYPES);
const TYPE_LABELS = { FOLLOW_UP_TRANSFER: 'Follow-up transfer', RESULT_REVIEW_TRANSFER: 'Result review transfer', PRACTITIONER_UNAVAILABLE: 'Doctor unavailable' };
const STATUS_LABELS = {
  AWAITING_PATIENT_CONFIRMATION: 'Waiting for patient', AWAITING_PRACTITIONER_ACCEPTANCE: 'Waiting for doctor', DECLINED: 'Declined',
  COMPLETED: 'Completed', CANCELLED: 'Cancelled',
};

const acceptanceRequired = (store, org) => store.get(SETTINGS, '', org)?.practitionerTransferAcceptanceRequired === true;

function itemRow(store, item, doctors) {
  const patient = patientOf(store, item);
  return {
    id: item.id, kind: item.kind, patientId: item.patientId, patientName: patient.name,
    patientCode: patient.code, practitionerId: item.practitionerId, practitionerName: doctors.get(String(item.practitionerId))?.legalName ?? null,
    dueDate: item.dueDate ?? null, since: item.since ?? item.createdAt ?? null, label: ITEM_LABELS[item.kind] ?? words(item.kind),
  };
}

function transferRow(store, t, doctors) {
  const patient = patientOf(store, t);
  const from = t.fromPractitionerId ? doctors.get(String(t.fromPractitionerId)) : null;
  return {
    id: t.id, patientName: patient.name, patientCode: patient.code, status: t.status, statusLabel: STATUS_LABELS[t.status] ?? words(t.status),
    typeLabel: TYPE_LABELS[t.transferType] ?? words(t.transferType), from: from ? { name: from.legalName ?? '' } : null,
    to: { name: doctors.get(String(t.toPractitionerId))?.legalName ?? '' }, requestedAt: t.requestedAt ?? t.createdAt ?? null,
    practitionerId: t.toPractitionerId,
  };
}

// GET /api/network/care-continuity?q=: the seven queues (patient name or code holding `q`),
// their counts and the policy.
function overview(ctx) {
  const org = orgOf(ctx);
  const { store } = ctx.app;
  const needle = searchParam(ctx.url.searchParams);
  const doctors = practitionerMap(store, org);
  const sections = Object.fromEntries(QUEUES.map((q) => [q, []]));
  for (const item of visibleRecords(ctx, CARE_ITEMS, org)) {
    if (item.transferId || item.resolvedAt || !ITEM_QUEUES[item.kind]) continue;
    const row = itemRow(store, item, doctors);
    if (matches(needle, row.patientName, row.patientCode)) sections[ITEM_QUEUES[item.kind]].push(row);
  }
  for (const t of visibleRecords(ctx, TRANSFERS, org)) {
    const queue = TRANSFER_QUEUES[t.status];
    if (!queue) continue;
    const row = transferRow(store, t, doctors);
    if (matches(needle, row.patientName, row.patientCode)) sections[queue].push(row);
  }
  const counts = Object.fromEntries(QUEUES.map((q) => [q, sections[q].length]));
  return { status: 200, body: { sections, counts, policy: { practitionerTransferAcceptanceRequired: acceptanceRequired(store, org) } } };
}

// GET /api/network/care-continuity/doctors: a bare list of the active practitioners.
function doctors(ctx) {
  return { status: 200, body: activeDoctors(ctx.app.store, orgOf(ctx)) };
}

// The active practitioner of the organisation a transfer goes to, else 400 naming the field.
function receivingDoctor(store, org, id, notId) {
  const doctor = activeDoctors(store, org).find((d) => String(d.id) === String(id));
  if (!doctor) throw new HttpError(400, 'BAD_FIELD', 'Choose an active doctor of the network.', { field: 'toPractitionerId' });
  if (notId && String(notId) === String(doctor.id)) throw new HttpError(400, 'BAD_FIELD', 'Choose a doctor other than the one the patient is moving from.', { field: 'toPractitionerId' });
  return doctor;
}

function newTransfer(ctx, org, item, fromPractitionerId, toPractitionerId, reason, at) {
  const { store } = ctx.app;
  const t = {
    id: newId(), organizationId: org, siteId: item.siteId ?? null, patientId: item.patientId, itemId: item.id, transferType: TYPES[item.kind],
    fromPractitionerId: fromPractitionerId ?? null, toPractitionerId: String(toPractitionerId), reason,
    status: acceptanceRequired(store, org) ? 'AWAITING_PRACTITIONER_ACCEPTANCE' : 'AWAITING_PATIENT_CONFIRMATION',
    requestedAt: at, requestedByName: ctx.session.user.fullName ?? null, createdAt: at, updatedAt: at,
  };
  store.insert(TRANSFERS, '', t);
  store.update(CARE_ITEMS, '', { ...item, transferId: t.id, updatedAt: at });
  return t;
}

// POST /api/network/care-transfers {patientId, toPractitionerId, fromPractitionerId, transferType,
// followUpId | resultId, reason}: a transfer of the work item the body names (a follow-up or a
// result by its id; otherwise the patient's preferred-doctor item of `fromPractitionerId`).
async function create(ctx) {
  const body = await readJsonObject(ctx.req);
  const org = orgOf(ctx);
  const { store } = ctx.app;
  const patientId = fields.id(body, 'patientId', 'The patient');
  const toId = fields.id(body, 'toPractitionerId', 'The doctor');
  const fromId = fields.id(body, 'fromPractitionerId', 'The doctor moved from', { required: false });
  const type = fields.oneOf(body, 'transferType', 'The transfer type', TRANSFER_TYPES);
  const followUpId = fields.id(body, 'followUpId', 'The follow-up', { required: false });
  const resultId = fields.id(body, 'resultId', 'The result', { required: false });
  const reason = fields.text(body, 'reason', 'The reason', { multiline: true, max: 2000 }) || null;
  if (followUpId && resultId) throw new HttpError(400, 'BAD_FIELD', 'Name a follow-up or a result, not both.', { field: 'resultId' });
  return store.transaction(() => {
    let item;
    if (followUpId || resultId) {
      const [field, id, kind] = followUpId ? ['followUpId', followUpId, 'FOLLOW_UP'] : ['resultId', resultId, 'RESULT_REVIEW'];
      item = store.get(CARE_ITEMS, '', id);
      if (!item || String(item.organizationId) !== org || item.kind !== kind || String(item.patientId) !== patientId) {
        throw new HttpError(400, 'BAD_FIELD', `No such ${kind === 'FOLLOW_UP' ? 'follow-up' : 'result review'} of this patient.`, { field });
      }
      item = visibleRecord(ctx, CARE_ITEMS, id, org);
    } else {
      item = visibleRecords(ctx, CARE_ITEMS, org, [{ names: ['patientId'], values: [patientId] }])
        .find((i) => i.kind === 'PREFERRED_DOCTOR' && !i.resolvedAt && (!fromId || String(i.practitionerId) === fromId));
      if (!item) throw new HttpError(400, 'BAD_FIELD', 'This patient has no care waiting for another doctor.', { field: 'patientId' });
    }
    if (TYPES[item.kind] !== type) throw new HttpError(400, 'BAD_FIELD', `A ${words(item.kind).toLowerCase()} moves as ${TYPES[item.kind]}.`, { field: 'transferType' });
    if (item.transferId || item.resolvedAt) throw new HttpError(409, 'ALREADY_REQUESTED', 'A transfer of this care is already under way.');
    receivingDoctor(store, org, toId, item.practitionerId);
    const at = now();
    const t = newTransfer(ctx, org, item, fromId ?? item.practitionerId, toId, reason, at);
    const doctorsById = practitionerMap(store, org);
    recordActivity(store, { org, siteId: t.siteId, area: 'RESPONSIBILITY', label: `Care transfer requested to ${doctorsById.get(toId)?.legalName ?? 'another doctor'}`,
      actorName: ctx.session.user.fullName ?? null }, at);
    return { status: 201, body: transferRow(store, t, doctorsById) };
  });
}

function waitingTransfer(ctx, org) {
  const t = visibleRecord(ctx, TRANSFERS, ctx.params.id, org);
  if (!WAITING.has(t.status)) throw new HttpError(409, 'NOT_WAITING', 'This transfer is no longer waiting and cannot be changed.');
  return t;
}

// POST /api/network/care-transfers/:id/reassign {toPractitionerId}: the waiting transfer ends
// and a new one goes to the chosen doctor.
async function reassign(ctx) {
  const body = await readJsonObject(ctx.req);
  const org = orgOf(ctx);
  const { store } = ctx.app;
  const toId = fields.id(body, 'toPractitionerId', 'The doctor');
  return store.transaction(() => {
    const old = waitingTransfer(ctx, org);
    if (String(old.toPractitionerId) === toId) throw new HttpError(400, 'BAD_FIELD', 'This transfer already goes to that doctor.', { field: 'toPractitionerId' });
    const item = store.get(CARE_ITEMS, '', String(old.itemId));
    receivingDoctor(store, org, toId, item?.practitionerId ?? old.fromPractitionerId);
    const at = now();
    store.update(TRANSFERS, '', { ...old, status: 'CANCELLED', endedAt: at, endReason: 'Replaced by a request to another doctor', updatedAt: at });
    const t = newTransfer(ctx, org, { ...item, transferId: null }, old.fromPractitionerId, toId, old.reason, at);
    const doctorsById = practitionerMap(store, org);
    recordActivity(store, { org, siteId: t.siteId, area: 'RESPONSIBILITY', label: `Care transfer moved to ${doctorsById.get(toId)?.legalName ?? 'another doctor'}`,
      actorName: ctx.session.user.fullName ?? null }, at);
    return { status: 201, body: transferRow(store, t, doctorsById) };
  });
}

// POST /api/network/care-transfers/:id/cancel {}: the work item goes back to its queue.
async function cancel(ctx) {
  await readJsonObject(ctx.req);
  const org = orgOf(ctx);
  const { store } = ctx.app;
  return store.transaction(() => {
    const t = waitingTransfer(ctx, org);
    const at = now();
    const next = { ...t, status: 'CANCELLED', endedAt: at, endReason: 'Cancelled by the clinic', updatedAt: at };
    store.update(TRANSFERS, '', next);
    const item = store.get(CARE_ITEMS, '', String(t.itemId));
    if (item && item.transferId === t.id) store.update(CARE_ITEMS, '', { ...item, transferId: null, updatedAt: at });
    recordActivity(store, { org, siteId: t.siteId, area: 'RESPONSIBILITY', label: 'Care transfer cancelled',
      actorName: ctx.session.user.fullName ?? null }, at);
    return { status: 200, body: transferRow(store, next, practitionerMap(store, org)) };
  });
}

// PUT /api/network/care-continuity/policy {practitionerTransferAcceptanceRequired}
async function setPolicy(ctx) {
  const body = await readJsonObject(ctx.req);
  const org = orgOf(ctx);
  if (typeof body.practitionerTransferAcceptanceRequired !== 'boolean') {
    throw new HttpError(400, 'MISSING_FIELD', 'Send true or false.', { field: 'practitionerTransferAcceptanceRequired' });
  }
  const at = now();
  ctx.app.store.transaction(() => {
    saveSettings(ctx.app.store, org, { practitionerTransferAcceptanceRequired: body.practitionerTransferAcceptanceRequired }, at);
    recordActivity(ctx.app.store, { org, area: 'MANAGEMENT', label: body.practitionerTransferAcceptanceRequired
      ? 'Doctors now accept a transfer before the patient is asked' : 'Transfers now go to the patient without the doctor\'s acceptance',
    actorName: ctx.session.user.fullName ?? null }, at);
  });
  return { status: 200, body: { practitionerTransferAcceptanceRequired: body.practitionerTransferAcceptanceRequired } };
}

module.exports = { QUEUES, TRANSFER_STATUSES, TRANSFER_TYPES, WAITING, ITEM_QUEUES, overview, doctors, create, reassign, cancel, setPolicy };
