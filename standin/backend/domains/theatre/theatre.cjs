'use strict';
// The operating theatre: rooms, the procedure catalogue, bookings from BOOKED to COMPLETED, their
// consumables and invoice, and the surgical safety record (checklist phases, intra-operative
// entries, Aldrete recovery scores, the recovery discharge) under the organisation's settings.

const { HttpError, readJsonObject, notFound } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { inScope, requireSite } = require('../../site-access.cjs');
const billing = require('../billing/api.cjs');
const patients = require('../patients/api.cjs');
const visits = require('../visits/api.cjs');
const reports = require('../reports/api.cjs');

const ROOMS = 'theatre-rooms';
const PROCS = 'theatre-procedures';
const BOOKINGS = 'theatre-bookings';
const CONSUMABLES = 'theatre-consumables';
const CHECKLISTS = 'theatre-checklists';
const INTRAOP = 'theatre-intraop';
const SCORES = 'theatre-recovery-scores';
const DISCHARGES = 'theatre-discharges';
const SETTINGS = 'theatre-safety-settings';

const PHASES = [['SIGN_IN', 'Sign In'], ['TIME_OUT', 'Time Out'], ['SIGN_OUT', 'Sign Out']];
const PHASE_LABEL = new Map(PHASES);
const CHECKLIST_ROLES = ['DOCTOR', 'CONSULTANT', 'DENTIST', 'ANAESTHESIOLOGIST', 'NURSE', 'THEATRE_ASSISTANT'];
const INTRAOP_ROLES = ['ANAESTHESIOLOGIST', 'NURSE', 'THEATRE_ASSISTANT'];
const SCORE_ROLES = CHECKLIST_ROLES;
const DISCHARGE_ROLES = ['DOCTOR', 'CONSULTANT', 'DENTIST', 'ANAESTHESIOLOGIST'];
const EDIT_ROLES = ['MEDICAL_DIRECTOR', 'INSTITUTIONAL_OWNER', 'ORG_ADMIN', 'SITE_ADMIN'];
const APPROVE_ROLES = ['MEDICAL_DIRECTOR', 'INSTITUTIONAL_OWNER', 'ORG_ADMIN'];
const ALDRETE = ['activity', 'respiration', 'circulation', 'consciousness', 'oxygenSaturation'];
const ENTRY_TYPES = new Set(['VITALS', 'ANAESTHESIA_NOTE', 'BLOOD_LOSS', 'MEDICATION']);
// An intra-operative entry: its type and the values of that type (vitals; a note; blood loss; a
// medicine), kept as the text entered.
const INTRAOP_FIELDS = {
  entryType: [...ENTRY_TYPES], pulse: 'text', systolic: 'text', diastolic: 'text', spo2: 'text',
  note: 'note', ml: 'text', drug: 'text', dose: 'text', route: 'text',
};
const SCORE_FIELDS = Object.fromEntries(ALDRETE.map((key) => [key, { kind: 'whole', max: 2 }]));
const DESTINATIONS = new Set(['WARD', 'ICU', 'HOME']);
const NEXT = { BOOKED: ['IN_PROGRESS', 'CANCELLED'], IN_PROGRESS: ['COMPLETED'] };
// The checklist phases an operation has passed in each status.
const PHASES_PASSED = { IN_PROGRESS: ['SIGN_IN', 'TIME_OUT'], COMPLETED: ['SIGN_IN', 'TIME_OUT', 'SIGN_OUT'] };

const text = (v) => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');
const bad = (field, message) => new HttpError(400, 'INVALID_FIELD', message, { field });
const role = (ctx) => ctx.session.user?.role ?? '';
const requireRole = (ctx, roles) => {
  if (!roles.includes(role(ctx))) throw new HttpError(403, 'FORBIDDEN', 'Your role may not do this.');
};
const userName = (ctx) => ctx.session.user?.fullName ?? null;

// Whole hundredths of a decimal text or number with at most two places; null when it is none.
function cents(value) {
  const t = text(value).trim();
  if (!/^-?\d+(\.\d{1,2})?$/.test(t)) return null;
  const [whole, frac = ''] = t.replace('-', '').split('.');
  const c = Number(whole) * 100 + Number((frac + '00').slice(0, 2));
  return t.startsWith('-') ? -c : c;
}
const shillings = (c) => c / 100;

// The store keeps every record with its camel-case stamps beside the snake-case columns replies carry.
function ins(store, collection, parentId, record) {
  const at = now();
  return store.insert(collection, parentId, { createdAt: at, updatedAt: at, ...record });
}
function upd(store, collection, parentId, record) {
  return store.update(collection, parentId, { ...record, updatedAt: now() });
}

