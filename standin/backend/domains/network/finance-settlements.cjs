'use strict';
// Settlements with partner providers: what the organisation owes one provider in one currency for
// one period, gathered from the provider's accrued payables into lines, adjusted while a draft,
// approved, then paid in one or more payments until nothing is outstanding. Under separation of
// duties the preparer may not approve and the approver may not record the payment. A record in a
// settlement is held there (IN_SETTLEMENT) until it is paid (SETTLED) or the draft is cancelled.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { scopeIds } = require('../../site-access.cjs');
const { orgOf, PARTNERS } = require('./common.cjs');
const {
  RECORDS, SETTLEMENTS, cents, amount, sum, moneyIn, checkVersion, changeOne, auditEntry, financePolicy, providerName, pageOf, codeOf,
} = require('./finance-common.cjs');
const { derive } = require('./finance.cjs');

const STATUSES = ['DRAFT', 'APPROVED', 'PARTIALLY_PAID', 'PAID', 'CANCELLED'];
// Statuses that hold their records.
const HOLDING = new Set(['DRAFT', 'APPROVED', 'PARTIALLY_PAID']);
const OPEN_DISPUTE = ['OPEN', 'UNDER_REVIEW'];
const c0 = (v) => cents(v) ?? 0;

// The settlement's figures from its lines, adjustments and payments.
function figures(s) {
  const gross = sum((s.lines ?? []).map((l) => c0(l.partnerAmount)));
  const adjustments = sum((s.adjustments ?? []).map((a) => c0(a.amount)));
  const paid = sum((s.payments ?? []).map((p) => c0(p.amount)));
  return { ...s, grossPayable: amount(gross), adjustmentsTotal: amount(adjustments), netPayable: amount(gross + adjustments), paidAmount: amount(paid),
    outstanding: amount(gross + adjustments - paid) };
}

const row = (s, openDisputes = 0) => {
  const { lines, adjustments, payments, history, organizationId, preparedById, approvedById, ...rest } = s;
  return { ...rest, lineCount: (lines ?? []).length, openDisputes };
};

function ownSettlement(ctx, id, org) {
  const s = ctx.app.store.get(SETTLEMENTS, '', String(id));
  if (!s || String(s.organizationId) !== org) throw notFound();
  return s;
}

const FROM = 'FROM records INDEXED BY records_network_settlements';

// The open disputes of the organisation, counted by settlement.
function openDisputesBySettlement(store, org) {
  const out = new Map();
  for (const r of store.db.prepare(`SELECT data ->> '$.settlementId' AS id FROM records INDEXED BY records_network_disputes
    WHERE collection = 'network-disputes' AND data ->> '$.organizationId' = ? AND data ->> '$.status' IN ('OPEN', 'UNDER_REVIEW')`).all(org)) {
    if (r.id) out.set(r.id, (out.get(r.id) ?? 0) + 1);
  }
  return out;
}

// GET /api/network/finance/settlements?status=&limit= {rows}: newest first, at most `limit` (50, at most 100).
function listSettlements(ctx) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const params = ctx.url.searchParams;
  const status = codeOf(params, 'status', STATUSES);
  const { limit } = pageOf(params, { limit: 50, max: 100 });
  const disputes = openDisputesBySettlement(store, org);
  const rows = store.db.prepare(`SELECT data ${FROM} WHERE collection = 'network-settlements' AND data ->> '$.organizationId' = ?
    ${status ? "AND data ->> '$.status' = ?" : ''} ORDER BY seq DESC LIMIT ?`).all(org, ...(status ? [status] : []), limit)
    .map((r) => JSON.parse(r.data)).map((s) => row(s, disputes.get(s.id) ?? 0));
  return { status: 200, body: { rows } };
}

function detailOf(store, s) {
  const disputes = store.db.prepare(`SELECT data FROM records INDEXED BY records_network_disputes WHERE collection = 'network-disputes'
    AND data ->> '$.organizationId' = ? AND data ->> '$.settlementId' = ? ORDER BY seq`).all(s.organizationId, s.id).map((r) => JSON.parse(r.data));
  const open = disputes.filter((d) => OPEN_DISPUTE.includes(d.status)).length;
  return {
    settlement: row(s, open), lines: (s.lines ?? []).map(({ recordId, ...l }) => ({ recordId, ...l })), adjustments: s.adjustments ?? [],
    payments: s.payments ?? [], disputes: disputes.map((d) => ({ id: d.id, status: d.status, reason: d.reason ?? null, type: d.type ?? null })),
    history: [...(s.history ?? [])].reverse().map(({ actorId, ...e }) => e),
  };
}

