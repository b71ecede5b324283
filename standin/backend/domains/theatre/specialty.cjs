'use strict';
// Specialty clinics: services switched on by a named clinical reviewer, and per patient the dental
// chart with charge requests that a cashier posts to the visit's invoice, antenatal and postnatal
// contacts, template assessments with their flags, vaccinations, and home-care visits.
// Which role may read and write each service is the table below; the backend decides every rule.

const { HttpError, readJsonObject, notFound, FORBIDDEN } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { inScope } = require('../../site-access.cjs');
const { ADMIN_PORTAL_ROLES } = require('../../permissions.cjs');
const billing = require('../billing/api.cjs');
const patients = require('../patients/api.cjs');
const visits = require('../visits/api.cjs');
const orgsetup = require('../orgsetup/api.cjs');
const frontdesk = require('../frontdesk/api.cjs');

const SERVICES = 'specialty-services';
const DENTAL = 'dental-entries';
const PREGNANCIES = 'anc-pregnancies';
const CONTACTS = 'anc-contacts';
const RECORDS = 'specialty-records';
const DOSES = 'vaccination-doses';
const HOME_CARE = 'home-care-visits';

const CODES = ['DENTAL', 'MENTAL_ZEZAZO', 'EYE', 'NUTRITION', 'SPECIALIST', 'ANC', 'VACCINATION', 'HOME_CARE'];
const ADMINS = [...ADMIN_PORTAL_ROLES];
// Who writes in each service; readers are the writers and those listed under READ.
const WRITE = {
  DENTAL: ['DENTIST', 'MEDICAL_DIRECTOR'],
  MENTAL_ZEZAZO: ['DOCTOR', 'CONSULTANT', 'THERAPIST', 'MEDICAL_DIRECTOR'],
  EYE: ['DOCTOR', 'CONSULTANT', 'MEDICAL_DIRECTOR'],
  NUTRITION: ['DOCTOR', 'NURSE', 'MIDWIFE', 'MEDICAL_DIRECTOR'],
  SPECIALIST: ['DOCTOR', 'CONSULTANT', 'MEDICAL_DIRECTOR'],
  ANC: ['MIDWIFE', 'DOCTOR', 'MEDICAL_DIRECTOR'],
  VACCINATION: ['NURSE', 'MIDWIFE', 'DOCTOR', 'MEDICAL_DIRECTOR'],
  HOME_CARE: ['NURSE', 'MIDWIFE', 'DOCTOR', 'THERAPIST', 'MEDICAL_DIRECTOR'],
};
const READ = {
  DENTAL: ['DOCTOR', 'NURSE', ...ADMINS],
  MENTAL_ZEZAZO: ['NURSE', ...ADMINS],
  EYE: ['NURSE', ...ADMINS],
  NUTRITION: [...ADMINS],
  SPECIALIST: ['NURSE', ...ADMINS],
  ANC: ['NURSE', ...ADMINS],
  VACCINATION: [...ADMINS],
  HOME_CARE: [...ADMINS],
};
const MANAGERS = ['MEDICAL_DIRECTOR', ...ADMINS];
// Every role that reads some service: the routes' declaration; each handler then checks its service.
const CLINIC_ROLES = [...new Set(CODES.flatMap((c) => [...WRITE[c], ...READ[c]]))];
const CASHIERS = ['CASHIER', 'ACCOUNTANT', ...ADMINS];

const FINDINGS = ['ZEZAZOY', 'CARIES', 'FILLED', 'CROWN', 'MISSING', 'EXTRACTED', 'ROOT_CANAL', 'IMPLANT', 'FRACTURED', 'MOBILE',
  'IMPACTED', 'OTHER'];

const text = (value) => (typeof value === 'string' ? value : '');
const bad = (field, message) => new HttpError(400, 'INVALID_FIELD', message, { field });
const conflict = (code, message) => new HttpError(409, code, message);
const isDay = (value) => /^\d{4}-\d{2}-\d{2}$/.test(value) && !Number.isNaN(Date.parse(`${value}T00:00:00Z`));
const addDays = (day, days) => new Date(Date.parse(`${day}T00:00:00Z`) + days * 86400000).toISOString().slice(0, 10);
const todayUtc = () => new Date().toISOString().slice(0, 10);

function roleOf(ctx) { return ctx.session.user?.role ?? ''; }
function mayRead(role, code) { return WRITE[code].includes(role) || READ[code].includes(role); }
function mayWrite(role, code) { return WRITE[code].includes(role); }
function serviceOn(store, code) { return store.get(SERVICES, '', code)?.enabled === true; }

// Throws unless the service is on and the user's role may do `action` in it.
function requireService(ctx, code, action) {
  const store = ctx.app.store;
  if (!serviceOn(store, code)) throw conflict('SERVICE_OFF', 'This clinical service is not enabled.');
  const role = roleOf(ctx);
  if (!(action === 'write' ? mayWrite(role, code) : mayRead(role, code))) throw FORBIDDEN();
}

function patientInScope(ctx, id) {
  const p = patients.patientById(ctx.app.store, id);
  if (!p || !inScope(ctx.sites, p.siteId)) throw new HttpError(404, 'NOT_FOUND', 'This patient is not on record.');
  return p;
}
const fullName = (p) => (p ? `${p.firstName ?? ''} ${p.lastName ?? ''}`.trim() : '');

