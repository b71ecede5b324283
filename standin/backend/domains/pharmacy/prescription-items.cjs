'use strict';
// Prescription items: the drugs the visit workspace (and later the inpatient
// chart) prescribes, which the pharmacy bills, un-bills, edits, cancels,
// restores and, for imports, confirms in bulk. A missing status reads PENDING.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { requireRight } = require('../../rights.cjs');
const { inScope } = require('../../site-access.cjs');
const { insert, save, now, siteOf, upper, patientOf } = require('./records.cjs');
const { addLine, removeLinesFor, lineFor, correctLine } = require('../billing/api.cjs');
const { visitById } = require('../visits/api.cjs');
const fields = require('../../fields.cjs');
const { CLINICAL_ROLES } = require('../../permissions.cjs');

const COLLECTION = 'prescription-items';
const status = (item) => upper(item.status) || 'PENDING';

// The item as the lists carry it: its status, patient and visit filled in.
function shown(store, item) {
  const visit = visitById(store, item.visitId);
  return {
    ...item,
    status: status(item),
    patientId: item.patientId ?? visit?.patientId ?? null,
    patient: patientOf(store, item.patientId ?? visit?.patientId),
    visit: visit ? { visitCode: visit.visitCode ?? null, visitType: visit.visitType ?? null, createdAt: visit.createdAt } : null,
  };
}

function find(store, id) {
  const item = store.get(COLLECTION, '', String(id));
  if (!item) throw notFound();
  return item;
}

// GET /api/prescription-items?site_id=&status=&date_from=&date_to=&visit_id=
function list(ctx) {
  const q = ctx.url.searchParams;
  // A visit's own prescriptions are part of the visit: whoever may see the visit reads them.
  requireRight(ctx, q.get('visit_id') ? ['pharmacy', 'visits'] : 'pharmacy');
  const site = q.get('site_id');
  const statuses = q.getAll('status').flatMap((v) => v.split(',')).filter(Boolean).map(upper);
  const from = q.get('date_from') ? Date.parse(q.get('date_from')) : null;
  const to = q.get('date_to') ? Date.parse(q.get('date_to')) : null;
  if ((from !== null && Number.isNaN(from)) || (to !== null && Number.isNaN(to))) {
    throw new HttpError(400, 'BAD_QUERY', 'date_from and date_to must be dates.');
  }
  const visitId = q.get('visit_id');
  const { store } = ctx.app;
  const rows = store.listAll(COLLECTION).filter((item) => {
    if (!inScope(ctx.sites, siteOf(item))) return false;
    if (site && siteOf(item) !== null && siteOf(item) !== site) return false;
    if (statuses.length && !statuses.includes(status(item))) return false;
    if (visitId && String(item.visitId) !== visitId) return false;
    const at = Date.parse(item.createdAt);
    if (from !== null && !(at >= from)) return false;
    if (to !== null && !(at <= to)) return false;
    return true;
  });
  // Newest first, at most 500.
  rows.reverse();
  return { status: 200, body: { data: rows.slice(0, 500).map((item) => shown(store, item)) } };
}

// The checked values of a prescription's own fields present in `body`:
// names and directions as one-line text, a whole quantity of at least 1 and a
// price of 0 or more with at most two decimals (kept as sent).
function checkedFields(body, { creating }) {
  const out = {};
  if (creating || 'drugName' in body) out.drugName = fields.text(body, 'drugName', 'The drug name', { required: true, max: 200 });
  for (const [key, label] of [['dosage', 'The dosage'], ['frequency', 'The frequency'], ['duration', 'The duration']]) {
    if (key in body) out[key] = fields.text(body, key, label, { max: 200 });
  }
  if ('notes' in body) out.notes = fields.text(body, 'notes', 'The notes', { multiline: true, max: 2000 });
  if ('quantity' in body) out.quantity = fields.wholeNumber(body, 'quantity', 'The quantity', { required: false, min: 1, max: 1_000_000, fallback: 1 });
  if ('unitPrice' in body && body.unitPrice !== null && body.unitPrice !== '') {
    fields.amountCents(body, 'unitPrice', 'The unit price', { minExclusive: false });
    out.unitPrice = body.unitPrice;
  }
  return out;
}

