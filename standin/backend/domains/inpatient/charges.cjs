'use strict';
// An admission's own charges (consumables, procedures, extra charges…) recorded on the ward and
// pending until the ward's invoice takes them, each as one line named "inpatient-charge:<id>",
// and the stay's bill read from billing: the ward days and every invoice of the admission's visit.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { inScope } = require('../../site-access.cjs');
const billing = require('../billing/api.cjs');

const CHARGES = 'admissions/charges';
const TYPES = ['BED_DAY', 'PROCEDURE', 'MEDICATION', 'CONSUMABLE', 'INVESTIGATION', 'CONSULTATION', 'OTHER'];
const { stayDays, staySegments } = require('./stay.cjs');

const sourceOf = (charge) => `inpatient-charge:${charge.id}`;

function visibleAdmission(ctx, id) {
  const a = ctx.app.store.get('admissions', '', String(id));
  if (!a || !inScope(ctx.sites, a.siteId)) throw notFound();
  return a;
}

const pendingOf = (store, admissionId) => store.list(CHARGES, admissionId).filter((c) => c.status !== 'INVOICED');

// GET /api/inpatients/:id/charges: the charges no invoice has taken yet.
function listCharges(ctx) {
  const a = visibleAdmission(ctx, ctx.params.id);
  return { status: 200, body: { data: pendingOf(ctx.app.store, a.id) } };
}

// POST /api/inpatients/:id/charges {chargeType, description, qty, unitPrice}: a quantity is a
// number above 0, a price 0 or more (both kept as decimal texts, as typed).
async function addCharge(ctx) {
  const body = await readJsonObject(ctx.req);
  const chargeType = fields.oneOf(body, 'chargeType', 'The charge type', TYPES, { upper: true });
  const description = fields.text(body, 'description', 'The description', { required: true, max: 300 });
  const qtyCents = fields.amountCents(body, 'qty', 'The quantity', { min: 0, minExclusive: true, max: 1e7 });
  const priceCents = fields.amountCents(body, 'unitPrice', 'The unit price', { min: 0, minExclusive: false });
  const { store } = ctx.app;
  return store.transaction(() => {
    const a = visibleAdmission(ctx, ctx.params.id);
    // A discharged stay takes no new charges: what was pending is finalised from its chart.
    if (a.status === 'DISCHARGED') throw new HttpError(409, 'DISCHARGED', 'This patient has been discharged; no new charges can be added.');
    const at = now();
    const charge = store.insert(CHARGES, a.id, {
      id: newId(), admissionId: a.id, chargeType, description, qty: qtyCents / 100, unitPrice: String(billing.shillings(priceCents)),
      status: 'PENDING', invoiceId: null, createdByUserId: ctx.session.user.id ?? null, createdAt: at, updatedAt: at,
    });
    return { status: 201, body: charge };
  });
}

// DELETE /api/inpatients/charges/:id: a pending charge goes; an invoiced one takes its line off
// the invoice, which is refused once the line is paid.
function removeCharge(ctx) {
  const { store } = ctx.app;
  return store.transaction(() => {
    const charge = store.listAll(CHARGES).find((c) => c.id === ctx.params.id);
    if (!charge) throw notFound();
    visibleAdmission(ctx, charge.admissionId);
    if (charge.status === 'INVOICED') billing.removeLinesFor(store, sourceOf(charge));
    store.remove(CHARGES, charge.admissionId, charge.id);
    return { status: 200, body: { id: charge.id, removed: true } };
  });
}

// Puts the admission's pending charges on the visit's invoice, each once; answers how many went.
// Inside the caller's transaction.
function invoicePendingCharges(store, a) {
  const pending = pendingOf(store, a.id);
  for (const charge of pending) {
    const line = billing.addLine(store, a.visitId, {
      description: charge.description, quantity: charge.qty, unitPrice: charge.unitPrice, revenueSiteId: a.siteId ?? null,
      sourceRef: sourceOf(charge), itemType: charge.chargeType,
    });
    store.update(CHARGES, a.id, { ...charge, status: 'INVOICED', invoiceId: line.invoiceId, updatedAt: now() });
  }
  return pending.length;
}

// GET /api/inpatients/:id/bill: the ward days at the daily rate, and every invoice of the stay's
// visit with its lines and payments, with the stay's totals (exact hundredths summed).
function bill(ctx) {
  const { store } = ctx.app;
  const a = visibleAdmission(ctx, ctx.params.id);
  const rateCents = billing.cents(a.dailyRate ?? 0) ?? 0n;
  const days = stayDays(a);
  // Each part of the stay at its own ward's rate.
  const wardCents = staySegments(a).reduce((sum, p) => sum + p.rateCents * p.days, 0);
  const invoices = a.visitId ? billing.billOfVisit(store, a.visitId) : [];
  const sum = (key) => billing.shillings(invoices.reduce((s, i) => s + i.cents[key], 0));
  return {
    status: 200,
    body: {
      wardCharges: { dailyRate: billing.shillings(Number(rateCents)), daysAdmitted: days, total: billing.shillings(wardCents) },
      invoices: invoices.map(({ cents, ...shown }) => shown),
      invoicedTotal: sum('total'), totalPaid: sum('paid'), totalBalance: sum('due'),
    },
  };
}

const VIEW = { feature: 'inpatient', right: 'view' };
const EDIT = { feature: 'inpatient', right: 'edit' };

module.exports = {
  invoicePendingCharges,
  pendingCount: (store, admissionId) => pendingOf(store, admissionId).length,
  stayDays,
  routes: [
    { method: 'GET', path: '/api/inpatients/:id/charges', handler: listCharges, needs: VIEW },
    { method: 'POST', path: '/api/inpatients/:id/charges', fields: { chargeType: 'text', description: 'note', qty: { kind: 'amount', max: 10000000 }, unitPrice: 'amount' }, handler: addCharge, needs: EDIT },
    { method: 'DELETE', path: '/api/inpatients/charges/:id', fields: {}, handler: removeCharge, needs: EDIT },
    { method: 'GET', path: '/api/inpatients/:id/bill', handler: bill, needs: VIEW },
  ],
};