// ---- Service approval -------------------------------------------------------------------------

function status(ctx) {
  const store = ctx.app.store;
  const role = roleOf(ctx);
  const enabled = {};
  const allowed = {};
  for (const code of CODES) {
    const s = store.get(SERVICES, '', code);
    enabled[code] = { enabled: s?.enabled === true, ...(s?.reviewerName ? { reviewer: s.reviewerName } : {}) };
    allowed[code] = { read: mayRead(role, code), write: mayWrite(role, code) };
  }
  return { status: 200, body: { enabled, allowed, canManage: MANAGERS.includes(role) } };
}

async function enable(ctx) {
  const body = await readJsonObject(ctx.req);
  const code = text(body.specialty);
  if (!CODES.includes(code)) throw bad('specialty', 'Unknown clinical service.');
  if (typeof body.enabled !== 'boolean') throw bad('enabled', 'Say whether the service is on.');
  const reviewer = text(body.reviewerName).trim();
  const reason = text(body.reason).trim();
  if (!reviewer) throw bad('reviewerName', 'Name the clinical reviewer approving this change.');
  if (!reason) throw bad('reason', 'Give the approval reference or reason.');
  const store = ctx.app.store;
  const at = now();
  const old = store.get(SERVICES, '', code);
  const record = { id: code, enabled: body.enabled, reviewerName: reviewer, reason, changedBy: ctx.session.user?.fullName ?? null,
    changedAt: at, createdAt: old?.createdAt ?? at, updatedAt: at };
  if (old) store.update(SERVICES, '', record); else store.insert(SERVICES, '', record);
  return { status: 200, body: record };
}

// ---- Visits of a patient ------------------------------------------------------------------------

function patientVisits(ctx) {
  requireService(ctx, 'DENTAL', 'read');
  const store = ctx.app.store;
  const p = patientInScope(ctx, ctx.params.pid);
  const states = billing.invoiceStatesByVisit(store);
  const data = visits.visitIdsOfPatient(store, p.id).map((id) => visits.visitById(store, id))
    .filter((v) => v && inScope(ctx.sites, v.siteId))
    .sort((a, b) => String(b.createdAt).localeCompare(String(a.createdAt)))
    .map((v) => {
      const state = states.get(v.id);
      return { id: v.id, visitCode: v.visitCode ?? v.visitNumber ?? null, status: v.status,
        hasOpenInvoice: !!state && !state.paid, createdAt: v.createdAt };
    });
  return { status: 200, body: { data } };
}

// ---- Dental -----------------------------------------------------------------------------------

function dentalRecord(ctx) {
  requireService(ctx, 'DENTAL', 'read');
  const store = ctx.app.store;
  const p = patientInScope(ctx, ctx.params.pid);
  const history = store.list(DENTAL).filter((e) => e.patientId === p.id)
    .sort((a, b) => String(b.createdAt).localeCompare(String(a.createdAt)));
  const chart = {};
  for (const e of [...history].reverse()) chart[e.tooth] = e;
  const plan = history.filter((e) => e.planStatus === 'PLANNED');
  return { status: 200, body: { chart, plan, history } };
}

function visitOfPatient(ctx, visitId, patientId, field) {
  const v = visits.visitById(ctx.app.store, String(visitId));
  if (!v || v.patientId !== patientId || !inScope(ctx.sites, v.siteId)) throw bad(field, 'Choose a visit of this patient.');
  return v;
}

// A write about one patient under a service: the role's write on the service checked, the body
// read, and the patient it names found within the user's sites.
async function patientWrite(ctx, service) {
  requireService(ctx, service, 'write');
  const body = await readJsonObject(ctx.req);
  return { body, store: ctx.app.store, p: patientInScope(ctx, text(body.patientId)) };
}

async function addDental(ctx) {
  const { body, store, p } = await patientWrite(ctx, 'DENTAL');
  const tooth = text(body.tooth).trim();
  if (!/^[1-8][1-8]$/.test(tooth)) throw bad('tooth', 'Give the tooth as its two-digit FDI number, such as 16.');
  if (!FINDINGS.includes(body.finding)) throw bad('finding', 'Choose a finding from the list.');
  const procedure = body.procedureName === null || body.procedureName === undefined ? null : text(body.procedureName).trim();
  const planStatus = procedure ? 'PLANNED' : 'FINDING';
  if (body.planStatus !== planStatus) throw bad('planStatus', 'A planned entry names its procedure; a finding names none.');
  let serviceCatalogId = null;
  if (body.serviceCatalogId !== null && body.serviceCatalogId !== undefined) {
    const service = orgsetup.serviceById(store, body.serviceCatalogId);
    if (!service) throw bad('serviceCatalogId', 'This catalogue service does not exist.');
    serviceCatalogId = service.id;
  }
  const visitId = body.visitId === null || body.visitId === undefined ? null : visitOfPatient(ctx, body.visitId, p.id, 'visitId').id;
  const at = now();
  const entry = { id: newId(), patientId: p.id, siteId: p.siteId ?? null, tooth, finding: body.finding, planStatus,
    procedureName: procedure, serviceCatalogId, visitId, chargeStatus: 'NONE', recordedBy: ctx.session.user?.fullName ?? null,
    createdAt: at, updatedAt: at };
  store.insert(DENTAL, '', entry);
  return { status: 201, body: entry };
}

