'use strict';
// The visit and the clinical records filed under it, as the visit screens read
// them. Clinical records live in the record store under the visit
// (visits/triage-notes, visits/doctor-notes, visits/diagnoses); they have no
// generic routes: the visit's own routes below read and write them.

const { HttpError, notFound, readJsonObject, FORBIDDEN } = require('../../http.cjs');
const { newId, now, siteIn, SITE } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { allowedSites, inScope, scopeIds } = require('../../site-access.cjs');
const patients = require('../patients/api.cjs');
const { noteWrite } = require('../installcare/api.cjs');
// The laboratory's and billing's modules require this one's api; read them when first needed.
const lab = () => require('../lab/api.cjs');
const billing = () => require('../billing/api.cjs');

const STATUSES = ['REGISTERED', 'WAITING_NURSE', 'IN_TRIAGE', 'WAITING_DOCTOR', 'IN_CONSULT', 'LAB_REQUESTED',
  'WAITING_BILLING', 'CLOSED'];
const PAST_TRIAGE = new Set(['IN_CONSULT', 'LAB_REQUESTED', 'WAITING_BILLING', 'CLOSED']);

const TRIAGE = 'visits/triage-notes';
const NOTES = 'visits/doctor-notes';
const DIAGNOSES = 'visits/diagnoses';

function getVisit(store, id) {
  const visit = store.get('visits', '', id);
  if (!visit) throw notFound();
  return visit;
}

function pad(n) {
  return String(n).padStart(2, '0');
}

// The local calendar day of an ISO time, "YYYY-MM-DD".
// The calendar day before or after a YYYY-MM-DD day; null when it is no day.
function dayBeside(day, step) {
  const d = new Date(`${day}T00:00:00Z`);
  if (Number.isNaN(d.getTime())) return null;
  d.setUTCDate(d.getUTCDate() + step);
  return d.toISOString().slice(0, 10);
}

