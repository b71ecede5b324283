'use strict';
// The services patients asked of the hospital through the network (transport, care at home,
// services priced on request), as the hospital answers them: the list with every quotation sent,
// latest first; a quotation (the first or a revision, which replaces the open one; none is ever
// deleted); a confirmation at the fixed price or once the patient accepted a quotation; and a
// decline with the reason the patient sees. A request belongs to the site that is to serve it.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { now, newId, SITE } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { inScope, scopeIds } = require('../../site-access.cjs');
const { orgOf, words } = require('./common.cjs');

const REQUESTS = 'service-requests';
const STATUSES = ['PENDING_HOSPITAL_REVIEW', 'QUOTATION_SENT', 'ACCEPTED_BY_PATIENT', 'DECLINED_BY_PATIENT', 'CONFIRMED', 'EXPIRED', 'CANCELLED'];
const QUOTABLE = ['PENDING_HOSPITAL_REVIEW', 'QUOTATION_SENT', 'DECLINED_BY_PATIENT', 'EXPIRED'];
const QUOTATION_STATUSES = ['SENT', 'SUPERSEDED', 'ACCEPTED', 'DECLINED', 'EXPIRED', 'WITHDRAWN'];
const PRICING_TYPES = ['FIXED', 'PER_DAY', 'PER_VISIT', 'PER_KM', 'ON_REQUEST'];

// Hundredths as the JSON number of the currency's units (150050 → 1500.5).
const units = (c) => Number(c) / 100;

// Whether the hospital may confirm the request as it stands: the patient accepted a quotation, or
// a new request for a service at a fixed price.
const confirmable = (r) => r.status === 'ACCEPTED_BY_PATIENT' || (r.status === 'PENDING_HOSPITAL_REVIEW' && r.pricingType === 'FIXED' && !!r.price);

// The request as the bookings page reads it: quotations latest first.
function shown(r) {
  const { organizationId, history, ...rest } = r;
  return { ...rest, quotations: [...(r.quotations ?? [])].sort((a, b) => b.revision - a.revision) };
}

// GET /api/service-requests: the organisation's requests at the user's sites, newest first.
function list(ctx) {
  const org = orgOf(ctx);
  const sites = scopeIds(ctx.sites);
  const where = ['collection = ?', "parent_id = ''", "data ->> '$.organizationId' = ?"];
  const args = [REQUESTS, org];
  if (sites) { where.push(`${SITE} IN (${['', ...sites].map(() => '?').join(', ')})`); args.push('', ...sites); }
  const rows = ctx.app.store.db.prepare(`SELECT data FROM records WHERE ${where.join(' AND ')} ORDER BY seq DESC`).all(...args)
    .map((row) => JSON.parse(row.data));
  return { status: 200, body: { requests: rows.map(shown) } };
}

function requestOf(ctx) {
  const r = ctx.app.store.get(REQUESTS, '', String(ctx.params.id));
  if (!r || String(r.organizationId) !== orgOf(ctx) || !inScope(ctx.sites, r.siteId)) throw notFound();
  return r;
}

function wrongStatus(r, what) {
  return new HttpError(409, 'WRONG_STATUS', `A request that is ${words(r.status).toLowerCase()} cannot be ${what}.`);
}

// Runs `change` on the request in one transaction, stores it with `type` in its history and
// answers it as the page reads it.
function step(ctx, type, change) {
  const { store } = ctx.app;
  return store.transaction(() => {
    const r = requestOf(ctx);
    const at = now();
    const next = { ...r, ...change(r, at), updatedAt: at };
    next.history = [...(r.history ?? []), { at, type, to: next.status, byName: ctx.session.user.fullName ?? null, byRole: ctx.session.user.role ?? null }];
    store.update(REQUESTS, '', next);
    return { status: 200, body: shown(next) };
  });
}

