'use strict';
// The dispense queue of the user's site: visits whose prescriptions are billed
// and wait to be handed over, the inpatient urgent flag, and the dispensation
// that draws the stock (earliest expiry first) and marks the visit dispensed.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { requireRight, holds } = require('../../rights.cjs');
const fields = require('../../fields.cjs');
const { insert, save, now, siteOf, upper, number, patientOf } = require('./records.cjs');
const { COLLECTION: RX, status } = require('./prescription-items.cjs');
const { invoiceSummary, invoiceStatus, removeLinesFor, lineFor } = require('../billing/api.cjs');
const { visitById, markDispensed, toggleIpdUrgent } = require('../visits/api.cjs');
const frontdesk = require('../frontdesk/api.cjs');

const dayOf = (iso) => (typeof iso === 'string' ? iso.slice(0, 10) : '');

// Billed lines of a visit as the queue shows them.
function billedLines(items) {
  return items.map((p) => ({
    id: p.id, drugName: p.drugName ?? null, dosage: p.dosage ?? null, frequency: p.frequency ?? null,
    duration: p.duration ?? null, quantity: p.quantity ?? 1, unitPrice: p.effectiveSitePrice ?? p.unitPrice ?? null,
    inventoryItemId: p.itemId ?? null, notes: p.notes ?? null,
  }));
}

// The medicine lines of a walk-in sale as the queue shows them.
function walkInLines(lines) {
  return lines.map((l) => ({
    id: l.id, description: l.description ?? null, quantity: l.quantity ?? 1, unitPrice: l.unitPrice ?? null,
    inventoryItemId: l.inventoryItemId ?? null, notes: l.notes ?? null,
  }));
}

function entryOf(store, visit, invoice, fieldsOfLines) {
  return {
    id: visit.id, visitCode: visit.visitCode ?? null, status: visit.status ?? null, createdAt: visit.createdAt,
    patient: patientOf(store, visit.patientId),
    invoice: invoice ? { invoiceNumber: invoice.invoiceNumber ?? null, totalAmount: invoice.totalAmount ?? 0 } : null,
    ...(invoice?.paid ? {} : { source: 'prescription' }),
    isIPD: visit.isIPD === true,
    ipdPharmacyUrgent: visit.ipdPharmacyUrgent === true,
    ipdAdmissionDate: visit.ipdAdmissionDate ?? null, ipdWard: visit.ipdWard ?? null, ipdBed: visit.ipdBed ?? null,
    prescriptionText: visit.prescriptionText ?? null,
    ...fieldsOfLines,
  };
}

const atSite = (visit, site) => visit && (siteOf(visit) === null || siteOf(visit) === site);

// The prescription items whose status reads BILLED, in the order they came, found through the
// status index: the texts written there as statuses are read first, one step each (no other value
// reads BILLED), and only the items of those that read BILLED are read. (The queue and the home
// screen's count ask on every refresh.)
function billedItems(store) {
  const { db } = store;
  const written = db.prepare(`WITH RECURSIVE s(v) AS (
      SELECT min(data ->> '$.status') FROM records WHERE collection = ? AND data ->> '$.status' >= ''
      UNION ALL SELECT (SELECT min(data ->> '$.status') FROM records WHERE collection = ? AND data ->> '$.status' > s.v)
        FROM s WHERE s.v IS NOT NULL)
    SELECT v FROM s WHERE v IS NOT NULL`).pluck().all(RX, RX).filter((v) => status({ status: v }) === 'BILLED');
  if (!written.length) return [];
  return db.prepare(`SELECT data FROM records WHERE collection = ? AND data ->> '$.status' IN (${written.map(() => '?').join(', ')})
    ORDER BY +seq`).pluck().all(RX, ...written).map((data) => JSON.parse(data));
}

// The visits of a site whose prescriptions are billed and wait to be handed over, with those
// lines, in the order the visits came. A visit handed over in full leaves the queue.
function waitingVisits(store, site) {
  const byVisit = new Map();
  for (const item of billedItems(store)) {
    if (!item.visitId || status(item) !== 'BILLED') continue;
    const list = byVisit.get(String(item.visitId)) ?? [];
    list.push(item);
    byVisit.set(String(item.visitId), list);
  }
  const waiting = [];
  for (const [visitId, billed] of byVisit) {
    const visit = visitById(store, visitId);
    if (!atSite(visit, site)) continue;
    waiting.push({ visit, billed });
  }
  return waiting;
}