// ---- Settings ------------------------------------------------------------------------------------

const DEFAULT_WORDING = {
  SIGN_IN: ['Patient identity confirmed', 'Site marked', 'Consent signed', 'Anaesthesia check done'],
  TIME_OUT: ['Team introduced by name and role', 'Procedure and site confirmed', 'Antibiotics given'],
  SIGN_OUT: ['Instrument and swab counts correct', 'Specimens labelled'],
};
const slug = (label) => label.toLowerCase().replace(/[^a-z0-9]+/g, '_').replace(/^_|_$/g, '') || 'item';

function settingsOf(store) {
  const stored = store.get(SETTINGS, '', 'org');
  if (stored) return stored;
  const wording = {};
  for (const [phase] of PHASES) wording[phase] = DEFAULT_WORDING[phase].map((label) => ({ key: slug(label), label }));
  return { id: 'org', wording, aldrete: { minWard: 8, minHome: 9 }, approved: false, reviewerName: null };
}

// Item keys follow the label; a label kept from before keeps its key, a repeated key gets a suffix.
function wordingFrom(labels, before) {
  const byLabel = new Map((before ?? []).map((i) => [i.label, i.key]));
  const used = new Set();
  return labels.map((label) => {
    let key = byLabel.get(label) ?? slug(label);
    for (let n = 2; used.has(key); n += 1) key = `${slug(label)}_${n}`;
    used.add(key);
    return { key, label };
  });
}

// A threshold as typed or stored: a whole number 0 to 10.
function threshold(value, field) {
  const t = text(value).trim();
  if (!/^\d+$/.test(t) || Number(t) > 10) throw bad(field, 'An Aldrete threshold must be a whole number from 0 to 10.');
  return Number(t);
}

async function getSettings(ctx) {
  return { status: 200, body: settingsOf(ctx.app.store) };
}

async function putSettings(ctx) {
  requireRole(ctx, EDIT_ROLES);
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  const current = settingsOf(store);
  const wording = {};
  for (const [phase] of PHASES) {
    const list = body.wording?.[phase];
    if (!Array.isArray(list) || list.some((l) => typeof l !== 'string')) throw bad('wording', `Send the ${PHASE_LABEL.get(phase)} items as a list of texts.`);
    wording[phase] = wordingFrom(list.map((l) => l.trim()).filter(Boolean), current.wording[phase]);
  }
  const aldrete = {
    minWard: threshold(body.aldrete?.minWard, 'aldrete.minWard'),
    minHome: threshold(body.aldrete?.minHome, 'aldrete.minHome'),
  };
  // A change of wording or thresholds needs the reviewer again.
  const next = { ...current, wording, aldrete, approved: false, reviewerName: null, approvalReason: null, updatedAt: now() };
  if (store.get(SETTINGS, '', 'org')) upd(store, SETTINGS, '', next); else ins(store, SETTINGS, '', next);
  return { status: 200, body: next };
}

async function approve(ctx) {
  requireRole(ctx, APPROVE_ROLES);
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  const current = settingsOf(store);
  let next;
  if (body.enabled === true) {
    const reviewer = text(body.reviewerName).trim();
    const reason = text(body.reason).trim();
    if (!reviewer) throw bad('reviewerName', 'Enter the clinical reviewer\'s name.');
    if (!reason) throw bad('reason', 'Enter the reason or approval reference.');
    next = { ...current, approved: true, reviewerName: reviewer, approvalReason: reason, approvedAt: now() };
  } else if (body.enabled === false) {
    next = { ...current, approved: false, reviewerName: null, approvalReason: null };
  } else {
    throw bad('enabled', 'Say whether enforcement is on (true) or off (false).');
  }
  if (store.get(SETTINGS, '', 'org')) upd(store, SETTINGS, '', next); else ins(store, SETTINGS, '', next);
  return { status: 200, body: next };
}

// ---- Rooms and procedures ------------------------------------------------------------------------

async function listRooms(ctx) {
  const siteId = ctx.url.searchParams.get('siteId') ?? '';
  const rows = ctx.app.store.list(ROOMS).filter((r) => inScope(ctx.sites, r.site_id) && (!siteId || r.site_id === siteId));
  return { status: 200, body: { data: rows } };
}

async function addRoom(ctx) {
  const body = await readJsonObject(ctx.req);
  const name = text(body.name).trim();
  if (!name) throw bad('name', 'Enter the theatre name.');
  const siteId = text(body.siteId) || null;
  requireSite(ctx.sites, siteId);
  const room = { id: newId(), name, site_id: siteId, is_active: true, created_at: now() };
  ins(ctx.app.store, ROOMS, '', room);
  return { status: 201, body: room };
}