function dentalEntry(ctx) {
  const e = ctx.app.store.get(DENTAL, '', String(ctx.params.id));
  if (!e || !inScope(ctx.sites, e.siteId)) throw notFound();
  return e;
}

async function completeDental(ctx) {
  requireService(ctx, 'DENTAL', 'write');
  const e = dentalEntry(ctx);
  if (e.planStatus !== 'PLANNED' || !e.procedureName) throw conflict('NOT_PLANNED', 'Only a planned procedure can be completed.');
  const next = { ...e, planStatus: 'COMPLETED', completedAt: now(), updatedAt: now() };
  ctx.app.store.update(DENTAL, '', next);
  return { status: 200, body: next };
}

async function requestCharge(ctx) {
  requireService(ctx, 'DENTAL', 'write');
  const body = await readJsonObject(ctx.req);
  const e = dentalEntry(ctx);
  if (e.planStatus !== 'COMPLETED') throw conflict('NOT_COMPLETED', 'Complete the treatment before requesting its charge.');
  if (!e.serviceCatalogId || !orgsetup.serviceById(ctx.app.store, e.serviceCatalogId)) {
    throw conflict('NOT_CATALOGUED', 'This treatment names no catalogue service to price it.');
  }
  if (e.chargeStatus !== 'NONE') throw conflict('ALREADY_REQUESTED', 'The charge of this treatment was already requested.');
  const wanted = e.visitId ?? (body.visitId === undefined || body.visitId === null ? null : body.visitId);
  if (wanted === null) throw bad('visitId', 'Choose the visit whose invoice takes the charge.');
  const visit = visitOfPatient(ctx, wanted, e.patientId, 'visitId');
  const next = { ...e, visitId: visit.id, chargeStatus: 'REQUESTED', chargeRequestedAt: now(), updatedAt: now() };
  ctx.app.store.update(DENTAL, '', next);
  return { status: 200, body: next };
}

function waitingCharges(ctx) {
  const store = ctx.app.store;
  const data = store.list(DENTAL).filter((e) => e.chargeStatus === 'REQUESTED' && inScope(ctx.sites, e.siteId))
    .sort((a, b) => String(a.chargeRequestedAt).localeCompare(String(b.chargeRequestedAt)))
    .map((e) => {
      const service = orgsetup.serviceById(store, e.serviceCatalogId);
      return { id: e.id, patientId: e.patientId, patientName: fullName(patients.patientName(store, e.patientId)),
        serviceName: service?.name ?? '', tooth: e.tooth, price: service?.price ?? 0, visitId: e.visitId };
    });
  return { status: 200, body: { data } };
}

async function postCharge(ctx) {
  const store = ctx.app.store;
  const posted = store.transaction(() => {
    const e = dentalEntry(ctx);
    if (e.chargeStatus !== 'REQUESTED') throw conflict('NOT_WAITING', 'This charge is not waiting to be posted.');
    const service = orgsetup.serviceById(store, e.serviceCatalogId);
    if (!service) throw conflict('NOT_CATALOGUED', 'The catalogue service of this treatment no longer exists.');
    const line = billing.addLine(store, e.visitId, { description: `${service.name} (tooth ${e.tooth})`, quantity: 1,
      unitPrice: service.price ?? 0, revenueSiteId: e.siteId, sourceRef: `dental-entry:${e.id}` });
    const next = { ...e, chargeStatus: 'POSTED', invoiceId: line.invoiceId, invoiceItemId: line.id, postedAt: now(),
      postedBy: ctx.session.user?.fullName ?? null, updatedAt: now() };
    store.update(DENTAL, '', next);
    return next;
  });
  return { status: 200, body: posted };
}

// ---- Antenatal and postnatal ----------------------------------------------------------------------

// The antenatal contacts, in weeks after the last menstrual period, and the postnatal ones in days
// after the delivery.
const ANC_WEEKS = [12, 20, 26, 30, 34, 36, 38, 40];
const PNC_DAYS = [1, 3, 7, 42];

function ancRecord(ctx) {
  requireService(ctx, 'ANC', 'read');
  const store = ctx.app.store;
  const p = patientInScope(ctx, ctx.params.pid);
  const pregnancies = store.list(PREGNANCIES).filter((x) => x.patientId === p.id)
    .sort((a, b) => String(b.createdAt).localeCompare(String(a.createdAt)));
  const ids = new Set(pregnancies.map((x) => x.id));
  const contacts = store.list(CONTACTS).filter((c) => ids.has(c.pregnancyId))
    .sort((a, b) => (a.visitType === b.visitType ? String(a.scheduledFor).localeCompare(String(b.scheduledFor)) : a.visitType === 'ANTENATAL' ? -1 : 1));
  return { status: 200, body: { pregnancies, visits: contacts } };
}

function scheduleContacts(store, pregnancy, type, days, from) {
  const at = now();
  days.forEach((d, i) => store.insert(CONTACTS, '', { id: newId(), pregnancyId: pregnancy.id, patientId: pregnancy.patientId,
    siteId: pregnancy.siteId, visitType: type, contactNumber: i + 1, scheduledFor: addDays(from, d), status: 'SCHEDULED',
    referralAdvised: false, createdAt: at, updatedAt: at }));
}

