'use strict';
// The mortuary register: bodies admitted (linked to a patient or not), the post-mortem requested,
// its findings and completion, and the release with the storage days and fee. A body moves
// ADMITTED → PM_REQUESTED → PM_DONE → RELEASED; it may be released without a post-mortem, never
// while one is requested and not completed.

const { HttpError, readJsonObject, notFound } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { inScope, requireSite } = require('../../site-access.cjs');
const { ROLE_GROUPS, ADMIN_PORTAL_ROLES } = require('../../permissions.cjs');
const patients = require('../patients/api.cjs');
const billing = require('../billing/api.cjs');

const ADMISSIONS = 'mortuary-admissions';
// A body held this many days or more with no release is a long stay.
const LONG_STAY_DAYS = 14;
// The storage fee per day (or part of a day) in the mortuary, in UGX.
const DAILY_FEE_UGX = 20000;
const GENDERS = new Set(['MALE', 'FEMALE', 'UNKNOWN']);
const PM_TYPES = new Set(['CLINICAL', 'MEDICO_LEGAL']);
const CLINICAL = [...ROLE_GROUPS.find(([name]) => name === 'Clinical')[1], ...ADMIN_PORTAL_ROLES];

const text = (v) => (typeof v === 'string' ? v : '');
const bad = (field, message) => new HttpError(400, 'INVALID_FIELD', message, { field });
const DAY_MS = 86_400_000;

function daysIn(a, at = Date.now()) {
  const end = a.release?.releasedAt ? Date.parse(a.release.releasedAt) : at;
  return Math.max(0, Math.floor((end - Date.parse(a.createdAt)) / DAY_MS));
}
const longStay = (a) => a.status !== 'RELEASED' && daysIn(a) >= LONG_STAY_DAYS;

function row(a) {
  return {
    id: a.id, reference_no: a.referenceNo, status: a.status, patient_name: a.patientName, gender: a.gender, age: a.age,
    created_at: a.createdAt, longStayAlert: longStay(a), daysInMortuary: daysIn(a),
  };
}

function detail(a) {
  return { ...a, longStayAlert: longStay(a), daysInMortuary: daysIn(a) };
}

function inScopeById(ctx, id) {
  const a = ctx.app.store.get(ADMISSIONS, '', String(id ?? ''));
  if (!a || !inScope(ctx.sites, a.siteId)) throw notFound();
  return a;
}

const siteOf = (ctx) => ctx.session.claims?.siteId ?? ctx.session.user?.siteIds?.[0] ?? null;

async function list(ctx) {
  const q = ctx.url.searchParams;
  const status = q.get('status') ?? '';
  const from = q.get('from') ?? '';
  const to = q.get('to') ?? '';
  const day = /^\d{4}-\d{2}-\d{2}$/;
  if (from && !day.test(from)) throw bad('from', 'Give the first day as YYYY-MM-DD.');
  if (to && !day.test(to)) throw bad('to', 'Give the last day as YYYY-MM-DD.');
  const filters = status ? [{ names: ['status'], values: [status] }] : [];
  const data = ctx.app.store.query(ADMISSIONS, '', { filters })
    .filter((a) => inScope(ctx.sites, a.siteId))
    .filter((a) => (!from || a.createdAt.slice(0, 10) >= from) && (!to || a.createdAt.slice(0, 10) <= to))
    .sort((a, b) => b.createdAt.localeCompare(a.createdAt))
    .map(row);
  return { status: 200, body: { data } };
}

async function alerts(ctx) {
  const data = ctx.app.store.list(ADMISSIONS).filter((a) => inScope(ctx.sites, a.siteId) && longStay(a))
    .sort((a, b) => daysIn(b) - daysIn(a))
    .map((a) => ({ id: a.id, reference_no: a.referenceNo, patient_name: a.patientName, days_in_mortuary: daysIn(a),
      next_of_kin_phone: a.nextOfKinPhone || null }));
  return { status: 200, body: { data } };
}

async function getOne(ctx) {
  return { status: 200, body: detail(inScopeById(ctx, ctx.params.id)) };
}

