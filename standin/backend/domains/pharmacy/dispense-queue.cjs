'use strict';
// The dispense queue of the user's site: visits whose prescriptions are billed
// and wait to be handed over, the inpatient urgent flag, and the dispensation
// that draws the stock (earliest expiry first) and marks the visit dispensed.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { requireRight, holds } = require('../../rights.cjs');
const { insert, save, now, siteOf, upper, number, patientOf } = require('./records.cjs');
const { visitInvoice } = require('./invoice-lines.cjs');
const { COLLECTION: RX, status } = require('./prescription-items.cjs');

// Billed lines of a visit as the queue shows them.
function billedLines(items) {
  return items.map((p) => ({
    id: p.id, drugName: p.drugName ?? null, dosage: p.dosage ?? null, frequency: p.frequency ?? null,
    duration: p.duration ?? null, quantity: p.quantity ?? 1, unitPrice: p.effectiveSitePrice ?? p.unitPrice ?? null,
    inventoryItemId: p.itemId ?? null, notes: p.notes ?? null,
  }));
}

// The visits of a site whose prescriptions are billed and wait to be handed over, with those
// lines, in the order the visits came. A visit handed over in full leaves the queue.
function waitingVisits(store, site) {
  const byVisit = new Map();
  for (const item of store.listAll(RX)) {
    if (!item.visitId || status(item) !== 'BILLED') continue;
    const list = byVisit.get(String(item.visitId)) ?? [];
    list.push(item);
    byVisit.set(String(item.visitId), list);
  }
  const waiting = [];
  for (const [visitId, billed] of byVisit) {
    const visit = store.get('visits', '', visitId);
    if (!visit || (siteOf(visit) !== null && siteOf(visit) !== site)) continue;
    waiting.push({ visit, billed });
  }
  return waiting;
}

// GET /api/pharmacy/dispense-queue
function queue(ctx) {
  requireRight(ctx, 'pharmacy');
  const { store } = ctx.app;
  const site = ctx.session.claims.siteId;
  const entries = [];
  for (const { visit, billed } of waitingVisits(store, site)) {
    const visitId = String(visit.id);
    const invoice = visitInvoice(store, visitId);
    const paid = upper(invoice?.status) === 'PAID';
    entries.push({
      id: visit.id, visitCode: visit.visitCode ?? null, status: visit.status ?? null, createdAt: visit.createdAt,
      patient: patientOf(store, visit.patientId),
      invoice: invoice ? { invoiceNumber: invoice.invoiceNumber ?? null, totalAmount: invoice.totalAmount ?? 0 } : null,
      ...(paid ? {} : { source: 'prescription' }),
      isIPD: visit.isIPD === true,
      ipdPharmacyUrgent: visit.ipdPharmacyUrgent === true,
      ipdAdmissionDate: visit.ipdAdmissionDate ?? null, ipdWard: visit.ipdWard ?? null, ipdBed: visit.ipdBed ?? null,
      isDispensed: false,
      prescriptionText: visit.prescriptionText ?? null,
      billedPrescriptions: billedLines(billed),
    });
  }
  // Urgent inpatients first, otherwise as the visits came.
  entries.sort((a, b) => Number(b.isIPD && b.ipdPharmacyUrgent) - Number(a.isIPD && a.ipdPharmacyUrgent));
  return { status: 200, body: { data: entries } };
}

// POST /api/pharmacy/dispense-queue/:visitId/toggle-urgent
function toggleUrgent(ctx) {
  if (!holds(ctx, ['pharmacy', 'inpatient'], 'canEdit')) requireRight(ctx, 'pharmacy', 'PATCH');
  const { store } = ctx.app;
  const visit = store.get('visits', '', String(ctx.params.visitId));
  if (!visit) throw notFound();
  const saved = save(store, 'visits', '', { ...visit, ipdPharmacyUrgent: !(visit.ipdPharmacyUrgent === true) });
  return { status: 200, body: { ipdPharmacyUrgent: saved.ipdPharmacyUrgent } };
}

function parseLines(body) {
  if (Array.isArray(body.items)) return body.items;
  if (typeof body.itemsJson === 'string') {
    try {
      const lines = JSON.parse(body.itemsJson);
      if (Array.isArray(lines)) return lines;
    } catch { /* answered below */ }
  }
  throw new HttpError(400, 'VALIDATION', 'items is required.', { field: 'items' });
}