async function registerPregnancy(ctx) {
  const { body, store, p } = await patientWrite(ctx, 'ANC');
  const lmp = text(body.lmp);
  if (!isDay(lmp)) throw bad('lmp', 'Choose the first day of the last menstrual period.');
  if (lmp > todayUtc()) throw bad('lmp', 'The last menstrual period cannot be in the future.');
  if (lmp < addDays(todayUtc(), -300)) throw bad('lmp', 'The last menstrual period is more than 300 days ago.');
  if (store.list(PREGNANCIES).some((x) => x.patientId === p.id && x.status === 'ACTIVE')) {
    throw conflict('ACTIVE_PREGNANCY', 'This patient already has an active pregnancy.');
  }
  const at = now();
  const pregnancy = { id: newId(), patientId: p.id, siteId: p.siteId ?? null, lmp, edd: addDays(lmp, 280), status: 'ACTIVE',
    createdAt: at, updatedAt: at };
  store.transaction(() => {
    store.insert(PREGNANCIES, '', pregnancy);
    scheduleContacts(store, pregnancy, 'ANTENATAL', ANC_WEEKS.map((w) => w * 7), lmp);
  });
  return { status: 201, body: pregnancy };
}

function contactInScope(ctx) {
  const c = ctx.app.store.get(CONTACTS, '', String(ctx.params.id));
  if (!c || !inScope(ctx.sites, c.siteId)) throw notFound();
  return c;
}

// An appointment on the front desk's schedule at 09:00 UTC of the day.
function bookAppointment(ctx, patientId, siteId, scheduledFor, notes) {
  const site = siteId ?? orgsetup.firstSiteId(ctx.app.store);
  return frontdesk.bookAppointment(ctx.app.store, { patientId, siteId: site, scheduledFor, notes });
}

async function bookContact(ctx) {
  requireService(ctx, 'ANC', 'write');
  await readJsonObject(ctx.req);
  const c = contactInScope(ctx);
  if (c.status !== 'SCHEDULED') throw conflict('NOT_SCHEDULED', 'Only a scheduled contact can be booked.');
  if (c.appointmentId) throw conflict('ALREADY_BOOKED', 'This contact is already booked.');
  const store = ctx.app.store;
  const next = store.transaction(() => {
    const kind = c.visitType === 'ANTENATAL' ? 'Antenatal' : 'Postnatal';
    const appointment = bookAppointment(ctx, c.patientId, c.siteId, `${c.scheduledFor}T09:00:00.000Z`,
      `${kind} contact ${c.contactNumber} (reminder sent)`);
    const n = { ...c, appointmentId: appointment.id, updatedAt: now() };
    store.update(CONTACTS, '', n);
    return n;
  });
  return { status: 200, body: next };
}

const reading = (value) => (value === null || value === undefined ? null : Number.isFinite(value) ? value : NaN);

async function attendContact(ctx) {
  requireService(ctx, 'ANC', 'write');
  const body = await readJsonObject(ctx.req);
  const c = contactInScope(ctx);
  if (c.status !== 'SCHEDULED') throw conflict('NOT_SCHEDULED', 'This contact is already recorded.');
  const findings = body.findings && typeof body.findings === 'object' && !Array.isArray(body.findings) ? body.findings : {};
  const systolic = reading(findings.systolic);
  const diastolic = reading(findings.diastolic);
  if (Number.isNaN(systolic) || (systolic !== null && (systolic < 40 || systolic > 300))) throw bad('findings.systolic', 'The systolic pressure must be 40 to 300.');
  if (Number.isNaN(diastolic) || (diastolic !== null && (diastolic < 20 || diastolic > 200))) throw bad('findings.diastolic', 'The diastolic pressure must be 20 to 200.');
  const dangerSigns = Array.isArray(body.dangerSigns) ? body.dangerSigns.filter((s) => typeof s === 'string') : [];
  const raised = (systolic !== null && systolic >= 140) || (diastolic !== null && diastolic >= 90);
  const next = { ...c, status: 'ATTENDED', findings: { systolic, diastolic }, dangerSigns, referralAdvised: raised || dangerSigns.length > 0,
    attendedAt: now(), attendedBy: ctx.session.user?.fullName ?? null, updatedAt: now() };
  ctx.app.store.update(CONTACTS, '', next);
  return { status: 200, body: next };
}

async function deliver(ctx) {
  requireService(ctx, 'ANC', 'write');
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  const p = store.get(PREGNANCIES, '', String(ctx.params.id));
  if (!p || !inScope(ctx.sites, p.siteId)) throw notFound();
  if (p.status !== 'ACTIVE') throw conflict('NOT_ACTIVE', 'This pregnancy is already closed.');
  const day = text(body.deliveredOn);
  if (!isDay(day)) throw bad('deliveredOn', 'Choose the day of the delivery.');
  if (day > todayUtc()) throw bad('deliveredOn', 'The delivery cannot be in the future.');
  if (day < p.lmp) throw bad('deliveredOn', 'The delivery cannot be before the last menstrual period.');
  const next = { ...p, status: 'DELIVERED', deliveredOn: day, updatedAt: now() };
  store.transaction(() => {
    store.update(PREGNANCIES, '', next);
    // Antenatal contacts not yet held are no longer due.
    for (const c of store.list(CONTACTS).filter((x) => x.pregnancyId === p.id && x.status === 'SCHEDULED')) {
      store.update(CONTACTS, '', { ...c, status: 'NOT_HELD', updatedAt: now() });
    }
    scheduleContacts(store, next, 'POSTNATAL', PNC_DAYS, day);
  });
  return { status: 200, body: next };
}

