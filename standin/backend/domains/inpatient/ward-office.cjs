'use strict';
// The ward office: admissions listed and discharged, the occupancy dashboard,
// transfers between beds, the ward-stay invoice, nursing notes and the
// imported inpatient history.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { inScope } = require('../../site-access.cjs');
const billing = require('../billing/api.cjs');
const { wardsOfSite, bedsOfWard } = require('./wards.cjs');
const charges = require('./charges.cjs');
const { staySegments } = require('./stay.cjs');
const { expireHolds } = require('./holds.cjs');
const { patientById } = require('../patients/api.cjs');

// The admission with its patient's name, code and gender as the register has them now, and its
// ward's name.
function joined(store, a) {
  const p = patientById(store, a.patientId);
  const ward = !a.wardName && a.wardId ? store.get('wards', '', String(a.wardId)) : null;
  return {
    ...a,
    patientName: p ? `${p.firstName ?? ''} ${p.lastName ?? ''}`.trim() : (a.patientName ?? null),
    patientCode: p?.patientCode ?? a.patientCode ?? null,
    gender: p?.gender ?? ({ F: 'FEMALE', M: 'MALE' }[p?.sex] ?? p?.sex) ?? a.gender ?? null,
    wardName: a.wardName ?? ward?.name ?? null,
  };
}

const NOTE_TYPES = ['GENERAL', 'OBSERVATION', 'MEDICATION', 'PROCEDURE', 'INCIDENT'];

function visibleAdmission(ctx, id) {
  const a = ctx.app.store.get('admissions', '', String(id));
  if (!a || !inScope(ctx.sites, a.siteId)) throw notFound();
  return a;
}

function localDay(iso) {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return '';
  const p = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
}

const DAY = /^\d{4}-\d{2}-\d{2}$/;

// GET /api/admissions?site_id&status&search&date_from&date_to
function listAdmissions(ctx) {
  const q = ctx.url.searchParams;
  const filters = [];
  if (q.get('status')) filters.push({ names: ['status'], values: [q.get('status')] });
  if (q.get('site_id')) filters.push({ names: ['siteId'], values: [q.get('site_id')] });
  const search = (q.get('search') ?? '').trim();
  const from = q.get('date_from') ?? '';
  const to = q.get('date_to') ?? '';
  for (const [key, value] of [['date_from', from], ['date_to', to]]) {
    const real = DAY.test(value) && !Number.isNaN(Date.parse(`${value}T00:00:00Z`))
      && new Date(`${value}T00:00:00Z`).toISOString().slice(0, 10) === value;
    if (value && !real) throw new HttpError(400, 'BAD_QUERY', `${key} must be a day as YYYY-MM-DD.`, { field: key });
  }
  const needle = search.toLowerCase();
  const { store } = ctx.app;
  const rows = store.query('admissions', '', { filters })
    .filter((a) => inScope(ctx.sites, a.siteId))
    .map((a) => joined(store, a))
    .filter((a) => !needle || [a.patientName, a.patientCode, a.diagnosis].some((t) => String(t ?? '').toLowerCase().includes(needle)))
    .filter((a) => {
      if (!from && !to) return true;
      const day = localDay(a.dischargeDate);
      return day !== '' && (!from || day >= from) && (!to || day <= to);
    });
  rows.sort((a, b) => String(b.dischargeDate ?? b.admissionDate ?? '').localeCompare(String(a.dischargeDate ?? a.admissionDate ?? '')));
  return { status: 200, body: rows };
}

function readAdmission(ctx) {
  return { status: 200, body: joined(ctx.app.store, visibleAdmission(ctx, ctx.params.id)) };
}

function freeBed(store, bedId, admissionId, at) {
  const bed = bedId ? store.get('beds', '', String(bedId)) : null;
  if (bed && (!bed.admissionId || bed.admissionId === admissionId)) {
    const { patientId, admissionId: _held, ...rest } = bed;
    store.update('beds', '', { ...rest, status: 'AVAILABLE', updatedAt: at });
  }
}

