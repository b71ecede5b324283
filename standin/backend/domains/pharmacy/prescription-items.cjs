'use strict';
// Prescription items: the drugs the visit workspace (and later the inpatient
// chart) prescribes, which the pharmacy bills, un-bills, edits, cancels,
// restores and, for imports, confirms in bulk. A missing status reads PENDING.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { requireRight } = require('../../rights.cjs');
const { inScope } = require('../../site-access.cjs');
const { insert, save, now, siteOf, upper, patientOf } = require('./records.cjs');
const { addLine, removeLine } = require('./invoice-lines.cjs');

const COLLECTION = 'prescription-items';
const status = (item) => upper(item.status) || 'PENDING';

// The item as the lists carry it: its status, patient and visit filled in.
function shown(store, item) {
  const visit = item.visitId ? store.get('visits', '', String(item.visitId)) : null;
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

// POST /api/prescription-items
async function create(ctx) {
  requireRight(ctx, ['pharmacy', 'visits']);
  const body = await readJsonObject(ctx.req);
  if (typeof body.drugName !== 'string' || body.drugName.trim() === '') {
    throw new HttpError(400, 'VALIDATION', 'drugName is required.', { field: 'drugName' });
  }
  const { store } = ctx.app;
  const visit = body.visitId ? store.get('visits', '', String(body.visitId)) : null;
  // The visit workspace names the stock item `inventoryItemId`; billing and dispensing read `itemId`.
  const itemId = body.itemId ?? body.inventoryItemId ?? null;
  const item = insert(store, COLLECTION, '', {
    ...body, ...(itemId !== null ? { itemId } : {}), status: 'PENDING', siteId: body.siteId ?? siteOf(visit) ?? ctx.session.claims.siteId,
    patientId: body.patientId ?? visit?.patientId ?? null, prescriberName: body.prescriberName ?? ctx.session.user.fullName,
  });
  return { status: 201, body: shown(store, item) };
}

function move(store, item, fields) {
  return save(store, COLLECTION, '', { ...item, ...fields });
}

// POST /api/prescription-items/:id/bill: onto the visit's open invoice.
function bill(ctx) {
  requireRight(ctx, 'pharmacy', 'PATCH');
  const { store } = ctx.app;
  const item = find(store, ctx.params.id);
  if (status(item) !== 'PENDING') throw new HttpError(409, 'CONFLICT', 'Only a pending prescription can be billed.');
  const line = addLine(store, item.visitId, {
    description: item.drugName, itemType: 'DRUG', quantity: item.quantity ?? 1,
    unitPrice: item.effectiveSitePrice ?? item.unitPrice ?? 0, inventoryItemId: item.itemId ?? null,
    prescriptionItemId: item.id,
    notes: [item.dosage && `Dosage: ${item.dosage}`, item.duration && `Duration: ${item.duration}`].filter(Boolean).join(' | '),
  });
  if (!line) throw new HttpError(409, 'NO_INVOICE', 'No active invoice for this visit.');
  const moved = move(store, item, { status: 'BILLED', invoiceItemId: line.id, billedAt: now() });
  return { status: 200, body: shown(store, moved) };
}

// POST /api/prescription-items/:id/unbill
function unbill(ctx) {
  requireRight(ctx, 'pharmacy', 'PATCH');
  const { store } = ctx.app;
  const item = find(store, ctx.params.id);
  if (status(item) !== 'BILLED') throw new HttpError(409, 'CONFLICT', 'Only a billed prescription can be un-billed.');
  if (item.invoiceItemId && !removeLine(store, item.invoiceItemId)) {
    throw new HttpError(409, 'CONFLICT', 'The invoice is already paid; this item can no longer be un-billed.');
  }
  const moved = move(store, item, { status: 'PENDING', invoiceItemId: null });
  return { status: 200, body: shown(store, moved) };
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

const EDITABLE = ['drugName', 'dosage', 'frequency', 'duration', 'quantity', 'unitPrice', 'notes', 'status'];

// PATCH /api/prescription-items/:id
async function edit(ctx) {
  requireRight(ctx, 'pharmacy');
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const item = find(store, ctx.params.id);
  const fields = Object.fromEntries(Object.entries(body).filter(([k]) => EDITABLE.includes(k)));
  if ('status' in fields && !['BILLED', 'PENDING'].includes(upper(fields.status))) {
    throw new HttpError(400, 'VALIDATION', 'status may only be BILLED or PENDING here.', { field: 'status' });
  }
  return { status: 200, body: shown(store, move(store, item, fields)) };
}

// DELETE /api/prescription-items/:id {cancellationReason}: cancels (the
// record stays for the history). A pharmacist cancels with edit rights.
async function cancel(ctx) {
  requireRight(ctx, 'pharmacy', 'PATCH');
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const item = find(store, ctx.params.id);
  if (!['PENDING', 'BILLED'].includes(status(item))) {
    throw new HttpError(409, 'CONFLICT', 'Only a pending or billed prescription can be cancelled.');
  }
  if (status(item) === 'BILLED' && item.invoiceItemId && !removeLine(store, item.invoiceItemId)) {
    throw new HttpError(409, 'CONFLICT', 'The invoice is already paid; this item can no longer be cancelled.');
  }
  const reason = typeof body.cancellationReason === 'string' ? body.cancellationReason.trim() : '';
  const moved = move(store, item, {
    status: 'CANCELLED', cancellationReason: reason || null, cancelledAt: now(), invoiceItemId: null,
    dispensedAt: now(), dispenserName: ctx.session.user.fullName,
  });
  return { status: 200, body: shown(store, moved) };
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

module.exports = {
  COLLECTION, status, shown,
  routes: [
    { method: 'GET', path: '/api/prescription-items', handler: list, needs: { feature: ['pharmacy', 'visits'] } },
    { method: 'POST', path: '/api/prescription-items', handler: create, needs: { feature: ['pharmacy', 'visits'] } },
    { method: 'POST', path: '/api/prescription-items/bulk-dispense', handler: bulkDispense, needs: { feature: 'pharmacy', right: 'edit' } },
    { method: 'POST', path: '/api/prescription-items/:id/bill', handler: bill, needs: { feature: 'pharmacy', right: 'edit' } },
    { method: 'POST', path: '/api/prescription-items/:id/unbill', handler: unbill, needs: { feature: 'pharmacy', right: 'edit' } },
    { method: 'POST', path: '/api/prescription-items/:id/restore', handler: restore, needs: { feature: 'pharmacy', right: 'edit' } },
    { method: 'PATCH', path: '/api/prescription-items/:id', handler: edit, needs: { feature: 'pharmacy' } },
    { method: 'DELETE', path: '/api/prescription-items/:id', handler: cancel, needs: { feature: 'pharmacy', right: 'edit' } },
  ],
};