// ---- Assessments --------------------------------------------------------------------------------

const TEMPLATES = {
  MENTAL_ZEZAZO: [
    { key: 'phq4', title: 'Anxiety and depression screen (PHQ-4)', clinicalReview: 'A positive screen needs a clinician\'s assessment before any diagnosis.',
      fields: [
        ...['Feeling nervous, anxious or on edge', 'Not being able to stop or control worrying', 'Little interest or pleasure in doing things',
          'Feeling down, depressed or hopeless'].map((label, i) => ({ name: `q${i + 1}`, type: 'select', label, required: true,
          options: ['0 Not at all', '1 Several days', '2 More than half the days', '3 Nearly every day'] })),
        { name: 'selfHarm', type: 'checkbox', label: 'Thoughts of self-harm' },
        { name: 'notes', type: 'textarea', label: 'Notes' },
      ],
      rules: (d) => {
        const score = ['q1', 'q2', 'q3', 'q4'].reduce((sum, k) => sum + (Number.parseInt(text(d[k]), 10) || 0), 0);
        const flags = [];
        if (score >= 6) flags.push(`PHQ-4 score ${score}: moderate to severe distress; assess today.`);
        else if (score >= 3) flags.push(`PHQ-4 score ${score}: mild distress; review at the next visit.`);
        if (d.selfHarm === true) flags.push('Thoughts of self-harm: urgent same-day review.');
        return { flags, riskLevel: d.selfHarm === true || score >= 6 ? 'HIGH' : score >= 3 ? 'MODERATE' : 'LOW' };
      } },
  ],
  EYE: [
    { key: 'eye-exam', title: 'Eye examination',
      fields: [
        { name: 'vaRight', type: 'text', label: 'Visual acuity, right (6/…)', required: true },
        { name: 'vaLeft', type: 'text', label: 'Visual acuity, left (6/…)', required: true },
        { name: 'iop', type: 'number', label: 'Intra-ocular pressure (mmHg)' },
        { name: 'redEye', type: 'checkbox', label: 'Red eye' },
        { name: 'nextReview', type: 'date', label: 'Next review' },
      ],
      rules: (d) => {
        const flags = [];
        const iop = Number(d.iop);
        if (text(d.iop) && iop > 21) flags.push(`Intra-ocular pressure ${iop} mmHg: refer for glaucoma assessment.`);
        if (d.redEye === true) flags.push('Red eye: check for acute glaucoma or keratitis.');
        return { flags, riskLevel: flags.length ? 'MODERATE' : 'LOW' };
      } },
  ],
  NUTRITION: [
    { key: 'muac', title: 'Nutrition screen (MUAC)', clinicalReview: 'Cut-offs differ for children and pregnant women; confirm before treatment.',
      fields: [
        { name: 'muac', type: 'number', label: 'MUAC (cm)', required: true },
        { name: 'oedema', type: 'select', label: 'Bilateral pitting oedema', options: ['None', '+', '++', '+++'] },
        { name: 'appetite', type: 'checkbox', label: 'Appetite test passed' },
      ],
      rules: (d) => {
        const flags = [];
        const muac = Number(d.muac);
        if (text(d.muac) && muac < 11.5) flags.push('MUAC below 11.5 cm: severe acute malnutrition.');
        else if (text(d.muac) && muac < 12.5) flags.push('MUAC 11.5 to 12.5 cm: moderate acute malnutrition.');
        if (['+', '++', '+++'].includes(d.oedema)) flags.push('Oedema: severe acute malnutrition.');
        return { flags, riskLevel: flags.length ? 'HIGH' : 'LOW' };
      } },
  ],
  SPECIALIST: [
    { key: 'specialist-review', title: 'Specialist review',
      fields: [
        { name: 'complaint', type: 'text', label: 'Presenting complaint', required: true },
        { name: 'findings', type: 'textarea', label: 'Findings' },
        { name: 'plan', type: 'textarea', label: 'Plan' },
        { name: 'followUp', type: 'date', label: 'Follow-up' },
      ],
      rules: () => ({ flags: [], riskLevel: null }) },
  ],
};

const templateView = ({ rules, ...t }) => t;

function templates(ctx) {
  const code = ctx.url.searchParams.get('specialty') ?? '';
  if (!TEMPLATES[code]) throw bad('specialty', 'This service has no assessment templates.');
  requireService(ctx, code, 'read');
  return { status: 200, body: { data: TEMPLATES[code].map(templateView) } };
}

function records(ctx) {
  const store = ctx.app.store;
  const p = patientInScope(ctx, ctx.params.pid);
  const role = roleOf(ctx);
  const list = store.list(RECORDS).filter((r) => r.patientId === p.id && serviceOn(store, r.specialty) && mayRead(role, r.specialty))
    .sort((a, b) => String(b.createdAt).localeCompare(String(a.createdAt)));
  return { status: 200, body: { records: list } };
}