// POST /api/visits/:visitId/dispensations {items | itemsJson}
async function dispense(ctx) {
  requireRight(ctx, 'pharmacy', 'POST');
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const visit = store.get('visits', '', String(ctx.params.visitId));
  if (!visit) throw notFound();
  const lines = parseLines(body);
  const site = siteOf(visit) ?? ctx.session.claims.siteId;
  const draws = [];
  for (const line of lines) {
    const qty = number(line?.qty);
    const name = line?.name ?? line?.itemName ?? 'this item';
    if (qty === null || !Number.isInteger(qty) || qty <= 0) {
      throw new HttpError(400, 'VALIDATION', `Enter a whole quantity above zero for ${name}.`, { field: 'qty' });
    }
    if (line.itemId === undefined || line.itemId === null) continue;
    const batches = store.listAll('inventory')
      .filter((b) => String(b.itemId) === String(line.itemId) && (siteOf(b) === null || siteOf(b) === site)
        && (number(b.qtyOnHand) ?? 0) > 0)
      .sort((a, b) => String(a.expiryDate ?? '9999').localeCompare(String(b.expiryDate ?? '9999')));
    const onHand = batches.reduce((s, b) => s + (number(b.qtyOnHand) ?? 0), 0);
    if (onHand < qty) throw new HttpError(409, 'INSUFFICIENT_STOCK', `Not enough stock of ${name}: ${onHand} on hand, ${qty} asked.`);
    let left = qty;
    for (const b of batches) {
      if (left === 0) break;
      const take = Math.min(left, number(b.qtyOnHand));
      draws.push([b, take]);
      left -= take;
    }
  }
  // Checked every line first, so a short line leaves the stock untouched.
  for (const [b, take] of draws) {
    const fresh = store.get('inventory', '', b.id);
    save(store, 'inventory', '', { ...fresh, qtyOnHand: number(fresh.qtyOnHand) - take });
  }
  const at = now();
  for (const item of store.listAll(RX)) {
    if (String(item.visitId) === String(visit.id) && status(item) === 'BILLED') {
      save(store, RX, '', { ...item, status: 'DISPENSED', dispensedAt: at, dispenserName: ctx.session.user.fullName });
    }
  }
  save(store, 'visits', '', { ...visit, isDispensed: true, dispensedAt: at });
  const record = insert(store, 'visits/dispensations', String(visit.id), {
    visitId: visit.id, siteId: site, items: lines, dispensedByUserId: ctx.session.user.id,
  });
  return { status: 201, body: record };
}

// GET /api/pharmacy/verify-queue?site_id=: the front desk's walk-in requests
// that hold drug lines and are not verified yet.
function verifyQueue(ctx) {
  requireRight(ctx, 'pharmacy');
  const { store } = ctx.app;
  const site = ctx.url.searchParams.get('site_id');
  const rows = store.listAll('self-requests').filter((r) => (!site || siteOf(r) === null || siteOf(r) === site)
    && r.verified !== true && Array.isArray(r.invoiceItems) && r.invoiceItems.some((l) => upper(l.itemType) === 'DRUG'));
  return { status: 200, body: { data: rows } };
}

// POST /api/pharmacy/verify/:requestId: the pharmacist has checked the
// request; it leaves the queue and goes to the cashier.
function verify(ctx) {
  requireRight(ctx, 'pharmacy', 'PATCH');
  const { store } = ctx.app;
  const request = store.get('self-requests', '', String(ctx.params.requestId));
  if (!request) throw notFound();
  if (request.verified === true) throw new HttpError(409, 'CONFLICT', 'This request has already gone to the cashier.');
  save(store, 'self-requests', '', { ...request, verified: true, verifiedAt: now(), verifiedByName: ctx.session.user.fullName });
  return { status: 200, body: { ok: true } };
}

// The walk-in request holding an invoice line with this id, if any.
function walkInRequestOf(store, lineId) {
  const id = String(lineId);
  return store.listAll('self-requests').find((r) => Array.isArray(r.invoiceItems)
    && r.invoiceItems.some((l) => String(l.id) === id)) ?? null;
}

// DELETE /api/invoice-items/:id on a walk-in request's line: trims it off a
// request that is neither verified nor paid (pharmacy rights). The route is
// billing's, which hands such lines here and voids every other line under a
// supervisor's token.
function removeInvoiceItem(ctx) {
  requireRight(ctx, 'pharmacy', 'PATCH');
  const { store } = ctx.app;
  const id = String(ctx.params.id);
  const request = walkInRequestOf(store, id);
  if (!request) throw notFound();
  if (request.verified === true || upper(request.invoiceStatus) === 'PAID') {
    throw new HttpError(409, 'CONFLICT', 'This request has gone to the cashier; its lines can no longer change.');
  }
  const keep = (lines) => (Array.isArray(lines) ? lines.filter((l) => String(l.id) !== id) : lines);
  save(store, 'self-requests', '', { ...request, invoiceItems: keep(request.invoiceItems), drugItems: keep(request.drugItems) });
  return { status: 200, body: { ok: true } };
}

module.exports = {
  waitingVisits,
  walkInRequestOf,
  removeInvoiceItem,
  routes: [
    { method: 'GET', path: '/api/pharmacy/dispense-queue', handler: queue, needs: { feature: 'pharmacy' } },
    { method: 'POST', path: '/api/pharmacy/dispense-queue/:visitId/toggle-urgent', handler: toggleUrgent, needs: { feature: ['pharmacy', 'inpatient'], right: 'edit' } },
    { method: 'POST', path: '/api/visits/:visitId/dispensations', handler: dispense, needs: { feature: 'pharmacy' } },
    { method: 'GET', path: '/api/pharmacy/verify-queue', handler: verifyQueue, needs: { feature: 'pharmacy' } },
    { method: 'POST', path: '/api/pharmacy/verify/:requestId', handler: verify, needs: { feature: 'pharmacy', right: 'edit' } },
  ],
};