// PATCH /api/admissions/:id {status: DISCHARGED, dischargeDate, dischargeSummary, dischargeInstructions}
async function updateAdmission(ctx) {
  const body = await readJsonObject(ctx.req);
  const status = fields.oneOf(body, 'status', 'The status', ['DISCHARGED']);
  const summary = fields.text(body, 'dischargeSummary', 'The discharge summary', { multiline: true }) ?? '';
  const instructions = fields.text(body, 'dischargeInstructions', 'The discharge instructions', { multiline: true }) ?? '';
  const { store } = ctx.app;
  return store.transaction(() => {
    const a = visibleAdmission(ctx, ctx.params.id);
    if (a.status === 'DISCHARGED') throw new HttpError(409, 'ALREADY_DISCHARGED', 'This patient has already been discharged.');
    const at = now();
    let discharged = at;
    if (body.dischargeDate !== undefined && body.dischargeDate !== null) {
      const t = Date.parse(String(body.dischargeDate));
      if (Number.isNaN(t)) throw new HttpError(400, 'VALIDATION', 'The discharge date is not a date.', { field: 'dischargeDate' });
      discharged = new Date(t).toISOString();
    }
    const saved = { ...a, status, dischargeDate: discharged, dischargeSummary: summary, dischargeInstructions: instructions,
      dischargedByUserId: ctx.session.user.id ?? null, updatedAt: at };
    store.update('admissions', '', saved);
    freeBed(store, a.bedId, a.id, at);
    return { status: 200, body: saved };
  });
}

// GET /api/inpatients/dashboard?siteId=
function dashboard(ctx) {
  const site = ctx.url.searchParams.get('siteId');
  const { store } = ctx.app;
  store.transaction(() => expireHolds(store));
  const wards = wardsOfSite(store, site).filter((w) => inScope(ctx.sites, w.siteId)).map((w) => {
    const beds = bedsOfWard(store, w.id);
    const count = (s) => beds.filter((b) => b.status === s).length;
    return { id: w.id, name: w.name, ward_type: w.wardType ?? 'GENERAL', actual_beds: beds.length,
      occupied_beds: count('OCCUPIED'), available_beds: count('AVAILABLE'), maintenance_beds: count('MAINTENANCE') };
  });
  const ofSite = (status) => store.query('admissions', '', { filters: [{ names: ['status'], values: [status] },
    ...(site ? [{ names: ['siteId'], values: [site] }] : [])] }).filter((a) => inScope(ctx.sites, a.siteId));
  const current = ofSite('ADMITTED').map((a) => joined(store, a));
  return {
    status: 200,
    body: {
      stats: { currently_admitted: current.length, total_discharged: ofSite('DISCHARGED').length },
      wards,
      currentAdmissions: current.map((a) => ({ id: a.id, patient_name: a.patientName ?? '', patient_code: a.patientCode ?? '',
        ward_name: a.wardName ?? null, bed_number: a.bedNumber ?? null, doctor_name: a.doctorName ?? null,
        admission_date: a.admissionDate ?? null, diagnosis: a.diagnosis ?? null })),
    },
  };
}

// POST /api/inpatients/transfer {admissionId, newWardId, newBedId, notes}
async function transfer(ctx) {
  const body = await readJsonObject(ctx.req);
  const admissionId = fields.text(body, 'admissionId', 'The admission', { required: true });
  const bedId = fields.text(body, 'newBedId', 'The new bed', { required: true });
  const wardId = fields.text(body, 'newWardId', 'The new ward', { required: true });
  const notes = fields.text(body, 'notes', 'The transfer notes', { multiline: true }) ?? '';
  const { store } = ctx.app;
  return store.transaction(() => {
    expireHolds(store);
    const a = store.get('admissions', '', admissionId);
    if (!a || !inScope(ctx.sites, a.siteId)) throw new HttpError(400, 'VALIDATION', 'No such admission.', { field: 'admissionId' });
    if (a.status !== 'ADMITTED') throw new HttpError(409, 'NOT_ADMITTED', 'Only an admitted patient can be transferred.');
    const bed = store.get('beds', '', bedId);
    if (!bed || !inScope(ctx.sites, bed.siteId)) throw new HttpError(400, 'VALIDATION', 'No such bed.', { field: 'newBedId' });
    if (String(bed.wardId) !== wardId) throw new HttpError(400, 'VALIDATION', 'The bed is not in the chosen ward.', { field: 'newBedId' });
    if (bed.status !== 'AVAILABLE') throw new HttpError(409, 'BED_NOT_AVAILABLE', `Bed ${bed.bedNumber} is no longer available.`);
    const ward = store.get('wards', '', wardId);
    const at = now();
    freeBed(store, a.bedId, a.id, at);
    store.update('beds', '', { ...bed, status: 'OCCUPIED', patientId: a.patientId, admissionId: a.id, updatedAt: at });
    // The stay goes on at the new ward's rate; each move keeps both wards' names and rates, so
    // each part of the stay is billed at its own.
    const rate = ward?.dailyRate === undefined || ward?.dailyRate === null ? null : billing.shillings(Number(billing.cents(ward.dailyRate) ?? 0n));
    const moves = [...(a.transfers ?? []), { fromWardId: a.wardId ?? null, fromWardName: a.wardName ?? null, fromRate: a.dailyRate ?? null,
      fromBedId: a.bedId ?? null, toWardId: wardId, toWardName: ward?.name ?? null, toRate: rate, toBedId: bed.id, notes, at }];
    const saved = { ...a, wardId, wardName: ward?.name ?? null, bedId: bed.id, bedNumber: bed.bedNumber, bedLabel: bed.bedNumber,
      dailyRate: rate, transfers: moves, updatedAt: at };
    store.update('admissions', '', saved);
    return { status: 200, body: saved };
  });
}