// GET /api/network/finance/settlements/:id
function readSettlement(ctx) {
  const org = orgOf(ctx);
  return { status: 200, body: detailOf(ctx.app.store, ownSettlement(ctx, ctx.params.id, org)) };
}

const day = (body, field, label) => {
  const v = typeof body[field] === 'string' ? body[field].trim().slice(0, 10) : '';
  if (!v) throw new HttpError(400, 'MISSING_FIELD', `${label} is missing.`, { field });
  if (!/^\d{4}-\d{2}-\d{2}$/.test(v) || Number.isNaN(Date.parse(`${v}T00:00:00Z`))) throw new HttpError(400, 'BAD_FIELD', `${label} must be a date.`, { field });
  return v;
};

// The records a settlement's lines hold get their new payable status (and a new version).
function holdRecords(ctx, s, payableStatus, settlementId, at) {
  const { store } = ctx.app;
  for (const l of s.lines ?? []) {
    const r = store.get(RECORDS, '', String(l.recordId));
    if (!r) continue;
    store.update(RECORDS, '', derive({ ...r, payableStatus, settlementId, version: (Number(r.version) || 0) + 1,
      audit: [...(r.audit ?? []), auditEntry(ctx, `SETTLEMENT_${payableStatus}`, at, { settlementReference: s.reference })], updatedAt: at }));
  }
}

// POST /api/network/finance/settlements {providerId, currency, periodStart, periodEnd}: a draft of
// the provider's accrued payables in that currency whose service fell in the period, at the
// user's sites.
async function prepare(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const providerId = typeof body.providerId === 'string' ? body.providerId.trim() : '';
  if (!providerId) throw new HttpError(400, 'MISSING_FIELD', 'Choose the provider.', { field: 'providerId' });
  const provider = store.get(PARTNERS, '', providerId);
  if (!provider || String(provider.organizationId) !== org) throw new HttpError(400, 'BAD_FIELD', 'The provider is not one of your partners.', { field: 'providerId' });
  const currency = typeof body.currency === 'string' ? body.currency.trim().toUpperCase() : '';
  if (!/^[A-Z]{3}$/.test(currency)) throw new HttpError(400, 'BAD_FIELD', 'The currency must be a three-letter code such as UGX.', { field: 'currency' });
  const periodStart = day(body, 'periodStart', 'The period start');
  const periodEnd = day(body, 'periodEnd', 'The period end');
  if (periodEnd < periodStart) throw new HttpError(400, 'BAD_FIELD', 'The period ends before it starts.', { field: 'periodEnd' });
  const at = now();
  let s;
  store.transaction(() => {
    const sites = scopeIds(ctx.sites);
    const due = store.db.prepare(`SELECT data FROM records INDEXED BY records_network_finance_records WHERE collection = 'network-finance-records'
      AND data ->> '$.organizationId' = ? AND data ->> '$.providerId' = ? AND data ->> '$.currency' = ? AND data ->> '$.payableStatus' = 'ACCRUED'
      AND data ->> '$.status' = 'ACTIVE' AND substr(data ->> '$.serviceDate', 1, 10) BETWEEN ? AND ?
      ${sites ? `AND coalesce(data ->> '$.siteId', '') IN (${['', ...sites].map(() => '?').join(', ')})` : ''} ORDER BY seq`)
      .all(org, providerId, currency, periodStart, periodEnd, ...(sites ? ['', ...sites] : [])).map((r) => JSON.parse(r.data))
      .filter((r) => r.providerPayableAmount !== null && r.providerPayableAmount !== undefined);
    if (!due.length) {
      throw new HttpError(409, 'NOTHING_TO_SETTLE', `${providerName(provider) ?? 'This provider'} is owed nothing unsettled in ${currency} for ${periodStart} – ${periodEnd}.`);
    }
    const n = store.db.prepare(`SELECT COUNT(*) AS n ${FROM} WHERE collection = 'network-settlements' AND data ->> '$.organizationId' = ?`).get(org).n + 1;
    s = figures({
      id: newId(), organizationId: org, reference: `NST-${periodEnd.slice(0, 7).replace('-', '')}-${String(n).padStart(4, '0')}`, providerId,
      providerName: providerName(provider), periodStart, periodEnd, currency, status: 'DRAFT', version: 1,
      lines: due.map((r) => ({ recordId: r.id, serviceDate: r.serviceDate ?? null, serviceName: r.serviceName ?? null, referralReference: r.referralReference ?? null,
        partnerAmount: r.providerPayableAmount })),
      adjustments: [], payments: [], preparedById: ctx.session.user.id ?? null, preparedByName: ctx.session.user.fullName ?? null,
      approvedById: null, approvedByName: null, history: [auditEntry(ctx, 'PREPARED', at)], createdAt: at, updatedAt: at,
    });
    store.insert(SETTLEMENTS, '', s);
    holdRecords(ctx, s, 'IN_SETTLEMENT', s.id, at);
  });
  return { status: 201, body: row(s) };
}