// POST /api/prescription-items
async function create(ctx) {
  requireRight(ctx, ['pharmacy', 'visits']);
  const body = await readJsonObject(ctx.req);
  const checked = checkedFields(body, { creating: true });
  const { store } = ctx.app;
  const visitId = fields.id(body, 'visitId', 'The visit', { required: false });
  const visit = visitId ? visitById(store, visitId) : null;
  if (visitId && !visit) throw new HttpError(400, 'BAD_FIELD', 'The visit is not on record.', { field: 'visitId' });
  for (const key of ['patientId', 'siteId', 'itemId', 'inventoryItemId']) fields.id(body, key, `The ${key}`, { required: false });
  if (visit && body.patientId && visit.patientId && String(body.patientId) !== String(visit.patientId)) {
    throw new HttpError(400, 'BAD_FIELD', 'The patient is not the visit\'s patient.', { field: 'patientId' });
  }
  // The visit workspace names the stock item `inventoryItemId`; billing and dispensing read `itemId`.
  const itemId = body.itemId ?? body.inventoryItemId ?? null;
  const item = insert(store, COLLECTION, '', {
    ...body, ...checked, ...(itemId !== null ? { itemId } : {}), status: 'PENDING',
    siteId: body.siteId ?? siteOf(visit) ?? ctx.session.claims.siteId,
    patientId: body.patientId ?? visit?.patientId ?? null, prescriberName: fields.text(body, 'prescriberName', 'The prescriber', { max: 200 }) || ctx.session.user.fullName,
  });
  return { status: 201, body: shown(store, item) };
}

// GET /api/visits/:visitId/prescriptions: the visit's prescription items, in the order written.
function listOfVisit(ctx) {
  const { store } = ctx.app;
  const visit = visitById(store, ctx.params.visitId);
  if (!visit) throw notFound();
  if (!inScope(ctx.sites, siteOf(visit))) throw notFound();
  const rows = store.listAll(COLLECTION).filter((item) => String(item.visitId) === String(visit.id)).map((item) => shown(store, item));
  return { status: 200, body: { data: rows } };
}

// POST /api/visits/:visitId/prescriptions {drugName, dosage, frequency, duration, qty, notes,
// inventoryItemId?, unitPrice?}: a PENDING prescription item of the visit, written as the
// prescription queue reads it (the stock item as `itemId`, `qty` as `quantity`).
async function createForVisit(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const visit = visitById(store, ctx.params.visitId);
  if (!visit) throw notFound();
  if (!inScope(ctx.sites, siteOf(visit))) throw notFound();
  const wanted = { ...body };
  delete wanted.qty;
  if ('qty' in body) wanted.quantity = body.qty;
  const checked = checkedFields(wanted, { creating: true });
  const itemId = fields.id(body, 'inventoryItemId', 'The stock item', { required: false });
  const item = insert(store, COLLECTION, '', {
    drugName: checked.drugName, dosage: checked.dosage ?? '', frequency: checked.frequency ?? '', duration: checked.duration ?? null,
    quantity: checked.quantity ?? 1, notes: checked.notes ?? null, ...(checked.unitPrice !== undefined ? { unitPrice: String(checked.unitPrice) } : {}),
    ...(itemId ? { itemId, inventoryItemId: itemId } : {}), visitId: visit.id, patientId: visit.patientId ?? null,
    siteId: siteOf(visit) ?? ctx.session.claims.siteId ?? null, status: 'PENDING',
    prescriberName: ctx.session.user.fullName ?? null,
  });
  return { status: 201, body: shown(store, item) };
}

function move(store, item, fields) {
  return save(store, COLLECTION, '', { ...item, ...fields });
}

const sourceOf = (item) => `prescription-item:${item.id}`;

// POST /api/prescription-items/:id/bill: onto the visit's invoice (which a
// billed drug re-opens when it was paid), named by the prescription item.
function bill(ctx) {
  requireRight(ctx, 'pharmacy', 'PATCH');
  const { store } = ctx.app;
  return store.transaction(() => {
    const item = find(store, ctx.params.id);
    if (status(item) !== 'PENDING') throw new HttpError(409, 'CONFLICT', 'Only a pending prescription can be billed.');
    const line = item.visitId ? addLine(store, item.visitId, {
      description: item.drugName, itemType: 'DRUG', quantity: item.quantity ?? 1,
      unitPrice: item.effectiveSitePrice ?? item.unitPrice ?? 0, inventoryItemId: item.itemId ?? null,
      prescriptionItemId: item.id, sourceRef: sourceOf(item),
      notes: [item.dosage && `Dosage: ${item.dosage}`, item.duration && `Duration: ${item.duration}`].filter(Boolean).join(' | '),
    }, { create: false }) : null;
    if (!line) throw new HttpError(409, 'NO_INVOICE', 'No active invoice for this visit.');
    const moved = move(store, item, { status: 'BILLED', invoiceItemId: line.id, billedAt: now() });
    return { status: 200, body: shown(store, moved) };
  });
}