const WARD_STAY = /^Ward Stay\b/;
const wholeDays = (item) => Math.max(0, Math.floor(Number(item.quantity) || 0));

// The ward days of each part of the stay that no line bills yet. The admission's own lines
// ("admission:<id>") bill their part; a "Ward Stay — …" line typed on the visit's bill while
// this stay lasted counts for its earliest parts. A readmission on the same visit is a stay of
// its own: the earlier stay's lines are not this one's.
function unbilledDays(store, a, parts) {
  const own = `admission:${a.id}`;
  const billed = parts.map(() => 0);
  const from = Date.parse(a.admissionDate);
  const to = a.dischargeDate ? Date.parse(a.dischargeDate) : Date.now();
  let typed = 0;
  for (const invoice of billing.invoicesOfVisit(store, a.visitId)) {
    if (invoice.status === 'VOID') continue;
    for (const item of invoice.items ?? []) {
      if (item.sourceRef === own) {
        const k = Number.isInteger(item.staySegment) ? item.staySegment : 0;
        if (k < billed.length) billed[k] += wholeDays(item);
      } else if (!String(item.sourceRef ?? '').startsWith('admission:') && WARD_STAY.test(String(item.description ?? ''))) {
        const at = Date.parse(item.createdAt);
        if (at >= from && at <= to) typed += wholeDays(item);
      }
    }
  }
  return parts.map((p, k) => {
    let left = Math.max(0, p.days - billed[k]);
    const credit = Math.min(left, typed);
    left -= credit;
    typed -= credit;
    return left;
  });
}

// POST /api/inpatients/:id/finalize-invoice: the ward days not billed yet, each part of the stay
// at its own ward's rate, and the stay's pending charges, on the visit's one invoice; refused when
// neither is left.
function finalizeInvoice(ctx) {
  const { store } = ctx.app;
  return store.transaction(() => {
    const a = visibleAdmission(ctx, ctx.params.id);
    if (!a.visitId) throw new HttpError(409, 'NO_VISIT', 'This admission has no visit to bill.');
    const parts = staySegments(a);
    const hasRate = parts.some((p) => p.rateCents > 0);
    const pending = charges.pendingCount(store, a.id);
    if (!hasRate && pending === 0) throw new HttpError(409, 'NO_RATE', 'This admission has no daily rate.');
    const left = unbilledDays(store, a, parts).map((days, k) => (parts[k].rateCents > 0 ? days : 0));
    const days = left.reduce((n, d) => n + d, 0);
    if (days <= 0 && pending === 0) {
      throw new HttpError(409, 'NOTHING_TO_BILL', hasRate ? 'Every ward day of this stay is billed already.' : 'No pending charges are left to bill.');
    }
    left.forEach((n, k) => {
      if (n <= 0) return;
      billing.addLine(store, a.visitId, {
        description: `Ward Stay — ${parts[k].wardName ?? 'Ward'} (${n} day${n === 1 ? '' : 's'})`,
        quantity: n, unitPrice: String(billing.shillings(parts[k].rateCents)), revenueSiteId: a.siteId ?? null, sourceRef: `admission:${a.id}`,
        itemType: 'WARD', wardId: parts[k].wardId, staySegment: k,
      });
    });
    const moved = charges.invoicePendingCharges(store, a);
    const summary = billing.invoiceSummary(store, a.visitId);
    return {
      status: 200,
      body: { invoiceNumber: summary?.invoiceNumber ?? null, totalAmount: summary?.totalAmount ?? 0, invoiceId: summary?.id ?? null, days, charges: moved },
    };
  });
}