// GET /api/pharmacy/dispense-queue: the site's visits with prescriptions billed and not yet
// handed over, and its walk-in sales of medicines once the cashier has been paid; a walk-in sale
// handed over today stays listed, marked dispensed.
function queue(ctx) {
  requireRight(ctx, 'pharmacy');
  const { store } = ctx.app;
  const site = ctx.session.claims.siteId;
  const entries = [];
  for (const { visit, billed } of waitingVisits(store, site)) {
    entries.push(entryOf(store, visit, invoiceSummary(store, String(visit.id)), {
      isDispensed: false,
      billedPrescriptions: billedLines(billed),
    }));
  }
  // A visit with prescription lines of its own is the prescription's entry, never a walk-in's.
  const prescribed = new Set();
  for (const item of store.listAll(RX))
    if (item.visitId && ['BILLED', 'DISPENSED'].includes(status(item))) prescribed.add(String(item.visitId));
  const today = dayOf(now());
  for (const request of frontdesk.walkInRequests(store, site)) {
    // A line the cashier voided since is no longer sold.
    const lines = frontdesk.walkInDrugLines(request).filter((l) => !l.sourceRef || lineFor(store, l.sourceRef));
    if (!lines.length || !request.visitId || prescribed.has(String(request.visitId))) continue;
    const invoice = invoiceSummary(store, request.visitId);
    if (!invoice?.paid) continue;
    const visit = visitById(store, request.visitId);
    if (!atSite(visit, site)) continue;
    if (request.dispensed === true && dayOf(request.dispensedAt) !== today) continue;
    const entry = entryOf(store, visit, invoice, { isDispensed: request.dispensed === true, drugItems: walkInLines(lines) });
    if (!entry.patient && request.patientName) entry.patient = { firstName: request.patientName, lastName: '' };
    entries.push(entry);
  }
  // Urgent inpatients first, otherwise as the visits came.
  entries.sort((a, b) => Number(b.isIPD && b.ipdPharmacyUrgent) - Number(a.isIPD && a.ipdPharmacyUrgent));
  return { status: 200, body: { data: entries } };
}

// POST /api/pharmacy/dispense-queue/:visitId/toggle-urgent
function toggleUrgent(ctx) {
  if (!holds(ctx, ['pharmacy', 'inpatient'], 'canEdit')) requireRight(ctx, 'pharmacy', 'PATCH');
  const saved = toggleIpdUrgent(ctx.app.store, ctx.params.visitId);
  if (!saved) throw notFound();
  return { status: 200, body: { ipdPharmacyUrgent: saved.ipdPharmacyUrgent } };
}

// The hand-over's lines: `items` (the dispense queue) or `itemsJson` (the stock
// tab), each a list, or a list written as JSON text. Each line is an object
// with a whole quantity above 0; a stock item id when it draws stock.
function parseLines(body) {
  let lines = body.items ?? body.itemsJson;
  const field = body.items !== undefined ? 'items' : 'itemsJson';
  if (typeof lines === 'string') {
    try {
      lines = JSON.parse(lines);
    } catch {
      throw new HttpError(400, 'BAD_FIELD', 'The lines to hand over are not a list.', { field });
    }
  }
  if (lines === undefined || lines === null) throw new HttpError(400, 'MISSING_FIELD', 'The lines to hand over are missing.', { field: 'items' });
  if (!Array.isArray(lines)) throw new HttpError(400, 'BAD_FIELD', 'The lines to hand over are not a list.', { field });
  if (!lines.length) throw new HttpError(400, 'NO_LINES', 'Add at least one medicine to hand over.', { field });
  if (lines.length > 200) throw new HttpError(400, 'BAD_FIELD', 'A hand-over takes at most 200 lines.', { field });
  return lines.map((line) => {
    if (line === null || typeof line !== 'object' || Array.isArray(line)) {
      throw new HttpError(400, 'BAD_FIELD', 'Every line to hand over must be an object.', { field });
    }
    const name = fields.text(line, 'name', 'The name', { max: 200 }) || fields.text(line, 'itemName', 'The name', { max: 200 }) || 'this item';
    const qty = number(line.qty);
    if (qty === null || !Number.isInteger(qty) || qty <= 0 || qty > 1_000_000) {
      throw new HttpError(400, 'VALIDATION', `Enter a whole quantity above zero for ${name}.`, { field: 'qty' });
    }
    const itemId = line.itemId === '' ? null : fields.id(line, 'itemId', 'The stock item', { required: false });
    // What the hand-over keeps of the line: its names, item, quantity, the price shown and the notes.
    const kept = {
      name: fields.text(line, 'name', 'The name', { max: 200 }), itemName: fields.text(line, 'itemName', 'The name', { max: 200 }),
      itemId, qty, unitPrice: typeof line.unitPrice === 'number' || /^\s*\d{1,15}(\.\d{1,6})?\s*$/.test(line.unitPrice ?? '') ? line.unitPrice : null,
      notes: fields.text(line, 'notes', 'The notes', { multiline: true, max: 2000 }),
    };
    return { line: kept, name, qty, itemId };
  });
}