// POST /api/prescription-items/:id/unbill: its line leaves the invoice unless it is paid.
function unbill(ctx) {
  requireRight(ctx, 'pharmacy', 'PATCH');
  const { store } = ctx.app;
  return store.transaction(() => {
    const item = find(store, ctx.params.id);
    if (status(item) !== 'BILLED') throw new HttpError(409, 'CONFLICT', 'Only a billed prescription can be un-billed.');
    removeLinesFor(store, sourceOf(item));
    const moved = move(store, item, { status: 'PENDING', invoiceItemId: null });
    return { status: 200, body: shown(store, moved) };
  });
}

// POST /api/prescription-items/:id/restore
function restore(ctx) {
  requireRight(ctx, 'pharmacy', 'PATCH');
  const { store } = ctx.app;
  const item = find(store, ctx.params.id);
  if (status(item) !== 'CANCELLED') throw new HttpError(409, 'CONFLICT', 'Only a cancelled prescription can be restored.');
  const moved = move(store, item, {
    status: 'PENDING', restoredAt: now(), restoredByName: ctx.session.user.fullName,
  });
  return { status: 200, body: shown(store, moved) };
}

// PATCH /api/prescription-items/:id
async function edit(ctx) {
  requireRight(ctx, 'pharmacy');
  const body = await readJsonObject(ctx.req);
  const changes = checkedFields(body, { creating: false });
  if ('status' in body) {
    changes.status = fields.oneOf(body, 'status', 'The status', ['BILLED', 'PENDING'], { upper: true });
  }
  const { store } = ctx.app;
  return store.transaction(() => {
    const item = find(store, ctx.params.id);
    // A line on the invoice was priced from this record: changing what it charges would leave the
    // invoice charging something else.
    const charging = ['quantity', 'unitPrice', 'status'].filter((k) => k in changes && String(changes[k]) !== String(item[k] ?? ''));
    if (charging.length && lineFor(store, sourceOf(item))) {
      throw new HttpError(409, 'ON_INVOICE', 'This prescription is on the invoice; un-bill it before changing its quantity, price or status.',
        { field: charging[0] });
    }
    return { status: 200, body: shown(store, move(store, item, changes)) };
  });
}

// DELETE /api/prescription-items/:id {cancellationReason}: cancels (the
// record stays for the history). A pharmacist cancels with edit rights.
async function cancel(ctx) {
  requireRight(ctx, 'pharmacy', 'PATCH');
  const body = await readJsonObject(ctx.req);
  const reason = fields.text(body, 'cancellationReason', 'The reason', { multiline: true, max: 2000 }) || '';
  const { store } = ctx.app;
  return store.transaction(() => {
    const item = find(store, ctx.params.id);
    if (!['PENDING', 'BILLED'].includes(status(item))) {
      throw new HttpError(409, 'CONFLICT', 'Only a pending or billed prescription can be cancelled.');
    }
    if (status(item) === 'BILLED') removeLinesFor(store, sourceOf(item));
    const moved = move(store, item, {
      status: 'CANCELLED', cancellationReason: reason || null, cancelledAt: now(), invoiceItemId: null,
      dispensedAt: now(), dispenserName: ctx.session.user.fullName,
    });
    return { status: 200, body: shown(store, moved) };
  });
}

// POST /api/prescription-items/bulk-dispense {siteId}: every pending item of
// the site, whatever its date. Refused without a site.
async function bulkDispense(ctx) {
  requireRight(ctx, 'pharmacy', 'PATCH');
  const body = await readJsonObject(ctx.req);
  if (typeof body.siteId !== 'string' || body.siteId === '') {
    throw new HttpError(400, 'VALIDATION', 'siteId is required.', { field: 'siteId' });
  }
  const { store } = ctx.app;
  let count = 0;
  for (const item of store.listAll(COLLECTION)) {
    if (status(item) !== 'PENDING' || siteOf(item) !== body.siteId) continue;
    move(store, item, { status: 'DISPENSED', dispensedAt: now(), dispenserName: ctx.session.user.fullName });
    count += 1;
  }
  return { status: 200, body: { count } };
}

const CORRECTABLE = { dosage: 'The dosage', frequency: 'The frequency', duration: 'The duration', notes: 'The notes', quantity: 'The quantity' };