async function listProcedures(ctx) {
  const siteId = ctx.url.searchParams.get('siteId') ?? '';
  const rows = ctx.app.store.list(PROCS)
    .filter((p) => (p.site_id === null || inScope(ctx.sites, p.site_id)) && (!siteId || p.site_id === null || p.site_id === siteId));
  return { status: 200, body: { data: rows } };
}

async function addProcedure(ctx) {
  const body = await readJsonObject(ctx.req);
  const name = text(body.name).trim();
  if (!name) throw bad('name', 'Enter the procedure name.');
  const minutes = body.standardDurationMinutes;
  if (!Number.isInteger(minutes) || minutes <= 0 || minutes > 24 * 60) throw bad('standardDurationMinutes', 'The duration must be whole minutes from 1 to 1440.');
  const siteId = text(body.siteId) || null;
  requireSite(ctx.sites, siteId);
  const proc = { id: newId(), name, code: null, short_name: null, price: 0, site_id: siteId, is_active: true,
    standard_duration_minutes: minutes, created_at: now() };
  ins(ctx.app.store, PROCS, '', proc);
  return { status: 201, body: proc };
}

// ---- Bookings ------------------------------------------------------------------------------------

function bookingRow(store, b) {
  const patient = patients.patientById(store, b.patient_id);
  const proc = store.get(PROCS, '', b.procedure_id);
  const room = b.theatre_id ? store.get(ROOMS, '', b.theatre_id) : null;
  return {
    ...b,
    patient_name: patient ? `${patient.firstName ?? ''} ${patient.lastName ?? ''}`.trim() : null,
    patient_code: patient?.patientCode ?? null,
    procedure_name: proc?.name ?? null,
    standard_duration_minutes: proc?.standard_duration_minutes ?? null,
    theatre_name: room?.name ?? null,
  };
}

function bookingInScope(ctx, id) {
  const b = ctx.app.store.get(BOOKINGS, '', String(id));
  if (!b || !inScope(ctx.sites, b.site_id)) throw notFound();
  return b;
}

async function listBookings(ctx) {
  const q = ctx.url.searchParams;
  const siteId = q.get('siteId') ?? '';
  const status = q.get('status') ?? '';
  const store = ctx.app.store;
  const filters = [];
  if (siteId) filters.push({ names: ['site_id'], values: [siteId] });
  if (status) filters.push({ names: ['status'], values: [status] });
  const rows = store.query(BOOKINGS, '', { filters })
    .filter((b) => inScope(ctx.sites, b.site_id))
    .sort((a, b) => String(a.scheduled_for).localeCompare(String(b.scheduled_for)))
    .map((b) => bookingRow(store, b));
  return { status: 200, body: { data: rows } };
}

function consumablesOf(store, bookingId) {
  return store.list(CONSUMABLES, bookingId);
}

async function getBooking(ctx) {
  const store = ctx.app.store;
  const b = bookingInScope(ctx, ctx.params.id);
  return { status: 200, body: { ...bookingRow(store, b), consumables: consumablesOf(store, b.id) } };
}

async function addBooking(ctx) {
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  const patient = patients.patientById(store, text(body.patientId));
  if (!patient) throw bad('patientId', 'Choose a registered patient.');
  const proc = store.get(PROCS, '', text(body.procedureId));
  if (!proc || proc.is_active !== true) throw bad('procedureId', 'Choose an active procedure.');
  const siteId = text(body.siteId) || patient.siteId || null;
  requireSite(ctx.sites, siteId);
  let theatreId = null;
  if (body.theatreId !== null && body.theatreId !== undefined) {
    const room = store.get(ROOMS, '', text(body.theatreId));
    if (!room || room.is_active !== true) throw bad('theatreId', 'Choose an active theatre room.');
    theatreId = room.id;
  }
  const when = new Date(text(body.scheduledFor));
  if (!text(body.scheduledFor) || Number.isNaN(when.getTime())) throw bad('scheduledFor', 'Choose the date and time.');
  if (body.notes !== null && body.notes !== undefined && typeof body.notes !== 'string') throw bad('notes', 'Notes must be text.');
  const b = {
    id: newId(), patient_id: patient.id, procedure_id: proc.id, theatre_id: theatreId,
    surgeon_user_id: text(body.surgeonUserId) || null, surgeon_name: null,
    scheduled_for: when.toISOString(), notes: body.notes ?? null, site_id: siteId, status: 'BOOKED',
    created_by_name: userName(ctx), created_at: now(),
  };
  ins(store, BOOKINGS, '', b);
  return { status: 201, body: bookingRow(store, b) };
}