async function saveRecord(ctx) {
  const body = await readJsonObject(ctx.req);
  const key = text(body.templateKey);
  const code = Object.keys(TEMPLATES).find((c) => TEMPLATES[c].some((t) => t.key === key));
  if (!code) throw bad('templateKey', 'Choose an assessment template.');
  requireService(ctx, code, 'write');
  const p = patientInScope(ctx, text(body.patientId));
  const template = TEMPLATES[code].find((t) => t.key === key);
  const data = body.data && typeof body.data === 'object' && !Array.isArray(body.data) ? body.data : null;
  if (!data) throw bad('data', 'The assessment has no answers.');
  for (const f of template.fields) {
    const v = data[f.name];
    if (f.required && (v === undefined || v === null || (typeof v === 'string' && v.trim() === ''))) throw bad(`data.${f.name}`, `${f.label} is required.`);
    if (v === undefined) continue;
    if (f.type === 'checkbox' && typeof v !== 'boolean') throw bad(`data.${f.name}`, `${f.label} must be ticked or not.`);
    if (f.type === 'select' && !f.options.includes(v)) throw bad(`data.${f.name}`, `Choose ${f.label} from the list.`);
    if (f.type === 'number' && (typeof v !== 'string' || !/^\s*\d+(\.\d+)?\s*$/.test(v))) throw bad(`data.${f.name}`, `${f.label} must be a number.`);
    if (f.type === 'date' && !isDay(text(v))) throw bad(`data.${f.name}`, `${f.label} must be a date.`);
    if (!['checkbox', 'select', 'number', 'date'].includes(f.type) && typeof v !== 'string') throw bad(`data.${f.name}`, `${f.label} must be text.`);
  }
  if (body.status !== 'FINAL') throw bad('status', 'Records are saved final.');
  const { flags, riskLevel } = template.rules(data);
  const at = now();
  const record = { id: newId(), patientId: p.id, siteId: p.siteId ?? null, specialty: code, templateKey: key, data, status: 'FINAL',
    flags, ...(riskLevel ? { riskLevel } : {}), recordedBy: ctx.session.user?.fullName ?? null, createdAt: at, updatedAt: at };
  ctx.app.store.insert(RECORDS, '', record);
  return { status: 201, body: record };
}

// ---- Vaccinations -------------------------------------------------------------------------------

// A small schedule by age in days from birth.
const SCHEDULE = [
  ['BCG', 'BCG', 1, 0], ['OPV', 'Oral polio', 1, 0], ['OPV', 'Oral polio', 2, 42], ['DPT', 'DPT-HepB-Hib', 1, 42],
  ['PCV', 'Pneumococcal', 1, 42], ['DPT', 'DPT-HepB-Hib', 2, 70], ['DPT', 'DPT-HepB-Hib', 3, 98], ['MR', 'Measles-Rubella', 1, 270],
  ['MR', 'Measles-Rubella', 2, 540],
];

function vaccinationSchedule(ctx) {
  requireService(ctx, 'VACCINATION', 'read');
  const store = ctx.app.store;
  const p = patientInScope(ctx, ctx.params.pid);
  const given = store.list(DOSES).filter((d) => d.patientId === p.id);
  const dob = text(p.dateOfBirth ?? p.dob).slice(0, 10);
  const birth = isDay(dob) ? dob : null;
  if (!birth) return { status: 200, body: { note: 'No date of birth on record: the schedule cannot be worked out.', due: [] } };
  const today = todayUtc();
  const due = SCHEDULE.map(([code, name, dose, days]) => {
    const dueOn = addDays(birth, days);
    const record = given.find((d) => d.vaccineCode === code && d.dose === dose && d.status === 'GIVEN');
    const booked = given.find((d) => d.vaccineCode === code && d.dose === dose && d.status === 'BOOKED');
    const state = record ? 'GIVEN' : dueOn < addDays(today, -28) ? 'OVERDUE' : dueOn <= today ? 'DUE' : 'UPCOMING';
    return { vaccineCode: code, name, dose, dueOn, status: state, ...(booked && !record ? { appointmentId: booked.appointmentId } : {}) };
  }).filter((d) => d.status !== 'UPCOMING' || d.dueOn <= addDays(today, 90));
  const older = addDays(today, -6 * 365) > birth;
  return { status: 200, body: { ...(older ? { note: 'Childhood schedule shown; adult doses are recorded on request.' } : {}), due } };
}

function scheduledDose(body) {
  const entry = SCHEDULE.find(([code, , dose]) => code === body.vaccineCode && dose === body.dose);
  if (!entry) throw bad('vaccineCode', 'This dose is not on the schedule.');
  return entry;
}

async function giveDose(ctx) {
  const { body, store, p } = await patientWrite(ctx, 'VACCINATION');
  scheduledDose(body);
  const batch = text(body.batchNumber).trim();
  if (!batch) throw bad('batchNumber', 'Give the batch number.');
  if (!isDay(text(body.administeredOn)) || text(body.administeredOn) > todayUtc()) throw bad('administeredOn', 'Give the day the dose was given.');
  if (store.list(DOSES).some((d) => d.patientId === p.id && d.vaccineCode === body.vaccineCode && d.dose === body.dose && d.status === 'GIVEN')) {
    throw conflict('ALREADY_GIVEN', 'This dose is already recorded as given.');
  }
  const at = now();
  const dose = { id: newId(), patientId: p.id, siteId: p.siteId ?? null, vaccineCode: body.vaccineCode, dose: body.dose, batchNumber: batch,
    administeredOn: body.administeredOn, status: 'GIVEN', givenBy: ctx.session.user?.fullName ?? null, createdAt: at, updatedAt: at };
  store.insert(DOSES, '', dose);
  return { status: 201, body: dose };
}