// A correction from the record-correction dialog, inside the caller's
// transaction: the directions and the quantity of an item not yet handed
// over. A billed item's invoice line follows a new quantity (billing refuses
// it once the invoice is paid). `visible`, when given, sees the item before
// any change and may refuse it by throwing. Answers {record, before, after},
// or null when there is no such item.
function correctPrescription(store, id, changes, visible = null) {
  const item = store.get(COLLECTION, '', String(id));
  if (!item) return null;
  visible?.(item, COLLECTION, '');
  if (['DISPENSED', 'RETURNED'].includes(status(item))) {
    throw new HttpError(409, 'CONFLICT', 'A prescription that was handed over cannot be corrected.');
  }
  const before = {};
  const after = {};
  for (const key of Object.keys(changes)) {
    if (!(key in CORRECTABLE)) throw new HttpError(400, 'BAD_FIELD', `The field ${key} cannot be corrected here.`, { field: key });
    before[key] = item[key] ?? null;
    after[key] = key === 'quantity'
      ? fields.wholeNumber(changes, key, CORRECTABLE[key], { min: 1, max: 1_000_000 })
      : fields.text(changes, key, CORRECTABLE[key], { multiline: key === 'notes', max: key === 'notes' ? 2000 : 200, fallback: '' });
  }
  const billed = lineFor(store, sourceOf(item));
  if ('quantity' in after && billed && Number(billed.line.quantity) !== after.quantity) {
    correctLine(store, billed.line.id, { quantity: after.quantity });
  }
  return { record: move(store, item, after), before, after };
}

module.exports = {
  correctPrescription,
  COLLECTION, status, shown,
  routes: [
    { method: 'GET', path: '/api/visits/:visitId/prescriptions', handler: listOfVisit, needs: { feature: ['visits', 'pharmacy', 'inpatient'], right: 'view' } },
    { method: 'POST', path: '/api/visits/:visitId/prescriptions', fields: { qty: { kind: 'whole', max: 100000 }, drugName: { kind: 'text', max: 200 }, dosage: { kind: 'text', max: 200 }, frequency: { kind: 'text', max: 200 }, duration: { kind: 'text', max: 200 }, notes: { kind: 'note', max: 2000 }, inventoryItemId: 'id', unitPrice: 'amount' }, handler: createForVisit, needs: { feature: ['visits', 'inpatient'], right: 'create', onlyRoles: CLINICAL_ROLES } },
    { method: 'GET', path: '/api/prescription-items', handler: list, needs: { feature: ['pharmacy', 'visits'] } },
    { method: 'POST', path: '/api/prescription-items', fields: { drugName: { kind: 'text', max: 200 }, dosage: { kind: 'text', max: 200 }, frequency: { kind: 'text', max: 200 }, duration: { kind: 'text', max: 200 }, notes: 'note', quantity: { kind: 'whole', max: 1000000 }, unitPrice: 'amount', visitId: 'id', patientId: 'id', siteId: 'id', itemId: 'id', inventoryItemId: 'id', prescriberName: { kind: 'text', max: 200 } }, ids: { visitId: 'visits', patientId: 'patients', itemId: 'items', inventoryItemId: 'items' }, handler: create, needs: { feature: ['pharmacy', 'visits'], onlyRoles: CLINICAL_ROLES } },
    { method: 'POST', path: '/api/prescription-items/bulk-dispense', fields: { siteId: 'id' }, handler: bulkDispense, needs: { feature: 'pharmacy', right: 'edit' } },
    { method: 'POST', path: '/api/prescription-items/:id/bill', fields: {}, handler: bill, needs: { feature: 'pharmacy', right: 'edit' } },
    { method: 'POST', path: '/api/prescription-items/:id/unbill', fields: {}, handler: unbill, needs: { feature: 'pharmacy', right: 'edit' } },
    { method: 'POST', path: '/api/prescription-items/:id/restore', fields: {}, handler: restore, needs: { feature: 'pharmacy', right: 'edit' } },
    { method: 'PATCH', path: '/api/prescription-items/:id', fields: { drugName: { kind: 'text', max: 200 }, dosage: { kind: 'text', max: 200 }, frequency: { kind: 'text', max: 200 }, duration: { kind: 'text', max: 200 }, notes: { kind: 'note', max: 2000 }, quantity: { kind: 'whole', max: 1000000 }, unitPrice: 'amount', status: 'text' }, handler: edit, needs: { feature: 'pharmacy' } },
    { method: 'DELETE', path: '/api/prescription-items/:id', fields: { cancellationReason: { kind: 'note', max: 2000 } }, handler: cancel, needs: { feature: 'pharmacy', right: 'edit' } },
  ],
};