// POST /api/visits/:visitId/dispensations {items | itemsJson}: once the visit's
// invoice is paid, draws every line's quantity from the site's batches,
// earliest expiry first, and marks the visit's billed medicines handed over.
// Refused whole when a line is short of stock, when nothing on the visit is
// left to hand over, or when a line's medicine was already handed over, so
// the same hand-over sent twice draws the stock once.
async function dispense(ctx) {
  requireRight(ctx, 'pharmacy', 'POST');
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const lines = parseLines(body);
  return store.transaction(() => {
    const visit = visitById(store, ctx.params.visitId);
    if (!visit) throw notFound();
    const invoice = invoiceSummary(store, visit.id);
    if (invoice && !invoice.paid) {
      const which = invoice.invoiceNumber ? `Invoice ${invoice.invoiceNumber}` : 'The invoice';
      throw new HttpError(409, 'NOT_PAID', `${which} is not paid yet; the cashier collects the payment before the hand-over.`);
    }
    const prescribed = store.listAll(RX).filter((p) => String(p.visitId) === String(visit.id));
    const billed = prescribed.filter((p) => status(p) === 'BILLED');
    const walkIn = frontdesk.walkInRequestOfVisit(store, visit.id);
    const walkInOpen = walkIn && walkIn.dispensed !== true && frontdesk.walkInDrugLines(walkIn).length > 0;
    if (visit.isDispensed === true && !billed.length && !walkInOpen) {
      throw new HttpError(409, 'ALREADY_DISPENSED', 'The medicines of this visit have already been handed over.');
    }
    for (const { name, itemId } of lines) {
      if (itemId === null) continue;
      const same = prescribed.filter((p) => String(p.itemId) === itemId);
      if (same.some((p) => status(p) === 'DISPENSED') && !same.some((p) => status(p) === 'BILLED') && !walkInOpen) {
        throw new HttpError(409, 'ALREADY_DISPENSED', `${name} has already been handed over on this visit.`, { field: 'items' });
      }
    }
    const site = siteOf(visit) ?? ctx.session.claims.siteId;
    const draws = [];
    for (const { name, qty, itemId } of lines) {
      if (itemId === null) continue;
      const batches = store.listAll('inventory')
        .filter((b) => String(b.itemId) === itemId && (siteOf(b) === null || siteOf(b) === site) && (number(b.qtyOnHand) ?? 0) > 0)
        .sort((a, b) => String(a.expiryDate || '9999').localeCompare(String(b.expiryDate || '9999')));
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
    for (const item of billed) {
      save(store, RX, '', { ...item, status: 'DISPENSED', dispensedAt: at, dispenserName: ctx.session.user.fullName });
    }
    if (walkInOpen) frontdesk.markWalkInDispensed(store, walkIn, at);
    markDispensed(store, visit.id, at);
    const record = insert(store, 'visits/dispensations', String(visit.id), {
      visitId: visit.id, siteId: site, items: lines.map(({ line }) => line), dispensedByUserId: ctx.session.user.id,
    });
    return { status: 201, body: record };
  });
}

// GET /api/pharmacy/verify-queue?site_id=: the front desk's walk-in requests
// that hold drug lines and are not verified yet.
function verifyQueue(ctx) {
  requireRight(ctx, 'pharmacy');
  const { store } = ctx.app;
  const site = ctx.url.searchParams.get('site_id');
  const rows = frontdesk.walkInRequests(store, site)
    .filter((r) => r.verified !== true && frontdesk.walkInDrugLines(r).length > 0);
  return { status: 200, body: { data: rows } };
}

// POST /api/pharmacy/verify/:requestId: the pharmacist has checked the
// request; it leaves the queue and goes to the cashier.
function verify(ctx) {
  requireRight(ctx, 'pharmacy', 'PATCH');
  const { store } = ctx.app;
  const request = frontdesk.walkInRequests(store).find((r) => r.id === String(ctx.params.requestId));
  if (!request) throw notFound();
  if (request.verified === true) throw new HttpError(409, 'CONFLICT', 'This request has already gone to the cashier.');
  frontdesk.markWalkInVerified(store, request, ctx.session.user.fullName);
  return { status: 200, body: { ok: true } };
}

// The walk-in request holding an invoice line with this id, if any.
function walkInRequestOf(store, lineId) {
  return frontdesk.walkInRequestOfLine(store, lineId);
}

// Whether the line belongs to a walk-in request the pharmacist has not checked
// and nobody has paid: such a line is the pharmacy's to trim.
function isUncheckedWalkInLine(store, lineId) {
  const request = walkInRequestOf(store, lineId);
  if (!request || request.verified === true) return false;
  return invoiceStatus(store, request.invoiceId)?.status !== 'PAID' && upper(request.invoiceStatus) !== 'PAID';
}

// DELETE /api/invoice-items/:id on a walk-in request's line: trims it off a
// request that is neither verified nor paid (pharmacy rights), and its line
// off the invoice. The route is billing's, which hands such lines here and
// voids every other line under a supervisor's token.
function removeInvoiceItem(ctx) {
  requireRight(ctx, 'pharmacy', 'PATCH');
  const { store } = ctx.app;
  const id = String(ctx.params.id);
  return store.transaction(() => {
    const request = walkInRequestOf(store, id);
    if (!request) throw notFound();
    const paid = invoiceStatus(store, request.invoiceId)?.status === 'PAID' || upper(request.invoiceStatus) === 'PAID';
    if (request.verified === true || paid) {
      throw new HttpError(409, 'CONFLICT', 'This request has gone to the cashier; its lines can no longer change.');
    }
    const line = request.invoiceItems.find((l) => String(l?.id) === id);
    const source = line?.sourceRef ?? `walk-in-line:${id}`;
    if (!source.startsWith('walk-in-line:')) {
      throw new HttpError(409, 'CONFLICT', 'This line pays for a laboratory or imaging request; cancel that request instead.');
    }
    removeLinesFor(store, source);
    frontdesk.removeWalkInLine(store, request, id);
    return { status: 200, body: { ok: true } };
  });
}

module.exports = {
  waitingVisits,
  walkInRequestOf,
  isUncheckedWalkInLine,
  removeInvoiceItem,
  routes: [
    { method: 'GET', path: '/api/pharmacy/dispense-queue', handler: queue, needs: { feature: 'pharmacy' } },
    { method: 'POST', path: '/api/pharmacy/dispense-queue/:visitId/toggle-urgent', fields: {}, handler: toggleUrgent, needs: { feature: ['pharmacy', 'inpatient'], right: 'edit' } },
    { method: 'POST', path: '/api/visits/:visitId/dispensations', fields: { items: 'list', itemsJson: 'list' }, handler: dispense, needs: { feature: 'pharmacy' } },
    { method: 'GET', path: '/api/pharmacy/verify-queue', handler: verifyQueue, needs: { feature: 'pharmacy' } },
    { method: 'POST', path: '/api/pharmacy/verify/:requestId', fields: {}, handler: verify, needs: { feature: 'pharmacy', right: 'edit' } },
  ],
};
