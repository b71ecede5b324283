'use strict';
// The visit and the clinical records filed under it, as the visit screens read
// them. Clinical records live in the record store under the visit
// (visits/triage-notes, visits/doctor-notes, visits/diagnoses); they have no
// generic routes: the visit's own routes below read and write them.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { inScope } = require('../../site-access.cjs');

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
function localDay(iso) {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return '';
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

function byId(store, collection) {
  return new Map(store.listAll(collection).map((r) => [r.id, r]));
}

function nameOf(person) {
  return person ? [person.firstName, person.lastName].filter(Boolean).join(' ') : '';
}

// The active admission of each visit: {wardName, bedLabel}.
function admissionsByVisit(store) {
  const out = new Map();
  for (const a of store.listAll('admissions')) {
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

function groupByVisit(store, collection) {
  const out = new Map();
  for (const r of store.listAll(collection)) {
    if (!out.has(r.visitId)) out.set(r.visitId, []);
    out.get(r.visitId).push(r);
  }
  return out;
}

function listContext(store, withNotes = false) {
  return {
    patients: byId(store, 'patients'),
    triaged: new Set(store.listAll(TRIAGE).map((t) => t.visitId)),
    admissions: admissionsByVisit(store),
    notes: withNotes ? groupByVisit(store, NOTES) : null,
    diagnoses: withNotes ? groupByVisit(store, DIAGNOSES) : null,
  };
}

// GET /api/visits?site_id&status&triage_skipped&department_id&date&hours&dateFrom&dateTo
function listVisits(ctx) {
  const q = ctx.url.searchParams;
  const { store } = ctx.app;
  const lc = listContext(store);
  const site = q.get('site_id');
  const status = q.get('status');
  const skipped = q.get('triage_skipped') === 'true';
  const department = q.get('department_id');
  const date = q.get('date');
  const hours = q.get('hours');
  const from = q.get('dateFrom');
  const to = q.get('dateTo');
  if (hours !== null && !/^\d+$/.test(hours)) throw new HttpError(400, 'BAD_QUERY', 'hours must be a whole number.');
  const since = hours !== null ? Date.now() - Number(hours) * 3_600_000 : null;
  const rows = store.listAll('visits').filter((v) => {
    if (!inScope(ctx.sites, v.siteId)) return false;
    if (site && v.siteId !== site) return false;
    if (status && v.status !== status) return false;
    if (skipped && !(PAST_TRIAGE.has(v.status) && !lc.triaged.has(v.id))) return false;
    if (department && v.departmentId !== department) return false;
    const day = localDay(v.createdAt);
    if (date && day !== date) return false;
    if (from && day < from) return false;
    if (to && day > to) return false;
    if (since !== null && !(new Date(v.createdAt).getTime() >= since)) return false;
    return true;
  });
  rows.sort((a, b) => String(b.createdAt).localeCompare(String(a.createdAt)));
  return { status: 200, body: rows.map((v) => listItem(v, lc)) };
}

// GET /api/patients/:patientId/visits: the patient's visits, newest first.
function patientVisits(ctx) {
  const { store } = ctx.app;
  const lc = listContext(store, true);
  const rows = store.listAll('visits').filter((v) => v.patientId === ctx.params.patientId && inScope(ctx.sites, v.siteId));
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

function underVisit(store, collection, visitId) {
  return store.listAll(collection).filter((r) => r.visitId === visitId);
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
  const admission = admissionsByVisit(store).get(visit.id);
  if (admission) body.isIPD = true;
  body.triageNotes = store.list(TRIAGE, visit.id);
  body.doctorNotes = store.list(NOTES, visit.id);
  body.diagnoses = store.list(DIAGNOSES, visit.id);
  body.labOrders = store.list('visits/lab-orders', visit.id);
  body.dispensations = store.list('visits/dispensations', visit.id);
  body.invoices = underVisit(store, 'invoices', visit.id).map((inv) => ({
    ...inv,
    // Billing keeps an invoice's lines on it; older records filed them apart.
    items: inv.items ?? store.list('invoices/items', inv.id),
  }));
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
  if (visit.patientId !== undefined) visit.patientId = String(visit.patientId);
  if (body.toSeeDoctorId) {
    const provider = store.get('providers', '', String(body.toSeeDoctorId));
    if (provider) {
      visit.toSeeDoctorName = provider.displayName;
      visit.toSeeDoctorNameRaw = provider.displayName;
      if (!visit.toSeeDoctorSpecialty && provider.specialtyName) visit.toSeeDoctorSpecialty = provider.specialtyName;
    }
  }
  if (body.coPayPercent !== undefined) visit.coPayPercent = Number(body.coPayPercent) || 0;
  return store.insert('visits', '', visit);
}

// POST /api/visits: a new visit, REGISTERED, with its code.
async function createVisit(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  return store.transaction(() => ({ status: 201, body: addVisit(ctx, body) }));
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
    return { status: 200, body: store.update('visits', '', updated) };
  });
}

function paidOf(invoice) {
  return Number(invoice.paidAmount ?? 0) || 0;
}

// DELETE /api/visits/:id {reason}: refused when money was paid; else the visit
// goes with its clinical records and unpaid invoices.
async function deleteVisit(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const reason = typeof body.reason === 'string' ? body.reason.trim() : '';
  if (!reason) throw new HttpError(400, 'REASON_REQUIRED', 'A reason is required to delete a visit.', { field: 'reason' });
  return store.transaction(() => {
    const visit = getVisit(store, ctx.params.id);
    const invoices = underVisit(store, 'invoices', visit.id);
    const payments = store.listAll('payments').filter((p) => p.visitId === visit.id || invoices.some((i) => i.id === p.invoiceId));
    if (payments.length || invoices.some((i) => paidOf(i) > 0)) {
      throw new HttpError(409, 'HAS_PAYMENTS', 'This visit has recorded payments and cannot be deleted. Void the payments first.');
    }
    for (const collection of [TRIAGE, NOTES, DIAGNOSES, 'visits/lab-orders', 'visits/dispensations']) {
      for (const r of store.list(collection, visit.id)) store.remove(collection, visit.id, r.id);
    }
    for (const collection of ['radiology-orders', 'prescription-items']) {
      for (const r of store.listAll(collection).filter((x) => x.visitId === visit.id)) store.remove(collection, '', r.id);
    }
    for (const inv of invoices) {
      for (const item of store.list('invoices/items', inv.id)) store.remove('invoices/items', inv.id, item.id);
      store.remove('invoices', '', inv.id);
    }
    store.remove('visits', '', visit.id);
    const at = now();
    store.insert('visit-deletions', '', {
      id: newId(), visitId: visit.id, visitCode: visit.visitCode ?? null, reason,
      deletedBy: ctx.session?.user?.id ?? null, createdAt: at, updatedAt: at,
    });
    return { status: 200, body: { ok: true } };
  });
}

function userName(ctx) {
  return ctx.session?.user?.fullName ?? ctx.session?.claims?.name ?? '';
}

// POST /api/visits/:visitId/triage {vitalsJson, notes}
async function createTriage(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  return store.transaction(() => {
    const visit = getVisit(store, ctx.params.visitId);
    const at = now();
    const record = {
      id: newId(), visitId: visit.id,
      vitalsJson: body.vitalsJson && typeof body.vitalsJson === 'object' && !Array.isArray(body.vitalsJson) ? body.vitalsJson : {},
      notes: typeof body.notes === 'string' ? body.notes : '',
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
  return store.transaction(() => {
    const record = findUnder(store, TRIAGE, ctx.params.id);
    if (!record) throw notFound();
    const updated = { ...record, updatedAt: now() };
    if (body.vitalsJson && typeof body.vitalsJson === 'object' && !Array.isArray(body.vitalsJson)) updated.vitalsJson = body.vitalsJson;
    if (typeof body.notes === 'string') updated.notes = body.notes;
    return { status: 200, body: store.update(TRIAGE, record.visitId, updated) };
  });
}

function noteFields(body) {
  const text = (v) => (typeof v === 'string' ? v : '');
  const extras = body.clinicalDataJson && typeof body.clinicalDataJson === 'object' && !Array.isArray(body.clinicalDataJson)
    ? body.clinicalDataJson : null;
  return { complaints: text(body.complaints), assessment: text(body.assessment), plan: text(body.plan), clinicalDataJson: extras };
}

// POST /api/visits/:visitId/doctor-note: a new note; the visit moves on to billing.
async function createNote(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  return store.transaction(() => {
    const visit = getVisit(store, ctx.params.visitId);
    const at = now();
    const note = store.insert(NOTES, visit.id, {
      id: newId(), visitId: visit.id, ...noteFields(body), doctorName: userName(ctx), doctorId: ctx.session?.user?.id ?? null,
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
  return store.transaction(() => {
    const note = findUnder(store, NOTES, ctx.params.id);
    if (!note) throw notFound();
    return { status: 200, body: store.update(NOTES, note.visitId, { ...note, ...noteFields(body), updatedAt: now() }) };
  });
}

// POST /api/visits/:visitId/diagnoses: answers the stored diagnosis.
async function addDiagnosis(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const description = typeof body.description === 'string' ? body.description.trim() : '';
  if (!description) throw new HttpError(400, 'DESCRIPTION_REQUIRED', 'A diagnosis needs a description.', { field: 'description' });
  return store.transaction(() => {
    const visit = getVisit(store, ctx.params.visitId);
    const at = now();
    const record = {
      id: newId(), visitId: visit.id, description,
      icdCode: body.icdCode ?? null, diseaseCode: body.diseaseCode ?? null, category: body.category ?? null,
      notes: typeof body.notes === 'string' ? body.notes : '', createdAt: at, updatedAt: at,
    };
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
  const reason = typeof body.correctionReason === 'string' ? body.correctionReason.trim() : '';
  if (!MODES.includes(body.billMode)) throw new HttpError(400, 'BAD_BILL_MODE', 'Unknown bill mode.', { field: 'billMode' });
  if (!reason) throw new HttpError(400, 'REASON_REQUIRED', 'A reason is required.', { field: 'correctionReason' });
  const coverage = Number(String(body.insuranceCoverage ?? '100').trim());
  if (!Number.isFinite(coverage) || coverage < 0 || coverage > 100) {
    throw new HttpError(400, 'BAD_COVERAGE', 'The coverage must be a percentage from 0 to 100.', { field: 'insuranceCoverage' });
  }
  return store.transaction(() => {
    const visit = getVisit(store, ctx.params.id);
    const text = (v) => (typeof v === 'string' ? v : '');
    const at = now();
    const updated = {
      ...visit, billMode: body.billMode, coPayPercent: body.billMode === 'INSURANCE' ? 100 - coverage : 0,
      billNo: text(body.billNo), billCustomerName: text(body.billCustomerName), mainMemberName: text(body.mainMemberName),
      claimReferenceNo: text(body.claimReferenceNo), updatedAt: at,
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
  const phone = typeof body.phone === 'string' ? body.phone.trim() : '';
  const message = typeof body.message === 'string' ? body.message : '';
  if (!phone) throw new HttpError(400, 'PHONE_REQUIRED', 'A phone number is required.', { field: 'phone' });
  if (!message.trim()) throw new HttpError(400, 'MESSAGE_REQUIRED', 'A message is required.', { field: 'message' });
  const at = now();
  const record = store.insert('sms-outbox', '', {
    id: newId(), phone, message, patientId: body.patientId ?? null, status: 'QUEUED',
    sentBy: ctx.session?.user?.id ?? null, createdAt: at, updatedAt: at,
  });
  return { status: 201, body: { ok: true, id: record.id } };
}

module.exports = {
  STATUSES, TRIAGE, NOTES, DIAGNOSES, localDay, findUnder, getVisit,
  listVisits, patientVisits, readVisit, createVisit, addVisit, setStatus, deleteVisit,
  correctBilling, createTriage, updateTriage, createNote, updateNote, addDiagnosis, removeDiagnosis, quickSms, nameOf,
};