async function admit(ctx) {
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  const name = text(body.patientName).trim();
  if (!name) throw bad('patientName', 'Enter the name of the deceased.');
  if (body.age !== null && body.age !== undefined && (!Number.isInteger(body.age) || body.age < 0 || body.age > 150)) throw bad('age', 'The age is whole years from 0 to 150.');
  if (!GENDERS.has(body.gender)) throw bad('gender', 'Choose Male, Female or Unknown.');
  let timeOfDeath = null;
  if (body.timeOfDeath !== null && body.timeOfDeath !== undefined) {
    const t = Date.parse(text(body.timeOfDeath));
    if (Number.isNaN(t)) throw bad('timeOfDeath', 'The time of death is not a date and time.');
    if (t > Date.now() + DAY_MS) throw bad('timeOfDeath', 'The time of death cannot be in the future.');
    timeOfDeath = new Date(t).toISOString();
  }
  for (const key of ['causeOfDeathProvisional', 'nextOfKinName', 'nextOfKinPhone', 'nextOfKinPhone2', 'notes']) {
    if (body[key] !== null && body[key] !== undefined && typeof body[key] !== 'string') throw bad(key, 'This must be text.');
  }
  let patientId = null;
  let siteId = siteOf(ctx);
  if (body.patientId !== null && body.patientId !== undefined) {
    const patient = patients.patientById(store, body.patientId);
    if (!patient || !inScope(ctx.sites, patient.siteId)) throw bad('patientId', 'The linked patient was not found.');
    patientId = patient.id;
    siteId = patient.siteId ?? siteId;
  }
  requireSite(ctx.sites, siteId);
  const at = now();
  const year = at.slice(0, 4);
  const seq = store.list(ADMISSIONS).filter((a) => String(a.referenceNo ?? '').startsWith(`MORT-${year}-`)).length + 1;
  const a = {
    id: newId(), referenceNo: `MORT-${year}-${String(seq).padStart(4, '0')}`, status: 'ADMITTED', siteId, patientId,
    patientName: name, age: body.age ?? null, gender: body.gender, timeOfDeath,
    causeOfDeathProvisional: text(body.causeOfDeathProvisional), nextOfKinName: text(body.nextOfKinName),
    nextOfKinPhone: text(body.nextOfKinPhone), nextOfKinPhone2: text(body.nextOfKinPhone2), notes: text(body.notes),
    pmRequest: null, release: null, admittedByName: ctx.session.user?.fullName ?? null, createdAt: at, updatedAt: at,
  };
  store.insert(ADMISSIONS, '', a);
  return { status: 201, body: detail(a) };
}

async function requestPm(ctx) {
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  const a = inScopeById(ctx, body.admissionId);
  if (a.status !== 'ADMITTED') throw new HttpError(409, 'BAD_STATUS', 'A post-mortem can only be requested for a body that is admitted.');
  if (!PM_TYPES.has(body.pmType)) throw bad('pmType', 'Choose Clinical or Medico-Legal.');
  if (body.scheduledDate !== null && !/^\d{4}-\d{2}-\d{2}$/.test(text(body.scheduledDate))) throw bad('scheduledDate', 'Give the date as YYYY-MM-DD.');
  if (typeof body.requestedBy !== 'string') throw bad('requestedBy', 'Who requested it must be text.');
  const pmRequest = { id: newId(), pmType: body.pmType, requestedBy: body.requestedBy, scheduledDate: body.scheduledDate ?? null,
    pmDoctorUserId: text(body.pmDoctorUserId) || null, findingsText: '', createdAt: now() };
  store.update(ADMISSIONS, '', { ...a, status: 'PM_REQUESTED', pmRequest, updatedAt: now() });
  return { status: 201, body: pmRequest };
}

async function findings(ctx) {
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  const a = store.list(ADMISSIONS).find((x) => x.pmRequest?.id === String(ctx.params.id));
  if (!a || !inScope(ctx.sites, a.siteId)) throw notFound();
  if (!['PM_REQUESTED', 'PM_DONE'].includes(a.status)) throw new HttpError(409, 'BAD_STATUS', 'The findings can no longer be changed.');
  if (typeof body.findingsText !== 'string') throw bad('findingsText', 'The findings must be text.');
  if (typeof body.completed !== 'boolean') throw bad('completed', 'Say whether the post-mortem is completed.');
  const completing = body.completed || a.status === 'PM_DONE';
  const pmRequest = { ...a.pmRequest, findingsText: body.findingsText,
    completedAt: completing ? (a.pmRequest.completedAt ?? now()) : null };
  store.update(ADMISSIONS, '', { ...a, status: completing ? 'PM_DONE' : 'PM_REQUESTED', pmRequest, updatedAt: now() });
  return { status: 200, body: pmRequest };
}