async function setStatus(ctx) {
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  const b = bookingInScope(ctx, ctx.params.id);
  const next = text(body.status);
  if (!(NEXT[b.status] ?? []).includes(next)) {
    throw new HttpError(409, 'BAD_TRANSITION', `A booking that is ${b.status} cannot be moved to ${next || 'that status'}.`);
  }
  const missing = gateOf(store, b, next).missing;
  if (missing.length) {
    throw new HttpError(409, 'CHECKLIST_INCOMPLETE', `The surgical safety checklist is required: ${missing.join(' and ')} not completed.`);
  }
  const moved = store.transaction(() => {
    // A cancelled operation is not billed: its unpaid lines go (a paid one refuses the cancel).
    if (next === 'CANCELLED') {
      billing.removeLinesFor(store, `theatre-booking:${b.id}`);
      for (const c of consumablesOf(store, b.id)) billing.removeLinesFor(store, `theatre-consumable:${c.id}`);
    }
    // Whether the checklist gated this move, so a later change of the settings does not judge it.
    const gate = next === 'CANCELLED' ? {} : { gate_enforced: settingsOf(store).approved === true };
    return upd(store, BOOKINGS, '', { ...b, status: next, ...gate, updated_at: now() });
  });
  return { status: 200, body: bookingRow(store, moved) };
}

// ---- Consumables and the invoice -----------------------------------------------------------------

async function addConsumable(ctx) {
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  const b = bookingInScope(ctx, ctx.params.id);
  const description = text(body.description);
  if (!description.trim()) throw bad('description', 'Enter what was used.');
  if (!Number.isInteger(body.qty) || body.qty <= 0) throw bad('qty', 'The quantity must be a whole number above 0.');
  const unit = cents(typeof body.unitCost === 'number' ? String(body.unitCost) : body.unitCost);
  if (unit === null || unit < 0) throw bad('unitCost', 'The unit cost must be an amount of at least 0 with at most two decimals.');
  const row = {
    id: newId(), booking_id: b.id, description, item_id: null, item_name: null, qty: body.qty,
    unit_cost: shillings(unit), total_cost: shillings(unit * body.qty), created_at: now(),
  };
  store.transaction(() => {
    if (b.status === 'CANCELLED') throw new HttpError(409, 'CANCELLED', 'The booking is cancelled.');
    ins(store, CONSUMABLES, b.id, row);
    // Once the booking is invoiced, what is used later goes on its invoice at once.
    if (b.invoice) billConsumable(store, b, billingVisitOf(store, b), row);
  });
  return { status: 201, body: row };
}

async function removeConsumable(ctx) {
  const store = ctx.app.store;
  const row = store.listAll(CONSUMABLES).find((c) => c.id === String(ctx.params.id));
  if (!row) throw notFound();
  bookingInScope(ctx, row.booking_id);
  store.transaction(() => {
    billing.removeLinesFor(store, `theatre-consumable:${row.id}`);
    store.remove(CONSUMABLES, row.booking_id, row.id);
  });
  return { status: 200, body: { ok: true } };
}

// The patient's newest visit that is not closed, or null.
function openVisitOf(store, patientId) {
  const open = visits.visitIdsOfPatient(store, patientId).map((id) => visits.visitById(store, id))
    .filter((v) => v && v.status !== 'CLOSED');
  open.sort((a, b) => String(b.createdAt ?? '').localeCompare(String(a.createdAt ?? '')));
  return open[0] ?? null;
}

// The visit an invoiced booking's lines go on: the one its invoice was made on.
function billingVisitOf(store, b) {
  return b.invoice?.visitId ?? (b.invoice ? openVisitOf(store, b.patient_id)?.id ?? null : null);
}

// The consumable's line on the booking's visit, unless it has one.
function billConsumable(store, b, visitId, c) {
  if (billing.lineFor(store, `theatre-consumable:${c.id}`)) return;
  billing.addLine(store, visitId, { description: c.description, quantity: c.qty, unitPrice: c.unit_cost,
    revenueSiteId: b.site_id, sourceRef: `theatre-consumable:${c.id}` });
}

