'use strict';
// Referrals and cross-site bookings. An internal referral is created SENT at
// its own site; a cross-site booking is stored as a SENT referral of its
// origin site to the destination. Status moves follow the desk's flow;
// outcomes and booking payments are kept beside the referral. A booking paid at the origin of a
// cross-site booking is money the origin holds for the destination: the finance office raises
// the settlement between them.

const { HttpError, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const finance = require('../finance/api.cjs');
const { requireSite } = require('../../site-access.cjs');

const COLLECTION = 'referrals';
const NEXT = { SENT: 'RECEIVED', RECEIVED: 'SCHEDULED', SCHEDULED: 'ARRIVED' };
const FINAL = new Set(['CLOSED', 'CANCELLED']);
const PAYERS = new Set(['CASHIER', 'ACCOUNTANT', 'SITE_ADMIN', 'ORG_ADMIN', 'INSTITUTIONAL_OWNER',
  'PLATFORM_SUPER_ADMIN', 'PLATFORM_SUPPORT_ADMIN']);
const METHODS = new Set(['CASH', 'MOMO_MANUAL', 'CARD_MANUAL']);

function shaped(store, referral) {
  const patient = store.get('patients', '', String(referral.patientId ?? ''));
  const name = patient ? `${patient.firstName ?? ''} ${patient.lastName ?? ''}`.trim() : '';
  return { ...referral, patientName: name || null };
}

function list(ctx) {
  const siteId = ctx.url.searchParams.get('site_id') ?? '';
  const { store } = ctx.app;
  const rows = store.query(COLLECTION, '', { filters: [{ names: ['createdAtSiteId'], values: [siteId] }] })
    .map((r) => shaped(store, r))
    .reverse();
  return { status: 200, body: rows };
}

function patientOf(store, body) {
  if (body.patientId == null || !store.get('patients', '', String(body.patientId))) {
    throw new HttpError(400, 'BAD_BODY', 'Choose a registered patient.', { field: 'patientId' });
  }
  return String(body.patientId);
}

function siteOf(store, id, field) {
  if (!id || !store.get('sites', '', String(id))) throw new HttpError(400, 'BAD_BODY', 'Choose a site.', { field });
  return String(id);
}

function insert(store, record) {
  const at = now();
  const full = { id: newId(), ...record, createdAt: at, updatedAt: at };
  store.insert(COLLECTION, '', full);
  return { status: 201, body: shaped(store, full) };
}

async function create(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const site = siteOf(store, body.createdAtSiteId, 'createdAtSiteId');
  // A referral is filed at the sender's own site; it may go to any site of the organisation.
  requireSite(ctx.sites, site);
  return insert(store, {
    organizationId: body.organizationId ?? null,
    createdAtSiteId: site,
    referredToSiteId: siteOf(store, body.referredToSiteId, 'referredToSiteId'),
    patientId: patientOf(store, body),
    bookingType: typeof body.bookingType === 'string' ? body.bookingType : 'SPECIALIST',
    bookingNotes: typeof body.bookingNotes === 'string' && body.bookingNotes !== '' ? body.bookingNotes : null,
    departmentId: body.departmentId ?? null,
    status: 'SENT',
  });
}

async function crossSite(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const origin = siteOf(store, body.originSiteId, 'originSiteId');
  requireSite(ctx.sites, origin);
  const destination = siteOf(store, body.destinationSiteId, 'destinationSiteId');
  if (origin === destination) throw new HttpError(400, 'BAD_BODY', 'Choose another site to refer to.', { field: 'destinationSiteId' });
  return insert(store, {
    organizationId: body.organizationId ?? null,
    createdAtSiteId: origin,
    referredToSiteId: destination,
    patientId: patientOf(store, body),
    bookingType: 'CONSULTATION',
    bookingNotes: typeof body.bookingNotes === 'string' && body.bookingNotes !== '' ? body.bookingNotes : null,
    status: 'SENT',
  });
}

function found(store, id) {
  const record = store.get(COLLECTION, '', id);
  if (!record) throw new HttpError(404, 'NOT_FOUND', 'This referral does not exist.');
  return record;
}

async function setStatus(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const record = found(store, ctx.params.id);
  const to = body.status;
  const allowed = !FINAL.has(record.status) && (to === 'CLOSED' || to === 'CANCELLED' || NEXT[record.status] === to);
  if (!allowed) {
    throw new HttpError(409, 'BAD_STATUS',
      `A ${String(record.status).toLowerCase()} referral cannot be moved to ${String(to ?? 'nothing').toLowerCase()}.`);
  }
  const next = { ...record, status: to, updatedAt: now() };
  store.update(COLLECTION, '', next);
  return { status: 200, body: shaped(store, next) };
}

async function outcome(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const record = found(store, ctx.params.id);
  if (typeof body.outcome !== 'string' || body.outcome.trim() === '') {
    throw new HttpError(400, 'BAD_BODY', 'Describe the outcome.', { field: 'outcome' });
  }
  const entry = { id: newId(), outcome: body.outcome, recordedBy: ctx.session.user.id, recordedAt: now() };
  const next = { ...record, outcomes: [...(record.outcomes ?? []), entry], updatedAt: now() };
  store.update(COLLECTION, '', next);
  return { status: 201, body: entry };
}

async function payment(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  if (!PAYERS.has(ctx.session.user.role)) {
    throw new HttpError(403, 'FORBIDDEN', 'You do not have permission to do this.');
  }
  const record = found(store, ctx.params.id);
  if (FINAL.has(record.status)) throw new HttpError(409, 'BAD_STATUS', 'This referral is closed.');
  const text = String(body.amount ?? '').trim();
  const amount = /^\d+(\.\d{1,2})?$/.test(text) ? Number(text) : NaN;
  if (!(amount > 0)) throw new HttpError(400, 'BAD_BODY', 'Enter an amount above 0.', { field: 'amount' });
  if (!METHODS.has(body.method)) throw new HttpError(400, 'BAD_BODY', 'Choose a payment method.', { field: 'method' });
  const entry = {
    id: newId(), amount: text, method: body.method, reference: body.reference ?? null,
    collectedBy: ctx.session.user.id, collectedAt: now(),
  };
  const next = { ...record, bookingPayments: [...(record.bookingPayments ?? []), entry], updatedAt: now() };
  store.transaction(() => {
    store.update(COLLECTION, '', next);
    if (record.referredToSiteId && String(record.referredToSiteId) !== String(record.createdAtSiteId)) {
      const { patientName } = shaped(store, record);
      finance.raiseSettlement(store, {
        fromSiteId: record.createdAtSiteId, toSiteId: record.referredToSiteId, amount: text,
        reason: `Booking payment collected for ${patientName ?? 'a referred patient'}`,
        source: { kind: 'BOOKING_PAYMENT', referralId: record.id, paymentId: entry.id },
      });
    }
  });
  return { status: 201, body: entry };
}

module.exports = { list, create, crossSite, setStatus, outcome, payment };