async function release(ctx) {
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  const a = inScopeById(ctx, body.admissionId);
  if (a.status === 'RELEASED') throw new HttpError(409, 'RELEASED', 'This body has already been released.');
  if (a.status === 'PM_REQUESTED') throw new HttpError(409, 'PM_PENDING', 'A post-mortem is requested and not completed; complete it before release.');
  if (!text(body.releasedToName).trim()) throw bad('releasedToName', 'Enter the name of the person collecting the body.');
  for (const key of ['releasedToRelationship', 'idNumber', 'burialPermitNo']) {
    if (body[key] !== null && body[key] !== undefined && typeof body[key] !== 'string') throw bad(key, 'This must be text.');
  }
  const at = now();
  // Every day begun counts, and the first day is charged even on the day of admission.
  const storageDays = Math.max(1, Math.ceil((Date.parse(at) - Date.parse(a.createdAt)) / DAY_MS));
  const releaseRecord = {
    releasedToName: body.releasedToName, releasedToRelationship: text(body.releasedToRelationship), idNumber: text(body.idNumber),
    burialPermitNo: text(body.burialPermitNo), releasedAt: at, storageDays, storageFeesUgx: storageDays * DAILY_FEE_UGX,
    releasedByName: ctx.session.user?.fullName ?? null,
  };
  store.transaction(() => {
    store.update(ADMISSIONS, '', { ...a, status: 'RELEASED', release: releaseRecord, updatedAt: at });
    // The fee is owed by whoever collects the body: an invoice of its own for the cashier.
    const visit = billing.openBillingVisit(ctx, { patientId: a.patientId, siteId: a.siteId, visitType: 'MORTUARY', category: 'Mortuary',
      customerName: releaseRecord.releasedToName });
    billing.addLine(store, visit.id, { description: `Mortuary storage — ${a.referenceNo} (${storageDays} day${storageDays === 1 ? '' : 's'})`,
      quantity: storageDays, unitPrice: DAILY_FEE_UGX, revenueSiteId: a.siteId, sourceRef: `mortuary-release:${a.id}` });
  });
  return { status: 201, body: releaseRecord };
}

const clinical = { roles: CLINICAL };

module.exports = {
  mortuaryRoutes: [
    { method: 'GET', path: '/api/mortuary/admissions', handler: list, needs: clinical },
    { method: 'POST', path: '/api/mortuary/admissions', fields: { patientName: 'text', age: { kind: 'whole', max: 150 }, gender: 'text', timeOfDeath: 'date', causeOfDeathProvisional: 'text', nextOfKinName: 'text', nextOfKinPhone: 'text', nextOfKinPhone2: 'text', notes: 'note', patientId: 'id' }, ids: { patientId: 'patients' }, handler: admit, needs: clinical },
    { method: 'GET', path: '/api/mortuary/admissions/:id', handler: getOne, needs: clinical },
    { method: 'GET', path: '/api/mortuary/alerts', handler: alerts, needs: clinical },
    { method: 'POST', path: '/api/mortuary/pm-requests', fields: { admissionId: 'id', pmType: 'text', scheduledDate: 'date', requestedBy: 'text', pmDoctorUserId: 'id' }, ids: { admissionId: 'mortuary-admissions' }, handler: requestPm, needs: clinical },
    { method: 'PATCH', path: '/api/mortuary/pm-requests/:id', fields: { findingsText: 'note', completed: 'flag' }, handler: findings, needs: clinical },
    { method: 'POST', path: '/api/mortuary/releases', fields: { admissionId: 'id', releasedToName: 'text', releasedToRelationship: 'text', idNumber: 'text', burialPermitNo: 'text' }, ids: { admissionId: 'mortuary-admissions' }, handler: release, needs: clinical },
  ],
  ADMISSIONS, LONG_STAY_DAYS, DAILY_FEE_UGX,
};