// GET /api/nursing-notes?admission_id=
function listNotes(ctx) {
  const id = ctx.url.searchParams.get('admission_id');
  if (!id) throw new HttpError(400, 'BAD_QUERY', 'admission_id is missing.', { field: 'admission_id' });
  const a = visibleAdmission(ctx, id);
  const rows = ctx.app.store.list('admissions/nursing-notes', a.id).slice().reverse();
  return { status: 200, body: rows };
}

// POST /api/nursing-notes {admissionId, nurseId, noteType, content}
async function addNote(ctx) {
  const body = await readJsonObject(ctx.req);
  const admissionId = fields.text(body, 'admissionId', 'The admission', { required: true });
  const noteType = fields.oneOf(body, 'noteType', 'The note type', NOTE_TYPES, { required: false, fallback: 'GENERAL' });
  const content = fields.text(body, 'content', 'The note', { required: true, multiline: true });
  const { store } = ctx.app;
  return store.transaction(() => {
    const a = store.get('admissions', '', admissionId);
    if (!a || !inScope(ctx.sites, a.siteId)) throw new HttpError(400, 'VALIDATION', 'No such admission.', { field: 'admissionId' });
    const at = now();
    const note = store.insert('admissions/nursing-notes', a.id, {
      id: newId(), admissionId: a.id, nurseId: ctx.session.user.id ?? null, noteType, content,
      authorName: ctx.session.user.fullName ?? null, createdAt: at, updatedAt: at,
    });
    return { status: 201, body: note };
  });
}

// GET /api/inpatients/:id/ipd-history: the records imported for the stay.
function ipdHistory(ctx) {
  const a = visibleAdmission(ctx, ctx.params.id);
  const h = ctx.app.store.list('admissions/ipd-history', a.id)[0] ?? {};
  return { status: 200, body: { items: h.items ?? [], theatreBookings: h.theatreBookings ?? [], legacyAdmissionNo: h.legacyAdmissionNo ?? null } };
}

const VIEW = { feature: 'inpatient', right: 'view' };
const EDIT = { feature: 'inpatient', right: 'edit' };

module.exports = {
  joined,
  routes: [
    { method: 'GET', path: '/api/admissions', handler: listAdmissions, needs: { feature: ['inpatient', 'visits'], right: 'view' } },
    { method: 'GET', path: '/api/admissions/:id', handler: readAdmission, needs: { feature: ['inpatient', 'visits'], right: 'view' } },
    { method: 'PATCH', path: '/api/admissions/:id', fields: { status: 'text', dischargeSummary: 'note', dischargeInstructions: 'note', dischargeDate: 'date' }, ids: { bedId: 'beds' }, handler: updateAdmission, needs: EDIT },
    { method: 'GET', path: '/api/inpatients/dashboard', handler: dashboard, needs: VIEW },
    { method: 'POST', path: '/api/inpatients/transfer', fields: { admissionId: 'text', newBedId: 'text', newWardId: 'text', notes: 'note' }, ids: { admissionId: 'admissions', newBedId: 'beds', newWardId: 'wards' }, handler: transfer, needs: EDIT },
    { method: 'POST', path: '/api/inpatients/:id/finalize-invoice', fields: {}, handler: finalizeInvoice, needs: EDIT },
    { method: 'GET', path: '/api/inpatients/:id/ipd-history', handler: ipdHistory, needs: VIEW },
    { method: 'GET', path: '/api/nursing-notes', ids: { admission_id: 'admissions' }, handler: listNotes, needs: VIEW },
    { method: 'POST', path: '/api/nursing-notes', fields: { admissionId: 'text', noteType: 'text', content: 'note', nurseId: 'id' }, ids: { admissionId: 'admissions' }, handler: addNote, needs: EDIT },
  ],
};