async function bookDose(ctx) {
  const { body, store, p } = await patientWrite(ctx, 'VACCINATION');
  const [, name, dose] = scheduledDose(body);
  if (Number.isNaN(Date.parse(text(body.scheduledFor)))) throw bad('scheduledFor', 'Choose when the dose is to be given.');
  if (store.list(DOSES).some((d) => d.patientId === p.id && d.vaccineCode === body.vaccineCode && d.dose === dose)) {
    throw conflict('ALREADY_BOOKED', 'This dose is already booked or given.');
  }
  const record = store.transaction(() => {
    const appointment = bookAppointment(ctx, p.id, p.siteId ?? null, new Date(body.scheduledFor).toISOString(), `${name} dose ${dose} (reminder sent)`);
    const at = now();
    return store.insert(DOSES, '', { id: newId(), patientId: p.id, siteId: p.siteId ?? null, vaccineCode: body.vaccineCode, dose,
      appointmentId: appointment.id, status: 'BOOKED', createdAt: at, updatedAt: at });
  });
  return { status: 201, body: record };
}

// ---- Home care ------------------------------------------------------------------------------------

const HOME_MOVES = {
  START: { from: ['SCHEDULED'], to: 'EN_ROUTE' },
  ARRIVE: { from: ['EN_ROUTE'], to: 'ARRIVED' },
  COMPLETE: { from: ['ARRIVED'], to: 'COMPLETED' },
  CANCEL: { from: ['SCHEDULED', 'EN_ROUTE'], to: 'CANCELLED' },
};

function homeVisitShown(store, v) {
  const p = v.patientId ? patients.patientName(store, v.patientId) : null;
  return { ...v, patientName: v.patientName ?? fullName(p) };
}

function homeVisits(ctx) {
  requireService(ctx, 'HOME_CARE', 'read');
  const store = ctx.app.store;
  const data = store.list(HOME_CARE).filter((v) => inScope(ctx.sites, v.siteId))
    .sort((a, b) => String(a.scheduledFor).localeCompare(String(b.scheduledFor)))
    .map((v) => homeVisitShown(store, v));
  return { status: 200, body: { data } };
}

// A home-care visit for the patient (or a patient known only by name), assigned to a clinician.
function addHomeVisit(store, { patientId = null, patientName = null, siteId, scheduledFor, address, reason, assignedUserId, assignedName, requestId = null }) {
  const at = now();
  return store.insert(HOME_CARE, '', { id: newId(), patientId, patientName, siteId: siteId ?? null, scheduledFor, address, reason,
    assignedUserId: assignedUserId ?? null, assignedName: assignedName ?? null, requestId, status: 'SCHEDULED', createdAt: at, updatedAt: at });
}

async function scheduleHomeVisit(ctx) {
  const { body, store, p } = await patientWrite(ctx, 'HOME_CARE');
  const when = Date.parse(text(body.scheduledFor));
  if (Number.isNaN(when)) throw bad('scheduledFor', 'Choose the date and time of the visit.');
  if (when < Date.now() - 86400000) throw bad('scheduledFor', 'A visit cannot be scheduled in the past.');
  for (const key of ['address', 'reason']) if (typeof body[key] !== 'string') throw bad(key, `The ${key} must be text.`);
  const user = ctx.session.user;
  const visit = addHomeVisit(store, { patientId: p.id, siteId: p.siteId, scheduledFor: new Date(when).toISOString(),
    address: body.address.trim() || p.address || '', reason: body.reason, assignedUserId: user?.id, assignedName: user?.fullName });
  return { status: 201, body: homeVisitShown(store, visit) };
}

async function moveHomeVisit(ctx) {
  requireService(ctx, 'HOME_CARE', 'write');
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  const v = store.get(HOME_CARE, '', String(ctx.params.id));
  if (!v || !inScope(ctx.sites, v.siteId)) throw notFound();
  const move = HOME_MOVES[body.action];
  if (!move) throw bad('action', 'Unknown action.');
  if (!move.from.includes(v.status)) throw conflict('BAD_STATUS', `A ${v.status.toLowerCase().replace('_', ' ')} visit cannot do this.`);
  const next = { ...v, status: move.to, updatedAt: now() };
  if (body.action === 'COMPLETE') {
    const d = body.documentation;
    if (!d || typeof d !== 'object' || Array.isArray(d) || !text(d.findings).trim()) throw bad('documentation', 'Document the findings and care given.');
    next.documentation = { vitals: text(d.vitals), findings: text(d.findings), careGiven: text(d.careGiven), followUp: text(d.followUp) };
    next.completedAt = now();
  }
  if (body.action === 'CANCEL') {
    if (text(body.reason).trim().length < 3) throw bad('reason', 'Give the reason for cancelling.');
    next.cancelReason = body.reason;
  }
  if (body.action === 'START') next.startedAt = now();
  if (body.action === 'ARRIVE') next.arrivedAt = now();
  store.transaction(() => {
    store.update(HOME_CARE, '', next);
    // The patient's request that made the visit follows it (required here: the two files need each other).
    require('./home-visit-requests.cjs').followVisit(store, next);
  });
  return { status: 200, body: homeVisitShown(store, next) };
}

