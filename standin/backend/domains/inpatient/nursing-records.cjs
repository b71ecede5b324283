'use strict';
// The nursing record of an admission: fluid intake and output (listed by the local day the
// backend stamped them), care plans moved from ACTIVE once, and the doses of the medication
// administration record moved from SCHEDULED once.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { inScope } = require('../../site-access.cjs');

const FLUIDS = 'admissions/fluid-balance';
const PLANS = 'admissions/care-plans';
const DOSES = 'admissions/medication-administrations';

const CATEGORIES = { INTAKE: ['ORAL', 'IV', 'NG_TUBE', 'OTHER'], OUTPUT: ['URINE', 'DRAIN', 'VOMIT', 'STOOL', 'OTHER'] };
const PLAN_MOVES = ['ACHIEVED', 'REVISED', 'DISCONTINUED'];
const DOSE_MOVES = ['GIVEN', 'HELD', 'MISSED'];
const ROUTES = ['ORAL', 'IV', 'IM', 'SC', 'TOPICAL', 'INHALED'];
const DAY = /^\d{4}-\d{2}-\d{2}$/;

function localDay(iso) {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return '';
  const p = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
}

// The admission of a query's admission_id, within the user's sites.
function queriedAdmission(ctx) {
  const id = ctx.url.searchParams.get('admission_id');
  if (!id) throw new HttpError(400, 'BAD_QUERY', 'admission_id is missing.', { field: 'admission_id' });
  const a = ctx.app.store.get('admissions', '', String(id));
  if (!a || !inScope(ctx.sites, a.siteId)) throw notFound();
  return a;
}

// The admission a new record names, within the user's sites.
function namedAdmission(ctx, store, body) {
  const id = fields.text(body, 'admissionId', 'The admission', { required: true });
  const a = store.get('admissions', '', id);
  if (!a || !inScope(ctx.sites, a.siteId)) throw new HttpError(400, 'VALIDATION', 'No such admission.', { field: 'admissionId' });
  return a;
}

// The record of an admission's collection by its own id, within the user's sites.
function ownRecord(ctx, collection) {
  const { store } = ctx.app;
  const record = store.listAll(collection).find((r) => r.id === ctx.params.id);
  const a = record ? store.get('admissions', '', String(record.admissionId)) : null;
  if (!record || !a || !inScope(ctx.sites, a.siteId)) throw notFound();
  return record;
}

// ---- Fluid balance ------------------------------------------------------------------------------

// GET /api/fluid-balance?admission_id=&date=YYYY-MM-DD
function listFluids(ctx) {
  const a = queriedAdmission(ctx);
  const date = ctx.url.searchParams.get('date');
  if (date && !DAY.test(date)) throw new HttpError(400, 'BAD_QUERY', 'date must be YYYY-MM-DD.', { field: 'date' });
  const rows = ctx.app.store.list(FLUIDS, a.id).filter((e) => !date || localDay(e.recordedAt) === date);
  return { status: 200, body: { data: rows } };
}

// POST /api/fluid-balance {admissionId, patientId, siteId, entryType, category, volumeMl,
// recordedByUserId, notes}: the time is the backend's; the volume a whole number of mL above 0.
async function addFluid(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const entryType = fields.oneOf(body, 'entryType', 'The entry type', Object.keys(CATEGORIES), { upper: true });
  const category = fields.oneOf(body, 'category', 'The category', CATEGORIES[entryType], { required: false, upper: true,
    fallback: CATEGORIES[entryType][0] });
  const volumeMl = fields.wholeNumber(body, 'volumeMl', 'The volume', { min: 1, max: 100_000 });
  const notes = fields.text(body, 'notes', 'The notes', { multiline: true, max: 2000 });
  return store.transaction(() => {
    const a = namedAdmission(ctx, store, body);
    const at = now();
    const entry = store.insert(FLUIDS, a.id, {
      id: newId(), admissionId: a.id, patientId: a.patientId ?? null, siteId: a.siteId ?? null, entryType, category, volumeMl,
      notes: notes || null, recordedByUserId: ctx.session.user.id ?? null, recordedAt: at, createdAt: at, updatedAt: at,
    });
    return { status: 201, body: entry };
  });
}

// ---- Care plans ----------------------------------------------------------------------------------

// GET /api/nursing-care-plans?admission_id=
function listPlans(ctx) {
  const a = queriedAdmission(ctx);
  return { status: 200, body: { data: ctx.app.store.list(PLANS, a.id) } };
}

// POST /api/nursing-care-plans {admissionId, patientId, siteId, problem, goal, interventions,
// evaluationDate, status, createdByUserId}: always ACTIVE.
async function addPlan(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const problem = fields.text(body, 'problem', 'The problem', { required: true, multiline: true, max: 2000 });
  const goal = fields.text(body, 'goal', 'The goal', { required: true, multiline: true, max: 2000 });
  const interventions = fields.text(body, 'interventions', 'The interventions', { multiline: true, max: 4000 });
  const evaluationDate = body.evaluationDate === null || body.evaluationDate === undefined || body.evaluationDate === ''
    ? null : fields.text(body, 'evaluationDate', 'The evaluation date', { max: 10 });
  if (evaluationDate !== null && !DAY.test(evaluationDate)) {
    throw new HttpError(400, 'BAD_FIELD', 'The evaluation date must be YYYY-MM-DD.', { field: 'evaluationDate' });
  }
  return store.transaction(() => {
    const a = namedAdmission(ctx, store, body);
    const at = now();
    const plan = store.insert(PLANS, a.id, {
      id: newId(), admissionId: a.id, patientId: a.patientId ?? null, siteId: a.siteId ?? null, problem, goal,
      interventions: interventions ?? '', evaluationDate, evaluationNotes: null, status: 'ACTIVE',
      createdByUserId: ctx.session.user.id ?? null, createdAt: at, updatedAt: at,
    });
    return { status: 201, body: plan };
  });
}