// An instant with its zone, in the future.
function expiry(body) {
  const t = fields.text(body, 'expiresAt', 'The expiry', { required: true, max: 40 });
  if (!/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d{1,3})?)?(Z|[+-]\d{2}:\d{2})$/.test(t) || Number.isNaN(Date.parse(t))) {
    throw new HttpError(400, 'BAD_FIELD', 'The expiry must be a date and time with its zone, such as 2025-03-12T06:00:00.000Z.', { field: 'expiresAt' });
  }
  if (Date.parse(t) <= Date.now()) throw new HttpError(400, 'BAD_FIELD', 'The expiry must be in the future.', { field: 'expiresAt' });
  return new Date(Date.parse(t)).toISOString();
}

// POST /api/service-requests/:id/quotation {baseAmount, additionalCharges, notes, expiresAt}: a new
// revision, its total the exact sum of the price and the charges, in the request's currency; the
// open quotation before it is superseded.
async function quote(ctx) {
  const body = await readJsonObject(ctx.req);
  const base = fields.amountCents(body, 'baseAmount', 'The quoted price', { required: true });
  const charges = (Array.isArray(body.additionalCharges) ? body.additionalCharges : []).map((c, i) => {
    const where = `additionalCharges[${i}]`;
    const label = fields.text(c, 'label', `Charge ${i + 1}'s label`, { max: 200 }) ?? '';
    let cents;
    try {
      cents = fields.amountCents(c, 'amount', `Charge ${i + 1}'s amount`, { required: false, min: 0, minExclusive: false, fallback: 0 });
    } catch (err) {
      if (err instanceof HttpError) err.extra.field = `${where}.amount`;
      throw err;
    }
    return { label, cents };
  });
  const notes = fields.text(body, 'notes', 'The notes', { multiline: true, max: 1000 }) ?? '';
  const expiresAt = expiry(body);
  return step(ctx, 'QUOTATION_SENT', (r, at) => {
    if (!QUOTABLE.includes(r.status)) throw wrongStatus(r, 'quoted for');
    const quotations = (r.quotations ?? []).map((q) => (q.status === 'SENT' ? { ...q, status: 'SUPERSEDED' } : q));
    const total = charges.reduce((sum, c) => sum + c.cents, base);
    const revision = quotations.reduce((n, q) => Math.max(n, q.revision ?? 0), 0) + 1;
    quotations.push({
      id: newId(), revision, status: 'SENT', currency: r.currency ?? 'UGX', baseAmount: units(base),
      additionalCharges: charges.map((c) => ({ label: c.label, amount: units(c.cents) })), totalAmount: units(total), notes, expiresAt, createdAt: at,
      byName: ctx.session.user.fullName ?? null,
    });
    return { status: 'QUOTATION_SENT', quotations };
  });
}

// POST /api/service-requests/:id/confirm {}
async function confirm(ctx) {
  await readJsonObject(ctx.req);
  return step(ctx, 'CONFIRMED', (r, at) => {
    if (!confirmable(r)) {
      throw r.status === 'PENDING_HOSPITAL_REVIEW'
        ? new HttpError(409, 'QUOTATION_NEEDED', 'This service has no fixed price: send a quotation first.')
        : wrongStatus(r, 'confirmed');
    }
    return { status: 'CONFIRMED', confirmedAt: at };
  });
}

// POST /api/service-requests/:id/decline {reason}: a reason of at least 3 characters, which the
// patient sees; the request is cancelled by the hospital and an open quotation withdrawn.
async function decline(ctx) {
  const body = await readJsonObject(ctx.req);
  const reason = fields.text(body, 'reason', 'The reason', { required: true, multiline: true, max: 500 });
  if (reason.length < 3) throw new HttpError(400, 'BAD_FIELD', 'Give the patient a reason of at least 3 characters.', { field: 'reason' });
  return step(ctx, 'DECLINED', (r, at) => {
    if (['CONFIRMED', 'CANCELLED'].includes(r.status)) throw wrongStatus(r, 'declined');
    return {
      status: 'CANCELLED', cancelledBy: 'HOSPITAL', cancelledAt: at, declineReason: reason,
      quotations: (r.quotations ?? []).map((q) => (q.status === 'SENT' ? { ...q, status: 'WITHDRAWN' } : q)),
    };
  });
}

module.exports = { REQUESTS, STATUSES, QUOTATION_STATUSES, PRICING_TYPES, confirmable, list, quote, confirm, decline };