// POST generate-invoice: the procedure and every consumable on the visit's invoice, each once. A
// booking invoiced before answers its invoice as it stands now (201 the first time, then 200).
async function generateInvoice(ctx) {
  const store = ctx.app.store;
  const b = bookingInScope(ctx, ctx.params.id);
  if (b.status === 'CANCELLED') throw new HttpError(409, 'CANCELLED', 'A cancelled booking is not invoiced.');
  const used = consumablesOf(store, b.id);
  if (!used.length && !b.invoice) throw new HttpError(409, 'NO_CONSUMABLES', 'Record the consumables before invoicing.');
  const proc = store.get(PROCS, '', b.procedure_id);
  const reply = store.transaction(() => {
    // A patient whose visit has closed (or who came straight to theatre) is billed on a visit
    // billing opens for the operation, so the cashier still finds the invoice.
    const visitId = billingVisitOf(store, b) ?? (openVisitOf(store, b.patient_id)
      ?? billing.openBillingVisit(ctx, { patientId: b.patient_id, siteId: b.site_id, visitType: 'THEATRE', category: 'Theatre' })).id;
    if ((cents(proc?.price) ?? 0) > 0 && !billing.lineFor(store, `theatre-booking:${b.id}`)) {
      billing.addLine(store, visitId, { description: `Theatre: ${proc.name}`, quantity: 1, unitPrice: proc.price,
        revenueSiteId: b.site_id, sourceRef: `theatre-booking:${b.id}` });
    }
    for (const c of used) billConsumable(store, b, visitId, c);
    const summary = billing.invoiceSummary(store, visitId);
    const invoice = { invoiceNumber: summary.invoiceNumber, totalAmount: summary.totalAmount, invoiceId: summary.id };
    upd(store, BOOKINGS, '', { ...b, invoice: { ...invoice, visitId }, updated_at: now() });
    return invoice;
  });
  return { status: b.invoice ? 200 : 201, body: reply };
}

// ---- Safety record -------------------------------------------------------------------------------

const active = (rows) => rows.filter((r) => !r.voided_at);

function completedPhases(store, bookingId) {
  return new Set(active(store.list(CHECKLISTS, bookingId)).filter((c) => c.completed_at).map((c) => c.phase));
}

// What the checklist still lacks for `target` (IN_PROGRESS needs Sign In and Time Out, COMPLETED
// Sign Out too); nothing while enforcement is not approved.
function gateOf(store, booking, target = 'IN_PROGRESS') {
  const settings = settingsOf(store);
  const enforced = settings.approved === true;
  const needed = target === 'COMPLETED' ? ['SIGN_IN', 'TIME_OUT', 'SIGN_OUT'] : target === 'IN_PROGRESS' ? ['SIGN_IN', 'TIME_OUT'] : [];
  const done = completedPhases(store, booking.id);
  const missing = enforced ? needed.filter((p) => !done.has(p)).map((p) => PHASE_LABEL.get(p)) : [];
  return { enforced, missing };
}

function safetyRecord(store, b) {
  const target = b.status === 'IN_PROGRESS' ? 'COMPLETED' : 'IN_PROGRESS';
  return {
    bookingId: b.id,
    bookingStatus: b.status,
    gate: gateOf(store, b, target),
    settings: settingsOf(store),
    checklists: store.list(CHECKLISTS, b.id),
    intraop: store.list(INTRAOP, b.id),
    recoveryScores: store.list(SCORES, b.id),
    discharges: store.list(DISCHARGES, b.id),
  };
}

async function getSafety(ctx) {
  const b = bookingInScope(ctx, ctx.params.id);
  return { status: 200, body: safetyRecord(ctx.app.store, b) };
}

// A write to a booking's safety record: the role checked, the body read, the booking found
// within the user's sites.
async function safetyWrite(ctx, roles) {
  requireRole(ctx, roles);
  const body = await readJsonObject(ctx.req);
  return { body, store: ctx.app.store, b: bookingInScope(ctx, ctx.params.id) };
}

// A row recorded in the booking's safety record (by whom and when, not voided), answered 201.
function recorded(ctx, collection, b, fields) {
  const row = { id: newId(), booking_id: b.id, ...fields, recorded_at: now(), recorded_by_name: userName(ctx), voided_at: null };
  ins(ctx.app.store, collection, b.id, row);
  return { status: 201, body: row };
}