module.exports = {
  specialtyRoutes: [
    { method: 'GET', path: '/api/specialty/status', handler: status, needs: { roles: [...new Set([...CLINIC_ROLES, ...CASHIERS])] } },
    { method: 'POST', path: '/api/specialty/enable', fields: { specialty: 'text', enabled: 'flag', reviewerName: 'text', reason: 'note' }, handler: enable, needs: { roles: MANAGERS } },
    { method: 'GET', path: '/api/specialty/patients/:pid/visits', handler: patientVisits, needs: { roles: CLINIC_ROLES } },
    { method: 'GET', path: '/api/specialty/dental/patients/:pid', handler: dentalRecord, needs: { roles: CLINIC_ROLES } },
    { method: 'POST', path: '/api/specialty/dental/entries', fields: { patientId: 'id', tooth: 'text', finding: 'note', procedureName: 'text', planStatus: 'note', serviceCatalogId: 'id', visitId: 'id' }, ids: { patientId: 'patients', visitId: 'visits', serviceCatalogId: 'service-catalog' }, handler: addDental, needs: { roles: WRITE.DENTAL } },
    { method: 'POST', path: '/api/specialty/dental/entries/:id/complete', fields: {}, handler: completeDental, needs: { roles: WRITE.DENTAL } },
    { method: 'POST', path: '/api/specialty/dental/entries/:id/request-charge', fields: { visitId: 'id' }, handler: requestCharge, needs: { roles: WRITE.DENTAL } },
    { method: 'GET', path: '/api/specialty/dental/charges', handler: waitingCharges, needs: { roles: CASHIERS } },
    { method: 'POST', path: '/api/specialty/dental/entries/:id/post-charge', fields: {}, handler: postCharge, needs: { roles: CASHIERS } },
    { method: 'GET', path: '/api/specialty/anc/patients/:pid', handler: ancRecord, needs: { roles: CLINIC_ROLES } },
    { method: 'POST', path: '/api/specialty/anc/pregnancies', fields: { patientId: 'id', lmp: 'date' }, ids: { patientId: 'patients' }, handler: registerPregnancy, needs: { roles: WRITE.ANC } },
    { method: 'POST', path: '/api/specialty/anc/pregnancies/:id/deliver', fields: { deliveredOn: 'date' }, handler: deliver, needs: { roles: WRITE.ANC } },
    { method: 'POST', path: '/api/specialty/anc/visits/:id/book', fields: {}, handler: bookContact, needs: { roles: WRITE.ANC } },
    { method: 'POST', path: '/api/specialty/anc/visits/:id/attend', fields: { findings: 'record', dangerSigns: 'list' }, handler: attendContact, needs: { roles: WRITE.ANC } },
    { method: 'GET', path: '/api/specialty/templates', handler: templates, needs: { roles: CLINIC_ROLES } },
    { method: 'GET', path: '/api/specialty/patients/:pid/records', handler: records, needs: { roles: CLINIC_ROLES } },
    { method: 'POST', path: '/api/specialty/records', fields: { templateKey: 'text', patientId: 'id', data: 'record', status: 'text' }, ids: { patientId: 'patients' }, handler: saveRecord, needs: { roles: [...new Set(['MENTAL_ZEZAZO', 'EYE', 'NUTRITION', 'SPECIALIST'].flatMap((c) => WRITE[c]))] } },
    { method: 'GET', path: '/api/specialty/vaccinations/patients/:pid', handler: vaccinationSchedule, needs: { roles: CLINIC_ROLES } },
    { method: 'POST', path: '/api/specialty/vaccinations', fields: { patientId: 'id', vaccineCode: 'text', dose: 'decimal', batchNumber: 'text', administeredOn: 'date' }, ids: { patientId: 'patients' }, handler: giveDose, needs: { roles: WRITE.VACCINATION } },
    { method: 'POST', path: '/api/specialty/vaccinations/book', fields: { patientId: 'id', vaccineCode: 'text', dose: 'decimal', scheduledFor: 'date' }, ids: { patientId: 'patients' }, handler: bookDose, needs: { roles: WRITE.VACCINATION } },
    { method: 'GET', path: '/api/specialty/home-visits', handler: homeVisits, needs: { roles: CLINIC_ROLES } },
    { method: 'POST', path: '/api/specialty/home-visits', fields: { patientId: 'id', scheduledFor: 'date', address: 'note', reason: 'note' }, ids: { patientId: 'patients' }, handler: scheduleHomeVisit, needs: { roles: WRITE.HOME_CARE } },
    { method: 'POST', path: '/api/specialty/home-visits/:id/status', fields: { action: 'text', documentation: 'record' }, handler: moveHomeVisit, needs: { roles: WRITE.HOME_CARE } },
  ],
  SERVICES, DENTAL, PREGNANCIES, CONTACTS, RECORDS, DOSES, HOME_CARE, CODES, WRITE, ANC_WEEKS,
  addHomeVisit, scheduleContacts,
};