// PATCH /api/nursing-care-plans/:id {status}: an ACTIVE plan closed or revised, once.
async function movePlan(ctx) {
  const body = await readJsonObject(ctx.req);
  const status = fields.oneOf(body, 'status', 'The status', PLAN_MOVES, { upper: true });
  const { store } = ctx.app;
  return store.transaction(() => {
    const plan = ownRecord(ctx, PLANS);
    if (plan.status !== 'ACTIVE') throw new HttpError(409, 'PLAN_CLOSED', `This care plan is ${String(plan.status).toLowerCase()} already.`);
    return { status: 200, body: store.update(PLANS, plan.admissionId, { ...plan, status, updatedAt: now() }) };
  });
}

// ---- Medication administration -----------------------------------------------------------------

// GET /api/medication-administrations?admission_id=
function listDoses(ctx) {
  const a = queriedAdmission(ctx);
  return { status: 200, body: { data: ctx.app.store.list(DOSES, a.id) } };
}

// POST /api/medication-administrations {admissionId, patientId, siteId, medicationName, dosage,
// route, frequency, scheduledTime, status, notes}: always SCHEDULED.
async function addDose(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const medicationName = fields.text(body, 'medicationName', 'The medication', { required: true, max: 200 });
  const dosage = fields.text(body, 'dosage', 'The dosage', { required: true, max: 200 });
  const route = fields.oneOf(body, 'route', 'The route', ROUTES, { required: false, upper: true, fallback: 'ORAL' });
  const frequency = fields.text(body, 'frequency', 'The frequency', { max: 200 });
  const scheduledTime = fields.date(body, 'scheduledTime', 'The scheduled time');
  const notes = fields.text(body, 'notes', 'The notes', { multiline: true, max: 2000 });
  return store.transaction(() => {
    const a = namedAdmission(ctx, store, body);
    const at = now();
    const dose = store.insert(DOSES, a.id, {
      id: newId(), admissionId: a.id, patientId: a.patientId ?? null, siteId: a.siteId ?? null, medicationName, dosage, route,
      frequency: frequency || null, scheduledTime, status: 'SCHEDULED', administeredAt: null, administeredByUserId: null,
      notes: notes || null, createdAt: at, updatedAt: at,
    });
    return { status: 201, body: dose };
  });
}

// PATCH /api/medication-administrations/:id {status, administeredAt?}: a SCHEDULED dose given,
// held or missed, once; a given dose is signed by the user who sends it.
async function moveDose(ctx) {
  const body = await readJsonObject(ctx.req);
  const status = fields.oneOf(body, 'status', 'The status', DOSE_MOVES, { upper: true });
  const administeredAt = status === 'GIVEN' ? fields.date(body, 'administeredAt', 'The time given', { required: false, fallback: null }) : null;
  const { store } = ctx.app;
  return store.transaction(() => {
    const dose = ownRecord(ctx, DOSES);
    if (dose.status !== 'SCHEDULED') throw new HttpError(409, 'DOSE_RECORDED', `This dose is marked ${dose.status} already.`);
    const given = status === 'GIVEN' ? { administeredAt: administeredAt ?? now(), administeredByUserId: ctx.session.user.id ?? null } : {};
    return { status: 200, body: store.update(DOSES, dose.admissionId, { ...dose, status, ...given, updatedAt: now() }) };
  });
}

const VIEW = { feature: 'inpatient', right: 'view' };
const EDIT = { feature: 'inpatient', right: 'edit' };

module.exports = {
  routes: [
    { method: 'GET', path: '/api/fluid-balance', ids: { admission_id: 'admissions' }, handler: listFluids, needs: VIEW },
    { method: 'POST', path: '/api/fluid-balance', fields: { entryType: 'text', category: 'text', volumeMl: { kind: 'whole', max: 100000 }, notes: { kind: 'note', max: 2000 }, admissionId: 'text', patientId: 'id', siteId: 'id', recordedByUserId: 'id' }, ids: { admissionId: 'admissions' }, handler: addFluid, needs: EDIT },
    { method: 'GET', path: '/api/nursing-care-plans', ids: { admission_id: 'admissions' }, handler: listPlans, needs: VIEW },
    { method: 'POST', path: '/api/nursing-care-plans', fields: { problem: { kind: 'note', max: 2000 }, goal: { kind: 'note', max: 2000 }, interventions: { kind: 'note', max: 4000 }, evaluationDate: 'date', admissionId: 'text', status: 'text', patientId: 'id', siteId: 'id', createdByUserId: 'id' }, ids: { admissionId: 'admissions' }, handler: addPlan, needs: EDIT },
    { method: 'PATCH', path: '/api/nursing-care-plans/:id', fields: { status: 'text' }, handler: movePlan, needs: EDIT },
    { method: 'GET', path: '/api/medication-administrations', ids: { admission_id: 'admissions' }, handler: listDoses, needs: VIEW },
    { method: 'POST', path: '/api/medication-administrations', fields: { medicationName: { kind: 'text', max: 200 }, dosage: { kind: 'text', max: 200 }, route: 'text', frequency: { kind: 'text', max: 200 }, scheduledTime: 'date', notes: { kind: 'note', max: 2000 }, admissionId: 'text', status: 'text', patientId: 'id', siteId: 'id' }, ids: { admissionId: 'admissions' }, handler: addDose, needs: EDIT },
    { method: 'PATCH', path: '/api/medication-administrations/:id', fields: { status: 'text', administeredAt: 'date', administeredByUserId: 'id' }, handler: moveDose, needs: EDIT },
  ],
};