async function putChecklist(ctx) {
  const { body, store, b } = await safetyWrite(ctx, CHECKLIST_ROLES);
  const phase = String(ctx.params.phase);
  if (!PHASE_LABEL.has(phase)) throw bad('phase', 'Unknown checklist phase.');
  if (b.status === 'CANCELLED') throw new HttpError(409, 'CANCELLED', 'The booking is cancelled.');
  const rows = active(store.list(CHECKLISTS, b.id));
  let row = rows.find((r) => r.phase === phase);
  if (row?.completed_at) throw new HttpError(409, 'ALREADY_COMPLETED', `${PHASE_LABEL.get(phase)} is already completed.`);
  if (body.items !== undefined && (typeof body.items !== 'object' || body.items === null || Array.isArray(body.items))) throw bad('items', 'Send the ticks as an object.');
  const ticks = { ...(row?.items_json ?? {}) };
  for (const [key, value] of Object.entries(body.items ?? {})) {
    if (typeof value !== 'boolean') throw bad('items', 'Each tick is true or false.');
    ticks[key] = value;
  }
  const members = Array.isArray(body.teamMembers) ? body.teamMembers : [];
  const team = members.filter((m) => m && typeof m === 'object')
    .map((m) => ({ name: text(m.name).trim(), role: text(m.role).trim() })).filter((m) => m.name);
  const completing = body.complete === true;
  const wording = settingsOf(store).wording[phase] ?? [];
  if (completing) {
    const unticked = wording.filter((i) => ticks[i.key] !== true);
    if (unticked.length) throw new HttpError(409, 'ITEMS_OPEN', `Tick every item first: ${unticked.map((i) => i.label).join(', ')}.`);
    if (!team.length) throw bad('teamMembers', 'Name at least one team member.');
    const order = PHASES.map(([p]) => p);
    const done = completedPhases(store, b.id);
    const earlier = order.slice(0, order.indexOf(phase)).filter((p) => !done.has(p));
    if (earlier.length) throw new HttpError(409, 'PHASE_ORDER', `Complete ${earlier.map((p) => PHASE_LABEL.get(p)).join(' and ')} first.`);
  }
  const next = { ...(row ?? { id: newId(), booking_id: b.id, phase, voided_at: null, created_at: now() }),
    items_json: ticks, team_json: team, completed_at: completing ? now() : null,
    // The items the phase was completed against, so a later change of wording does not judge it.
    wording_keys: completing ? wording.map((i) => i.key) : null,
    completed_by_name: completing ? userName(ctx) : null };
  row = row ? upd(store, CHECKLISTS, b.id, next) : ins(store, CHECKLISTS, b.id, next);
  return { status: 200, body: row };
}

async function addIntraop(ctx) {
  const { body, b } = await safetyWrite(ctx, INTRAOP_ROLES);
  const type = text(body.entryType);
  if (!ENTRY_TYPES.has(type)) throw bad('entryType', 'Unknown entry type.');
  const data = {};
  for (const [key, value] of Object.entries(body)) if (key !== 'entryType') data[key] = text(value);
  return recorded(ctx, INTRAOP, b, { entry_type: type, data_json: data });
}

async function addScore(ctx) {
  const { body, b } = await safetyWrite(ctx, SCORE_ROLES);
  if (!['IN_PROGRESS', 'COMPLETED'].includes(b.status)) throw new HttpError(409, 'NOT_IN_THEATRE', 'Scores are recorded once the operation has started.');
  const parts = {};
  for (const key of ALDRETE) {
    const v = text(body[key]).trim();
    if (!/^[012]$/.test(v)) throw bad(key, 'Score all five components from 0 to 2.');
    parts[key] = Number(v);
  }
  const total = ALDRETE.reduce((sum, k) => sum + parts[k], 0);
  return recorded(ctx, SCORES, b, { ...parts, total });
}

async function addDischarge(ctx) {
  const { body, store, b } = await safetyWrite(ctx, DISCHARGE_ROLES);
  const destination = text(body.destination);
  if (!DESTINATIONS.has(destination)) throw bad('destination', 'Choose Ward, ICU or Home.');
  const scores = active(store.list(SCORES, b.id));
  if (!scores.length) throw new HttpError(409, 'NO_SCORE', 'Record an Aldrete score first.');
  if (active(store.list(DISCHARGES, b.id)).length) throw new HttpError(409, 'ALREADY_DISCHARGED', 'The discharge decision is already recorded.');
  const latest = scores.reduce((a, s) => (String(s.recorded_at) >= String(a.recorded_at) ? s : a));
  const { minWard, minHome } = settingsOf(store).aldrete;
  const needed = destination === 'WARD' ? minWard : destination === 'HOME' ? minHome : null;
  if (needed !== null && latest.total < Number(needed)) {
    throw new HttpError(409, 'SCORE_TOO_LOW', `The latest Aldrete score is ${latest.total}; discharge to ${destination === 'WARD' ? 'a ward' : 'home'} needs at least ${needed}.`);
  }
  return recorded(ctx, DISCHARGES, b, { destination, aldrete_total: latest.total });
}