const sameUser = (ctx, id) => id && String(ctx.session.user.id) === String(id);

// POST /api/network/finance/settlements/:id/<step>: one step on the live settlement, refused from a
// wrong status or on a stale copy; answers the detail.
function step(name, from, change) {
  return async (ctx) => {
    const next = await changeOne(ctx, SETTLEMENTS, {
      load: (c, org, body) => {
        const s = ownSettlement(c, c.params.id, org);
        checkVersion(body, s, { required: true });
        if (!from.includes(s.status)) {
          throw new HttpError(409, 'BAD_TRANSITION', `A settlement that is ${s.status.toLowerCase().replaceAll('_', ' ')} cannot be ${name}.`);
        }
        return s;
      },
      apply: (s, body, at, org) => figures({ ...s, ...change(ctx, s, body, at, financePolicy(ctx.app.store, org)), version: (Number(s.version) || 0) + 1,
        history: [...(s.history ?? []), auditEntry(ctx, name.toUpperCase().replaceAll(' ', '_'), at)], updatedAt: at }),
      after: (s, at) => {
        if (s.status === 'CANCELLED') holdRecords(ctx, s, 'ACCRUED', null, at);
        if (s.status === 'PAID') holdRecords(ctx, s, 'SETTLED', s.id, at);
      },
    });
    return { status: 200, body: detailOf(ctx.app.store, next) };
  };
}

const reasonOf = (body, label) => {
  const reason = typeof body.reason === 'string' ? body.reason.trim() : '';
  if (reason.length < 3) throw new HttpError(400, 'BAD_FIELD', `${label} needs at least 3 characters.`, { field: 'reason' });
  return reason;
};

const adjust = step('adjusted', ['DRAFT'], (ctx, s, body, at) => {
  const c = moneyIn(body, 'amount', 'The adjustment', s.currency, { signed: true });
  if (c === 0) throw new HttpError(400, 'BAD_FIELD', 'The adjustment cannot be 0.', { field: 'amount' });
  const reason = reasonOf(body, 'The reason for the adjustment');
  if (c0(figures(s).netPayable) + c < 0) throw new HttpError(400, 'BAD_FIELD', 'The adjustment would make the net payable negative.', { field: 'amount' });
  return { adjustments: [...(s.adjustments ?? []), { amount: amount(c), reason, createdAt: at, actorName: ctx.session.user.fullName ?? null }] };
});

const approve = step('approved', ['DRAFT'], (ctx, s, body, at, policy) => {
  if (policy.separationOfDuties && sameUser(ctx, s.preparedById)) {
    throw new HttpError(409, 'SEPARATION_OF_DUTIES', 'You prepared this settlement; under separation of duties someone else must approve it.');
  }
  return { status: 'APPROVED', approvedById: ctx.session.user.id ?? null, approvedByName: ctx.session.user.fullName ?? null, approvedAt: at };
});

const cancel = step('cancelled', ['DRAFT'], (ctx, s, body, at) => ({ status: 'CANCELLED', cancellationReason: reasonOf(body, 'The reason to cancel'), cancelledAt: at }));

const markPaid = step('paid', ['APPROVED', 'PARTIALLY_PAID'], (ctx, s, body, at, policy) => {
  if (policy.separationOfDuties && sameUser(ctx, s.approvedById)) {
    throw new HttpError(409, 'SEPARATION_OF_DUTIES', 'You approved this settlement; under separation of duties someone else must record its payment.');
  }
  const c = moneyIn(body, 'amount', 'The amount paid', s.currency, { positive: true });
  const reference = typeof body.paymentReference === 'string' ? body.paymentReference.trim() : '';
  if (reference.length < 2) throw new HttpError(400, 'MISSING_FIELD', 'Give the bank or mobile-money reference of the payment.', { field: 'paymentReference' });
  const outstanding = c0(figures(s).outstanding);
  if (c > outstanding) {
    throw new HttpError(400, 'ABOVE_OUTSTANDING', `The amount is more than the ${amount(outstanding).toLocaleString('en-US')} ${s.currency} outstanding.`, { field: 'amount' });
  }
  return { status: c === outstanding ? 'PAID' : 'PARTIALLY_PAID',
    payments: [...(s.payments ?? []), { amount: amount(c), paymentReference: reference, paidAt: at, actorName: ctx.session.user.fullName ?? null }] };
});

module.exports = { STATUSES, HOLDING, figures, listSettlements, readSettlement, prepare, adjust, approve, cancel, markPaid };