function localDay(iso) {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return '';
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

function nameOf(person) {
  return person ? [person.firstName, person.lastName].filter(Boolean).join(' ') : '';
}

// Records of `collection` filed for any of the visits (by their `visitId`), in the order made.
// ("ORDER BY +seq" here and below: the rows are found through the field's index and then sorted,
// rather than the whole collection walked in order and filtered.)
function ofVisits(store, collection, visitIds) {
  return store.db.prepare(
    "SELECT data FROM records WHERE collection = ? AND data ->> '$.visitId' IN (SELECT value FROM json_each(?)) ORDER BY +seq",
  ).all(collection, JSON.stringify(visitIds)).map((row) => JSON.parse(row.data));
}

// The active admission of each of the visits: {wardName, bedLabel}.
function admissionsByVisit(store, visitIds) {
  const out = new Map();
  for (const a of ofVisits(store, 'admissions', visitIds)) {
    if (a.status && a.status !== 'ADMITTED') continue;
    out.set(a.visitId, a);
  }
  return out;
}

// What a list reply carries for one visit.
function listItem(visit, ctx) {
  const { patients, triaged, admissions, notes } = ctx;
  const patient = patients.get(visit.patientId);
  const admission = admissions.get(visit.id);
  const item = {
    ...visit,
    hasTriage: triaged.has(visit.id),
    isIPD: visit.isIPD === true || Boolean(admission),
  };
  if (patient) item.patient = patient;
  if (admission) {
    if (admission.wardName) item.ipdWard = admission.wardName;
    if (admission.bedLabel) item.ipdBed = admission.bedLabel;
  }
  if (notes) {
    const list = notes.get(visit.id) ?? [];
    const last = list[list.length - 1];
    if (last) {
      item.seenByDoctorName = last.doctorName ?? '';
      item.clinicalPreview = [last.complaints, last.assessment].filter(Boolean).join(' — ').slice(0, 160);
    }
    const dx = ctx.diagnoses.get(visit.id) ?? [];
    if (dx.length) item.primaryDx = { icdCode: dx[0].icdCode ?? null, description: dx[0].description ?? '' };
  }
  return item;
}

function groupByVisit(store, collection, visitIds) {
  const out = new Map();
  for (const r of ofVisits(store, collection, visitIds)) {
    if (!out.has(r.visitId)) out.set(r.visitId, []);
    out.get(r.visitId).push(r);
  }
  return out;
}

// What the list items of these visits need from other records, read for these visits only.
function listContext(store, visits, withNotes = false) {
  const ids = visits.map((v) => v.id);
  const patientIds = [...new Set(visits.map((v) => v.patientId).filter((id) => typeof id === 'string'))];
  const patients = new Map(store.db.prepare(
    "SELECT data FROM records WHERE collection = 'patients' AND parent_id = '' AND id IN (SELECT value FROM json_each(?))",
  ).all(JSON.stringify(patientIds)).map((row) => {
    const p = JSON.parse(row.data);
    return [p.id, p];
  }));
  return {
    patients,
    triaged: new Set(ofVisits(store, TRIAGE, ids).map((t) => t.visitId)),
    admissions: admissionsByVisit(store, ids),
    notes: withNotes ? groupByVisit(store, NOTES, ids) : null,
    diagnoses: withNotes ? groupByVisit(store, DIAGNOSES, ids) : null,
  };
}

// GET /api/visits?site_id&status&triage_skipped&department_id&date&hours&dateFrom&dateTo
// The indexes narrow the visits by site, status and a day-wide margin around the dates; each
// visit's own local day then decides, as before.
function listVisits(ctx) {
  const q = ctx.url.searchParams;
  const { store } = ctx.app;
  // `siteId` filters as `site_id` does, except that an empty one names no site and so no visit
  // (a user who works at no site asks with an empty one); an empty `site_id` keeps every visit of
  // the user's sites, as the queue has always read it.
  if (q.has('siteId') && q.get('siteId').trim() === '' && !q.get('site_id')) return { status: 200, body: [] };
  const site = q.get('site_id') || q.get('siteId');
  if (q.get('site_id') && q.get('siteId') && q.get('site_id') !== q.get('siteId')) return { status: 200, body: [] };
  const status = q.get('status');
  const skipped = q.get('triage_skipped') === 'true';
  const department = q.get('department_id');
  const date = q.get('date');
  const hours = q.get('hours');
  const from = q.get('dateFrom');
  const to = q.get('dateTo');
  if (hours !== null && !/^\d+$/.test(hours)) throw new HttpError(400, 'BAD_QUERY', 'hours must be a whole number.');
  const since = hours !== null ? Date.now() - Number(hours) * 3_600_000 : null;
  const where = ["collection = 'visits'", "parent_id = ''"];
  const args = [];
  const sites = scopeIds(ctx.sites);
  if (sites) {
    const clause = siteIn(sites);
    where.push(clause.sql);
    args.push(...clause.params);
  }
  if (site) {
    where.push(`${SITE} = ?`);
    args.push(site);
  }
  if (status) {
    where.push("data ->> '$.status' = ?");
    args.push(status);
  }
  const low = [date, from].filter(Boolean).map((d) => dayBeside(d, -1)).filter(Boolean);
  const sinceDay = since !== null ? new Date(since - 86_400_000) : null;
  if (sinceDay && !Number.isNaN(sinceDay.getTime())) low.push(sinceDay.toISOString());
  const high = [date, to].filter(Boolean).map((d) => dayBeside(d, 2)).filter(Boolean);
  for (const bound of low) {
    where.push("data ->> '$.createdAt' >= ?");
    args.push(bound);
  }
  for (const bound of high) {
    where.push("data ->> '$.createdAt' < ?");
    args.push(bound);
  }
  let rows = store.db.prepare(`SELECT data FROM records WHERE ${where.join(' AND ')} ORDER BY +seq`)
    .all(...args).map((row) => JSON.parse(row.data)).filter((v) => {
      if (!inScope(ctx.sites, v.siteId)) return false;
      if (site && v.siteId !== site) return false;
      if (status && v.status !== status) return false;
      if (department && v.departmentId !== department) return false;
      const day = localDay(v.createdAt);
      if (date && day !== date) return false;
      if (from && day < from) return false;
      if (to && day > to) return false;
      if (since !== null && !(new Date(v.createdAt).getTime() >= since)) return false;
      return true;
    });
  const lc = listContext(store, rows);
  if (skipped) rows = rows.filter((v) => PAST_TRIAGE.has(v.status) && !lc.triaged.has(v.id));
  rows.sort((a, b) => String(b.createdAt).localeCompare(String(a.createdAt)));
  return { status: 200, body: rows.map((v) => listItem(v, lc)) };
}

// GET /api/patients/:patientId/visits: the patient's visits, newest first.
function patientVisits(ctx) {
  const { store } = ctx.app;
  const rows = store.db.prepare(
    "SELECT data FROM records WHERE collection = 'visits' AND data ->> '$.patientId' = ? ORDER BY +seq",
  ).all(ctx.params.patientId).map((row) => JSON.parse(row.data))
    .filter((v) => v.patientId === ctx.params.patientId && inScope(ctx.sites, v.siteId));
  const lc = listContext(store, rows, true);
  rows.sort((a, b) => String(b.createdAt).localeCompare(String(a.createdAt)));
  // The patient profile's history also reads who saw the patient and a preview of the note.
  return {
    status: 200,
    body: rows.map((v) => ({
      seenByDoctorName: null, toSeeDoctorName: null, clinicalPreview: null, primaryDx: null, siteId: null,
      ...listItem(v, lc),
    })),
  };
}

// GET /api/visits/:id: the visit with its patient, places and clinical lists.
function readVisit(ctx) {
  const { store } = ctx.app;
  const visit = getVisit(store, ctx.params.id);
  const body = { ...visit };
  const patient = visit.patientId ? store.get('patients', '', visit.patientId) : null;
  if (patient) body.patient = patient;
  const site = visit.siteId ? store.get('sites', '', visit.siteId) : null;
  if (site) body.siteName = site.name;
  const department = visit.departmentId ? store.get('departments', '', visit.departmentId) : null;
  if (department) body.departmentName = department.name;
  const admission = admissionsByVisit(store, [visit.id]).get(visit.id);
  if (admission) body.isIPD = true;
  body.triageNotes = store.list(TRIAGE, visit.id);
  body.doctorNotes = store.list(NOTES, visit.id);
  body.diagnoses = store.list(DIAGNOSES, visit.id);
  body.labOrders = lab().labOrdersOfVisit(store, visit.id);
  body.dispensations = store.list('visits/dispensations', visit.id);
  body.invoices = billing().invoicesOfVisit(store, visit.id);
  return { status: 200, body };
}

function nextCode(store, at) {
  const day = at.slice(0, 10).replaceAll('-', '');
  const count = store.listAll('visits').filter((v) => String(v.visitCode ?? '').startsWith(`VIS-${day}-`)).length;
  return `VIS-${day}-${String(count + 1).padStart(3, '0')}`;
}

// A new visit, REGISTERED unless the body names a status, with its code,
// inside the caller's transaction. The front desk's walk-in requests open
// their visits through it too.
function addVisit(ctx, body) {
  const { store } = ctx.app;
  const at = now();
  const visit = {
    ...body,
    id: typeof body.id === 'string' && body.id ? body.id : newId(),
    visitCode: nextCode(store, at),
    siteId: body.siteId ?? ctx.session?.claims?.siteId ?? null,
    status: STATUSES.includes(body.status) ? body.status : 'REGISTERED',
    createdAt: at,
    updatedAt: at,
  };
  if (store.get('visits', '', visit.id)) throw new HttpError(409, 'ALREADY_EXISTS', 'A record with this id already exists.');
  // A walk-in sale has no patient: null stays null, not the text "null".
  if (visit.patientId !== undefined && visit.patientId !== null) visit.patientId = String(visit.patientId);
  if (body.toSeeDoctorId) {
    const provider = store.get('providers', '', String(body.toSeeDoctorId));
    if (provider) {
      visit.toSeeDoctorName = provider.displayName;
      visit.toSeeDoctorNameRaw = provider.displayName;
      if (!visit.toSeeDoctorSpecialty && provider.specialtyName) visit.toSeeDoctorSpecialty = provider.specialtyName;
    }
  }
  if (body.coPayPercent !== undefined) visit.coPayPercent = Number(body.coPayPercent) || 0;
  store.insert('visits', '', visit);
  noteWrite(store, 'visits', visit);
  return visit;
}

// The one-line texts a new visit may carry, with how each reads in a message.
const VISIT_TEXTS = {
  visitType: 'The visit type', category: 'The category', referredBy: 'Referred by', visitPriority: 'The priority',
  billMode: 'The bill mode', billNo: 'The bill number', memberCardNo: 'The member card number',
  billCustomerName: 'The customer name', mainMemberName: 'The main member name',
  toSeeDoctorSpecialty: 'The specialty', coPayType: 'The co-pay type', claimReferenceNo: 'The claim reference',
  insurerName: 'The insurer', toSeeServiceName: 'The service',
};
const VISIT_IDS = { departmentId: 'The department', toSeeDoctorId: 'The doctor', insurerId: 'The insurer', id: 'The visit id' };

// Any further value of a visit's body: plain text of one line (at most 2,000 characters), a
// number, true/false or null, also inside lists and records, at most 8 levels deep.
function checkExtra(value, field, depth = 0) {
  if (depth > 8) throw new HttpError(400, 'BAD_FIELD', `${field} is nested too deeply.`, { field });
  if (typeof value === 'string') {
    if (value.length > 2000 || /[\u0000-\u001F\u007F]/.test(value)) {
      throw new HttpError(400, 'BAD_FIELD', `${field} holds text that cannot be stored.`, { field });
    }
  } else if (typeof value === 'number') {
    if (!Number.isFinite(value)) throw new HttpError(400, 'BAD_FIELD', `${field} must be a number.`, { field });
  } else if (Array.isArray(value)) {
    value.forEach((v) => checkExtra(v, field, depth + 1));
  } else if (value !== null && typeof value === 'object') {
    Object.values(value).forEach((v) => checkExtra(v, field, depth + 1));
  }
}

// The body of a new visit, checked: the patient must be on the register and the site one the
// user works at; dates, statuses, percentages and amounts must read as such.
function checkedVisit(ctx, body) {
  const { store } = ctx.app;
  const out = { ...body };
  out.patientId = fields.id(body, 'patientId', 'The patient');
  if (!patients.patientById(store, out.patientId)) {
    throw new HttpError(400, 'UNKNOWN_PATIENT', 'The patient is not on the register.', { field: 'patientId' });
  }
  const siteId = fields.id(body, 'siteId', 'The site', { required: false });
  if (siteId !== null) {
    if (!store.get('sites', '', siteId)) {
      throw new HttpError(400, 'UNKNOWN_SITE', 'The site is not one of the organisation\'s sites.', { field: 'siteId' });
    }
    if (!allowedSites(store, ctx.session.user).some((s) => s.id === siteId)) throw FORBIDDEN();
    out.siteId = siteId;
  } else delete out.siteId;
  for (const [field, label] of Object.entries(VISIT_IDS)) {
    const v = fields.id(body, field, label, { required: false });
    if (v === null) delete out[field]; else out[field] = v;
  }
  for (const [field, label] of Object.entries(VISIT_TEXTS)) {
    const v = fields.text(body, field, label);
    if (v === null) delete out[field]; else out[field] = v;
  }
  const notes = fields.text(body, 'notes', 'The notes', { multiline: true });
  if (notes === null) delete out.notes; else out.notes = notes;
  const visitDate = fields.date(body, 'visitDate', 'The visit date', { required: false });
  if (visitDate === null) delete out.visitDate; else out.visitDate = visitDate;
  const status = fields.oneOf(body, 'status', 'The status', STATUSES, { required: false });
  if (status === null) delete out.status; else out.status = status;
  const coPay = fields.decimal(body, 'coPayPercent', 'The co-pay percentage', { required: false, min: 0, max: 100 });
  if (coPay === null) delete out.coPayPercent; else out.coPayPercent = coPay;
  for (const [field, label] of [['coPayValue', 'The co-pay amount'], ['toSeeServiceFee', 'The service fee']]) {
    const c = fields.amountCents(body, field, label, { required: false, min: 0, minExclusive: false });
    if (c === null) delete out[field]; else out[field] = c / 100;
  }
  const known = new Set(['patientId', 'siteId', 'notes', 'visitDate', 'status', 'coPayPercent', 'coPayValue', 'toSeeServiceFee',
    ...Object.keys(VISIT_IDS), ...Object.keys(VISIT_TEXTS)]);
  for (const [field, value] of Object.entries(body)) if (!known.has(field)) checkExtra(value, field);
  return out;
}

// POST /api/visits: a new visit, REGISTERED, with its code.
async function createVisit(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  return store.transaction(() => ({ status: 201, body: addVisit(ctx, checkedVisit(ctx, body)) }));
}

// PATCH /api/visits/:id/status {status}
async function setStatus(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  if (!STATUSES.includes(body.status)) {
    throw new HttpError(400, 'BAD_STATUS', `Unknown visit status: ${String(body.status)}.`, { field: 'status' });
  }
  return store.transaction(() => {
    const visit = getVisit(store, ctx.params.id);
    const at = now();
    const updated = { ...visit, status: body.status, updatedAt: at };
    if (body.status === 'CLOSED') updated.closedAt = at;
    store.update('visits', '', updated);
    noteWrite(store, 'visits', updated);
    return { status: 200, body: updated };
  });
}

// DELETE /api/visits/:id {reason}: refused when money was paid; else the visit
// goes with its clinical records, its orders and unpaid invoices.
async function deleteVisit(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const reason = fields.text(body, 'reason', 'The reason', { multiline: true, max: 2000 }) ?? '';
  if (!reason) throw new HttpError(400, 'REASON_REQUIRED', 'A reason is required to delete a visit.', { field: 'reason' });
  return store.transaction(() => {
    const visit = getVisit(store, ctx.params.id);
    if (billing().visitHasPayments(store, visit.id)) {
      throw new HttpError(409, 'HAS_PAYMENTS', 'This visit has recorded payments and cannot be deleted. Void the payments first.');
    }
    for (const collection of [TRIAGE, NOTES, DIAGNOSES, 'visits/dispensations']) {
      for (const r of store.list(collection, visit.id)) store.remove(collection, visit.id, r.id);
    }
    lab().removeOrdersOfVisit(store, visit.id);
    for (const r of store.listAll('prescription-items').filter((x) => x.visitId === visit.id)) store.remove('prescription-items', '', r.id);
    billing().removeInvoicesOfVisit(store, visit.id);
    store.remove('visits', '', visit.id);
    // The deletion is in the audit trail, with what the visit was and why it went.
    require('../audit/api.cjs').record(store, {
      action: 'DELETE_VISIT', entity: 'visit', entityId: visit.id, session: ctx.session, siteId: visit.siteId ?? '',
      ip: require('../audit/api.cjs').ipOf(ctx), before: { visitCode: visit.visitCode ?? null, status: visit.status ?? null,
        patientId: visit.patientId ?? null, visitType: visit.visitType ?? null }, meta: { reason },
    });
    return { status: 200, body: { ok: true } };
  });
}

function userName(ctx) {
  return ctx.session?.user?.fullName ?? ctx.session?.claims?.name ?? '';
}

// Vital signs read as numbers; the others (blood pressure "120/80") are short texts.
const NUMERIC_VITALS = new Set(['temperature', 'pulse', 'respiratoryRate', 'spO2', 'weight', 'height', 'muac',
  'headCircumference', 'bmi', 'bsa']);

// The vital signs of a triage body: a record of named values, each numeric one empty or a plain
// decimal from 0 to 1,000, each other one a short line of text. Null when absent and not required.
function checkedVitals(body, required) {
  const vitals = fields.record(body, 'vitalsJson', 'The vital signs', { required });
  if (vitals === null) return null;
  const keys = Object.keys(vitals);
  if (keys.length > 50) throw new HttpError(400, 'BAD_FIELD', 'The vital signs hold too many values.', { field: 'vitalsJson' });
  const out = {};
  for (const key of keys) {
    const field = `vitalsJson.${key}`;
    if (!/^[A-Za-z][A-Za-z0-9_]{0,49}$/.test(key)) throw new HttpError(400, 'BAD_FIELD', 'A vital sign has a name that cannot be stored.', { field: 'vitalsJson' });
    const value = vitals[key];
    if (value === null || value === '' || typeof value === 'boolean') {
      out[key] = value;
    } else if (NUMERIC_VITALS.has(key)) {
      fields.decimal({ [field]: value }, field, `The ${key} reading`, { min: 0, max: 1000 });
      out[key] = typeof value === 'string' ? value.trim() : value;
    } else if (typeof value === 'string') {
      out[key] = fields.text({ [field]: value }, field, `The ${key} reading`, { max: 50 });
    } else if (typeof value === 'number' && Number.isFinite(value)) {
      out[key] = value;
    } else {
      throw new HttpError(400, 'BAD_FIELD', `The ${key} reading must be a number or a short text.`, { field });
    }
  }
  return out;
}

// POST /api/visits/:visitId/triage {vitalsJson, notes}
async function createTriage(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const vitalsJson = checkedVitals(body, true);
  const notes = fields.text(body, 'notes', 'The triage notes', { multiline: true }) ?? '';
  return store.transaction(() => {
    const visit = getVisit(store, ctx.params.visitId);
    const at = now();
    const record = {
      id: newId(), visitId: visit.id, vitalsJson, notes,
      nurseName: userName(ctx), nurseId: ctx.session?.user?.id ?? null, createdAt: at, updatedAt: at,
    };
    return { status: 201, body: store.insert(TRIAGE, visit.id, record) };
  });
}

function findUnder(store, collection, id) {
  return store.listAll(collection).find((r) => r.id === id) ?? null;
}

// PATCH /api/triage-notes/:id {vitalsJson, notes}
async function updateTriage(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const vitalsJson = checkedVitals(body, false);
  const notes = fields.text(body, 'notes', 'The triage notes', { multiline: true });
  return store.transaction(() => {
    const record = findUnder(store, TRIAGE, ctx.params.id);
    if (!record) throw notFound();
    const updated = { ...record, updatedAt: now() };
    if (vitalsJson !== null) updated.vitalsJson = vitalsJson;
    if (notes !== null) updated.notes = notes;
    return { status: 200, body: store.update(TRIAGE, record.visitId, updated) };
  });
}

// A note's structured extras: texts (several lines allowed, at most 20,000 characters), numbers,
// true/false, null, lists and records of them, at most 8 levels deep.
function checkClinical(value, depth = 0) {
  const field = 'clinicalDataJson';
  if (depth > 8) throw new HttpError(400, 'BAD_FIELD', 'The clinical data are nested too deeply.', { field });
  if (typeof value === 'string') fields.text({ [field]: value }, field, 'A clinical data value', { multiline: true });
  else if (typeof value === 'number' && !Number.isFinite(value)) throw new HttpError(400, 'BAD_FIELD', 'A clinical data value must be a number.', { field });
  else if (Array.isArray(value)) value.forEach((v) => checkClinical(v, depth + 1));
  else if (value !== null && typeof value === 'object') Object.values(value).forEach((v) => checkClinical(v, depth + 1));
}

function noteFields(body) {
  const text = (field, label) => fields.text(body, field, label, { multiline: true }) ?? '';
  const extras = fields.record(body, 'clinicalDataJson', 'The clinical data', { required: false });
  if (extras !== null) checkClinical(extras);
  return {
    complaints: text('complaints', 'The complaints'), assessment: text('assessment', 'The assessment'), plan: text('plan', 'The plan'),
    clinicalDataJson: extras,
  };
}

// POST /api/visits/:visitId/doctor-note: a new note; the visit moves on to billing.
async function createNote(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const values = noteFields(body);
  return store.transaction(() => {
    const visit = getVisit(store, ctx.params.visitId);
    const at = now();
    const note = store.insert(NOTES, visit.id, {
      id: newId(), visitId: visit.id, ...values, doctorName: userName(ctx), doctorId: ctx.session?.user?.id ?? null,
      createdAt: at, updatedAt: at,
    });
    if (visit.status !== 'CLOSED') store.update('visits', '', { ...visit, status: 'WAITING_BILLING', updatedAt: at });
    return { status: 201, body: note };
  });
}

// PATCH /api/doctor-notes/:id: an edit; the visit's status stays.
async function updateNote(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const values = noteFields(body);
  return store.transaction(() => {
    const note = findUnder(store, NOTES, ctx.params.id);
    if (!note) throw notFound();
    return { status: 200, body: store.update(NOTES, note.visitId, { ...note, ...values, updatedAt: now() }) };
  });
}

// POST /api/visits/:visitId/diagnoses: answers the stored diagnosis.
async function addDiagnosis(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const description = fields.text(body, 'description', 'The description') ?? '';
  if (!description) throw new HttpError(400, 'DESCRIPTION_REQUIRED', 'A diagnosis needs a description.', { field: 'description' });
  const code = (field, label) => fields.text(body, field, label, { max: 200 });
  const values = {
    icdCode: code('icdCode', 'The ICD code'), diseaseCode: code('diseaseCode', 'The disease code'), category: code('category', 'The category'),
    notes: fields.text(body, 'notes', 'The notes', { multiline: true }) ?? '',
  };
  return store.transaction(() => {
    const visit = getVisit(store, ctx.params.visitId);
    const at = now();
    const record = { id: newId(), visitId: visit.id, description, ...values, createdAt: at, updatedAt: at };
    return { status: 201, body: store.insert(DIAGNOSES, visit.id, record) };
  });
}

// DELETE /api/diagnoses/:id
function removeDiagnosis(ctx) {
  const { store } = ctx.app;
  const record = findUnder(store, DIAGNOSES, ctx.params.id);
  if (!record) throw notFound();
  store.remove(DIAGNOSES, record.visitId, record.id);
  return { status: 200, body: { ok: true } };
}

// PATCH /api/visits/:id/billing: how the visit is billed, with a reason; an
// insurer's coverage becomes the patient's co-pay.
async function correctBilling(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const MODES = ['CASH', 'INSURANCE', 'ACCOUNT', 'MOMO_MANUAL', 'CARD_MANUAL'];
  if (!MODES.includes(body.billMode)) throw new HttpError(400, 'BAD_BILL_MODE', 'Unknown bill mode.', { field: 'billMode' });
  const reason = fields.text(body, 'correctionReason', 'The reason', { multiline: true, max: 2000 }) ?? '';
  if (!reason) throw new HttpError(400, 'REASON_REQUIRED', 'A reason is required.', { field: 'correctionReason' });
  let coverage;
  try {
    // An emptied field means no cover.
    const given = typeof body.insuranceCoverage === 'string' && body.insuranceCoverage.trim() === '' ? { insuranceCoverage: 0 } : body;
    coverage = fields.decimal(given, 'insuranceCoverage', 'The coverage', { required: false, min: 0, max: 100, fallback: 100 });
  } catch {
    throw new HttpError(400, 'BAD_COVERAGE', 'The coverage must be a percentage from 0 to 100.', { field: 'insuranceCoverage' });
  }
  const texts = {};
  for (const [field, label] of [['billNo', 'The bill number'], ['billCustomerName', 'The customer name'],
    ['mainMemberName', 'The main member name'], ['claimReferenceNo', 'The claim reference']]) {
    texts[field] = fields.text(body, field, label) ?? '';
  }
  return store.transaction(() => {
    const visit = getVisit(store, ctx.params.id);
    const at = now();
    const updated = {
      ...visit, billMode: body.billMode, coPayPercent: body.billMode === 'INSURANCE' ? 100 - coverage : 0, ...texts, updatedAt: at,
    };
    store.update('visits', '', updated);
    store.insert('record-corrections', '', {
      id: newId(), recordType: 'visit_billing', recordId: visit.id, visitId: visit.id, patientId: visit.patientId ?? null,
      reason, before: { billMode: visit.billMode ?? null, coPayPercent: visit.coPayPercent ?? null },
      after: { billMode: updated.billMode, coPayPercent: updated.coPayPercent },
      correctedById: ctx.session?.user?.id ?? null, correctedByName: userName(ctx), correctedByRole: ctx.session?.user?.role ?? '',
      createdAt: at, updatedAt: at,
    });
    return { status: 200, body: updated };
  });
}

// POST /api/sms/quick-send {phone, message, patientId}: into the outbox.
async function quickSms(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const phone = fields.text(body, 'phone', 'The phone number', { max: 40 }) ?? '';
  if (!phone) throw new HttpError(400, 'PHONE_REQUIRED', 'A phone number is required.', { field: 'phone' });
  // Checked as text, sent as typed.
  const message = fields.text(body, 'message', 'The message', { multiline: true, max: 2000 }) ? body.message : '';
  if (!message) throw new HttpError(400, 'MESSAGE_REQUIRED', 'A message is required.', { field: 'message' });
  const patientId = fields.id(body, 'patientId', 'The patient', { required: false });
  const at = now();
  const record = store.insert('sms-outbox', '', {
    id: newId(), phone, message, patientId, status: 'QUEUED',
    sentBy: ctx.session?.user?.id ?? null, createdAt: at, updatedAt: at,
  });
  return { status: 201, body: { ok: true, id: record.id } };
}

module.exports = {
  STATUSES, TRIAGE, NOTES, DIAGNOSES, localDay, findUnder, getVisit,
  listVisits, patientVisits, readVisit, createVisit, addVisit, setStatus, deleteVisit,
  correctBilling, createTriage, updateTriage, createNote, updateNote, addDiagnosis, removeDiagnosis, quickSms, nameOf,
};