const VOIDS = {
  checklist: [CHECKLISTS, CHECKLIST_ROLES],
  intraop: [INTRAOP, INTRAOP_ROLES],
  recovery: [SCORES, SCORE_ROLES],
  discharge: [DISCHARGES, DISCHARGE_ROLES],
};

async function voidRecord(ctx) {
  const kind = VOIDS[String(ctx.params.kind)];
  if (!kind) throw notFound();
  const [collection, roles] = kind;
  requireRole(ctx, roles);
  const body = await readJsonObject(ctx.req);
  const reason = text(body.reason).trim();
  if (reason.length < 5) throw bad('reason', 'Give a reason of at least 5 characters.');
  const store = ctx.app.store;
  const row = store.listAll(collection).find((r) => r.id === String(ctx.params.id));
  if (!row) throw notFound();
  bookingInScope(ctx, row.booking_id);
  if (row.voided_at) throw new HttpError(409, 'ALREADY_VOIDED', 'This record is already voided.');
  const next = upd(store, collection, row.booking_id, { ...row, voided_at: now(), void_reason: reason, voided_by_name: userName(ctx) });
  return { status: 200, body: next };
}

const theatre = { feature: 'theatre' };
// The safety actions belong to named roles (the handlers check the exact list); a role without
// the theatre grant (a doctor views theatre) still acts on the safety record.
const theatreEdit = { feature: 'theatre', right: 'edit' };

// ---- The theatre report -----------------------------------------------------------------------------

// GET /api/theatre/report?siteId=&from=&to= (days): the operations scheduled in the period at the
// site (the user's sites when none is named): counts by status, by procedure and by surgeon, the
// last twelve months by month (to the end of the period), and the fifty newest bookings.
function theatreReport(ctx) {
  reports.requireReportRole(ctx, 'theater');
  const q = ctx.url.searchParams;
  const [lo, hi] = reports.boundsOf(q.get('from'), q.get('to'));
  const siteIds = reports.siteIdsOf(ctx, 'siteId');
  const { store } = ctx.app;
  const atSites = (b) => !siteIds || siteIds.includes(String(b.site_id ?? b.siteId ?? ''));
  const when = (b) => Date.parse(b.scheduled_for ?? '');
  const all = store.list(BOOKINGS).filter(atSites);
  const inPeriod = all.filter((b) => when(b) >= lo && when(b) < hi).sort((a, b) => when(b) - when(a));
  const procedureName = new Map(store.listAll(PROCS).map((p) => [String(p.id), p.name ?? '']));
  const roomName = new Map(store.listAll(ROOMS).map((r) => [String(r.id), r.name ?? '']));
  const of = (status) => (rows) => rows.filter((b) => b.status === status).length;
  const completed = of('COMPLETED');
  const cancelled = of('CANCELLED');
  const grouped = (rows, keyOf) => {
    const out = new Map();
    for (const b of rows) {
      const key = keyOf(b);
      if (!out.has(key)) out.set(key, []);
      out.get(key).push(b);
    }
    return [...out].sort((a, b) => b[1].length - a[1].length);
  };
  const nameOf = (b) => b.procedure_name ?? procedureName.get(String(b.procedure_id)) ?? '';
  // The twelve months up to the period's end, by their month on the clinics' clock.
  const lastDay = reports.clinicDay(Math.min(hi, Date.now() + 1) - 1);
  const month = (b) => reports.clinicDay(when(b)).slice(0, 7);
  const firstMonth = (() => { const [y, m] = lastDay.split('-').map(Number); const d = new Date(Date.UTC(y, m - 12, 1)); return d.toISOString().slice(0, 7); })();
  const trend = all.filter((b) => !Number.isNaN(when(b)) && month(b) >= firstMonth && month(b) <= lastDay.slice(0, 7));
  return {
    status: 200,
    body: {
      summary: { total: inPeriod.length, completed: completed(inPeriod), cancelled: cancelled(inPeriod), booked: of('BOOKED')(inPeriod),
        in_progress: of('IN_PROGRESS')(inPeriod) },
      topProcedures: grouped(inPeriod, nameOf).slice(0, 10)
        .map(([name, rows]) => ({ procedure_name: name, total: rows.length, completed: completed(rows), cancelled: cancelled(rows) })),
      bySurgeon: grouped(inPeriod, (b) => b.surgeon_name ?? null)
        .map(([name, rows]) => ({ surgeon_name: name, total: rows.length, completed: completed(rows) })),
      byMonth: grouped(trend, month).sort((a, b) => a[0].localeCompare(b[0]))
        .map(([m, rows]) => ({ month: m, total: rows.length, completed: completed(rows) })),
      recent: inPeriod.slice(0, 50).map((b) => {
        const p = patients.patientById(store, b.patient_id ?? b.patientId);
        return {
          scheduled_for: b.scheduled_for ?? null, patient_name: p ? [p.firstName, p.lastName].filter(Boolean).join(' ') : '',
          patient_code: p?.patientCode ?? '', procedure_name: nameOf(b), theatre_name: roomName.get(String(b.theatre_id)) ?? null,
          surgeon_name: b.surgeon_name ?? null, status: b.status ?? null,
        };
      }),
    },
  };
}

module.exports = {
  theatreRoutes: [
    { method: 'GET', path: '/api/theatre/report', handler: theatreReport, needs: { feature: 'reports' } },
    { method: 'GET', path: '/api/theatre/theatres', handler: listRooms, needs: theatre },
    { method: 'POST', path: '/api/theatre/theatres', fields: { name: 'text', siteId: 'id' }, handler: addRoom, needs: theatreEdit },
    { method: 'GET', path: '/api/theatre/procedures', handler: listProcedures, needs: theatre },
    { method: 'POST', path: '/api/theatre/procedures', fields: { name: 'text', siteId: 'id', standardDurationMinutes: { kind: 'whole', max: 1440 } }, handler: addProcedure, needs: theatreEdit },
    { method: 'GET', path: '/api/theatre/bookings', handler: listBookings, needs: theatre },
    { method: 'POST', path: '/api/theatre/bookings', fields: { patientId: 'id', procedureId: 'id', siteId: 'id', theatreId: 'id', scheduledFor: 'date', notes: 'note', surgeonUserId: 'id' }, ids: { patientId: 'patients', procedureId: 'theatre-procedures', theatreId: 'theatre-rooms' }, handler: addBooking, needs: theatreEdit },
    { method: 'GET', path: '/api/theatre/bookings/:id', handler: getBooking, needs: theatre },
    { method: 'PATCH', path: '/api/theatre/bookings/:id/status', fields: { status: 'text' }, handler: setStatus, needs: theatreEdit },
    { method: 'POST', path: '/api/theatre/bookings/:id/consumables', fields: { description: 'note', qty: { kind: 'whole', max: 100000 }, unitCost: 'amount', itemId: 'id' }, handler: addConsumable, needs: theatreEdit },
    { method: 'DELETE', path: '/api/theatre/consumables/:id', fields: {}, handler: removeConsumable, needs: theatreEdit },
    { method: 'POST', path: '/api/theatre/bookings/:id/generate-invoice', fields: {}, handler: generateInvoice, needs: theatreEdit },
    { method: 'GET', path: '/api/theatre/bookings/:id/safety', handler: getSafety, needs: theatre },
    { method: 'PUT', path: '/api/theatre/bookings/:id/checklists/:phase', fields: { items: 'record', teamMembers: 'list', complete: 'flag' }, handler: putChecklist, needs: { ...theatreEdit, roles: CHECKLIST_ROLES } },
    { method: 'POST', path: '/api/theatre/bookings/:id/intraop', fields: INTRAOP_FIELDS, handler: addIntraop, needs: { ...theatreEdit, roles: INTRAOP_ROLES } },
    { method: 'POST', path: '/api/theatre/bookings/:id/recovery-scores', fields: SCORE_FIELDS, handler: addScore, needs: { ...theatreEdit, roles: SCORE_ROLES } },
    { method: 'POST', path: '/api/theatre/bookings/:id/recovery-discharge', fields: { destination: 'text' }, handler: addDischarge, needs: { ...theatreEdit, roles: DISCHARGE_ROLES } },
    { method: 'POST', path: '/api/theatre/safety/:kind/:id/void', fields: { reason: 'note' }, handler: voidRecord, needs: { ...theatreEdit, roles: CHECKLIST_ROLES } },
    { method: 'GET', path: '/api/theatre/safety/settings', handler: getSettings, needs: theatre },
    { method: 'PUT', path: '/api/theatre/safety/settings', fields: { wording: 'record', aldrete: 'record' }, handler: putSettings, needs: { ...theatreEdit, roles: EDIT_ROLES } },
    { method: 'POST', path: '/api/theatre/safety/settings/approval', fields: { enabled: 'flag', reviewerName: 'text', reason: 'note' }, handler: approve, needs: { ...theatreEdit, roles: APPROVE_ROLES } },
  ],
  // For demo data and other areas.
  ROOMS, PROCS, BOOKINGS, CONSUMABLES, CHECKLISTS, SETTINGS, PHASES_PASSED, settingsOf, wordingFrom, slug,
};
