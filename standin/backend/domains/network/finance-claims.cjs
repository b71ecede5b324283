'use strict';
// Insurance claims for network services, moved one step at a time and refused when the claim's
// status is no longer the one the user saw; disputes over settlements, reviewed and decided with
// notes; and the exceptions the finance checks find for a person to review (nothing is corrected
// automatically).

const { HttpError, notFound } = require('../../http.cjs');
const { scopeIds } = require('../../site-access.cjs');
const { orgOf, PARTNERS, partnerRecords } = require('./common.cjs');
const {
  RECORDS, CLAIMS, DISPUTES, cents, amount, moneyIn, checkVersion, ownMoneyRecord, changeOne, auditEntry, pageOf, codeOf,
} = require('./finance-common.cjs');
const { derive, unattributedReferrals, CLAIM_STATUSES } = require('./finance.cjs');
const { figures } = require('./finance-settlements.cjs');

// status → action → the status it leads to.
const CLAIM_STEPS = {
  DRAFT: { SUBMIT: 'SUBMITTED' },
  SUBMITTED: { QUERY: 'QUERIED', APPROVE: 'APPROVED', REJECT: 'REJECTED' },
  QUERIED: { RESUBMIT: 'SUBMITTED', REJECT: 'REJECTED' },
  APPROVED: { MARK_PAID: 'PAID' },
  REJECTED: { RESUBMIT: 'SUBMITTED' },
  PAID: {},
};
const CLAIM_ACTIONS = ['SUBMIT', 'QUERY', 'APPROVE', 'REJECT', 'RESUBMIT', 'MARK_PAID'];
const DISPUTE_TYPES = ['AMOUNT', 'MISSING_SERVICE', 'DUPLICATE', 'RATE', 'OTHER'];
const DISPUTE_STEPS = { OPEN: ['UNDER_REVIEW', 'RESOLVED', 'REJECTED'], UNDER_REVIEW: ['RESOLVED', 'REJECTED'], RESOLVED: [], REJECTED: [] };
const words = (code) => String(code ?? '').toLowerCase().replaceAll('_', ' ');
const c0 = (v) => cents(v) ?? 0;

// A key left out rather than null, where the client reads its presence.
const present = (obj) => Object.fromEntries(Object.entries(obj).filter(([, v]) => v !== null && v !== undefined));

function claimRow(c) {
  const { organizationId, events, ...rest } = c;
  return present(rest);
}

// GET /api/network/finance/claims?status=&limit= {rows}: newest first, at the user's sites.
function listClaims(ctx) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const params = ctx.url.searchParams;
  const status = codeOf(params, 'status', CLAIM_STATUSES);
  const { limit } = pageOf(params, { limit: 50, max: 100 });
  const sites = scopeIds(ctx.sites);
  const args = [org, ...(status ? [status] : []), ...(sites ? ['', ...sites] : []), limit];
  const rows = store.db.prepare(`SELECT data FROM records INDEXED BY records_network_claims WHERE collection = 'network-claims'
    AND data ->> '$.organizationId' = ? ${status ? "AND data ->> '$.status' = ?" : ''}
    ${sites ? `AND coalesce(data ->> '$.siteId', '') IN (${['', ...sites].map(() => '?').join(', ')})` : ''} ORDER BY seq DESC LIMIT ?`)
    .all(...args).map((r) => claimRow(JSON.parse(r.data)));
  return { status: 200, body: { rows } };
}

const textOf = (body, key) => (typeof body[key] === 'string' ? body[key].trim() : '');

// POST /api/network/finance/claims/:id/action {action, expectedStatus, reason?, amount?, reference?}
async function claimAction(ctx) {
  const next = await changeOne(ctx, CLAIMS, {
    load: (c, org, body) => {
      const claim = ownMoneyRecord(c, CLAIMS, c.params.id, org);
      if (!body.expectedStatus) throw new HttpError(400, 'MISSING_FIELD', 'The status you saw is missing.', { field: 'expectedStatus' });
      if (body.expectedStatus !== claim.status) {
        throw new HttpError(409, 'STALE_STATUS', `This claim is ${words(claim.status)} now, not ${words(body.expectedStatus)}. Look at it again and retry.`);
      }
      const record = claim.recordId ? c.app.store.get(RECORDS, '', String(claim.recordId)) : null;
      if (record?.status === 'VOIDED') throw new HttpError(409, 'VOIDED', 'The record of this claim is voided; the claim cannot move on.');
      return claim;
    },
    apply: (c, body, at) => {
      const action = body.action;
      if (!action) throw new HttpError(400, 'MISSING_FIELD', 'The action is missing.', { field: 'action' });
      const to = CLAIM_STEPS[c.status]?.[action];
      if (!to) throw new HttpError(409, 'BAD_TRANSITION', `A ${words(c.status)} claim cannot be ${words(action)}.`);
      const change = { status: to };
      let reason = null;
      if (action === 'REJECT' || action === 'QUERY') {
        reason = textOf(body, 'reason');
        if (reason.length < 3) throw new HttpError(400, 'BAD_FIELD', `Give the ${action === 'REJECT' ? 'reason for the rejection' : 'insurer\'s query'} (at least 3 characters).`, { field: 'reason' });
        if (action === 'REJECT') change.rejectionReason = reason;
      }
      if (action === 'RESUBMIT') change.rejectionReason = null;
      if (action === 'APPROVE') {
        const approved = moneyIn(body, 'amount', 'The approved amount', c.currency, { positive: true });
        if (approved > c0(c.claimedAmount)) throw new HttpError(400, 'BAD_FIELD', 'The approved amount is more than was claimed.', { field: 'amount' });
        change.approvedAmount = amount(approved);
      }
      if (action === 'MARK_PAID') {
        const paid = moneyIn(body, 'amount', 'The amount paid', c.currency, { positive: true });
        if (paid !== c0(c.approvedAmount)) throw new HttpError(400, 'BAD_FIELD', 'The payment recorded is the approved amount.', { field: 'amount' });
        const reference = textOf(body, 'reference');
        if (reference.length < 2) throw new HttpError(400, 'MISSING_FIELD', "Give the insurer's payment reference.", { field: 'reference' });
        Object.assign(change, { paidAmount: amount(paid), paymentReference: reference, paidAt: at });
      }
      return { ...c, ...change, version: (Number(c.version) || 0) + 1,
        events: [...(c.events ?? []), { eventType: action, createdAt: at, reason, actorName: ctx.session.user.fullName ?? null }], updatedAt: at };
    },
    // The record shows its claim's status.
    after: (c, at) => {
      const { store } = ctx.app;
      const r = c.recordId ? store.get(RECORDS, '', String(c.recordId)) : null;
      if (r) {
        store.update(RECORDS, '', derive({ ...r, claimStatus: c.status, version: (Number(r.version) || 0) + 1,
          audit: [...(r.audit ?? []), auditEntry(ctx, `CLAIM_${c.events.at(-1).eventType}`, at)], updatedAt: at }));
      }
    },
  });
  return { status: 200, body: claimRow(next) };
}

function disputeRow(d) {
  const { organizationId, history, ...rest } = d;
  return present(rest);
}

// GET /api/network/finance/disputes: a bare list of the organisation's disputes, open ones first,
// each list newest first.
function listDisputes(ctx) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const all = store.db.prepare(`SELECT data FROM records INDEXED BY records_network_disputes WHERE collection = 'network-disputes'
    AND data ->> '$.organizationId' = ? ORDER BY seq DESC LIMIT 500`).all(org).map((r) => disputeRow(JSON.parse(r.data)));
  const open = (d) => (DISPUTE_STEPS[d.status]?.length ? 0 : 1);
  return { status: 200, body: all.map((d, i) => [d, i]).sort((a, b) => open(a[0]) - open(b[0]) || a[1] - b[1]).map(([d]) => d) };
}

// POST /api/network/finance/disputes/:id/resolve {status, notes?, expectedVersion}: a review
// started, or the dispute decided with its notes.
async function resolveDispute(ctx) {
  const next = await changeOne(ctx, DISPUTES, {
    load: (c, org, body) => {
      const d = c.app.store.get(DISPUTES, '', String(c.params.id));
      if (!d || String(d.organizationId) !== org) throw notFound();
      checkVersion(body, d, { required: true });
      return d;
    },
    apply: (d, body, at) => {
      const to = body.status;
      if (!(DISPUTE_STEPS[d.status] ?? []).includes(to)) throw new HttpError(409, 'BAD_TRANSITION', `A dispute that is ${words(d.status)} cannot become ${words(to)}.`);
      const notes = textOf(body, 'notes');
      if (to !== 'UNDER_REVIEW' && notes.length < 3) {
        throw new HttpError(400, 'MISSING_FIELD', `Write the notes of the decision (at least 3 characters) before it is ${words(to)}.`, { field: 'notes' });
      }
      return { ...d, status: to, ...(notes ? { resolutionNotes: notes } : {}),
        ...(to !== 'UNDER_REVIEW' ? { decidedAt: at, decidedByName: ctx.session.user.fullName ?? null } : {}),
        version: (Number(d.version) || 0) + 1, history: [...(d.history ?? []), auditEntry(ctx, to, at, { notes: notes || null })], updatedAt: at };
    },
  });
  return { status: 200, body: disputeRow(next) };
}

// GET /api/network/finance/exceptions?exceptionsOnly= {unattributed, settlementMismatches, rows}:
// completed referrals without a record, settlements whose figures disagree with their lines,
// adjustments or payments, and the records carrying exceptions (with exceptionsOnly=false, every
// live record, newest first), at most 200 rows.
function exceptions(ctx) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const only = (ctx.url.searchParams.get('exceptionsOnly') ?? 'true') !== 'false';
  const partners = new Map(partnerRecords(store, PARTNERS, org).map((p) => [String(p.id), p]));
  const unattributed = unattributedReferrals(ctx, org).map((r) => {
    const p = partners.get(String(r.providerId));
    return { referralId: r.id, referralReference: r.reference ?? null, serviceName: r.service ?? null,
      providerName: p ? p.tradingName || p.legalEntityName || p.name || null : null };
  });
  const settlementMismatches = store.db.prepare(`SELECT data FROM records INDEXED BY records_network_settlements WHERE collection = 'network-settlements'
    AND data ->> '$.organizationId' = ? ORDER BY seq DESC`).all(org).map((r) => JSON.parse(r.data)).filter((s) => {
    const f = figures(s);
    return ['grossPayable', 'adjustmentsTotal', 'netPayable', 'paidAmount', 'outstanding'].some((k) => c0(f[k]) !== c0(s[k]))
      || c0(f.paidAmount) > c0(f.netPayable) || (s.status === 'PAID' && c0(f.outstanding) !== 0);
  }).map((s) => ({ id: s.id, reference: s.reference, currency: s.currency, providerName: s.providerName ?? null }));
  const sites = scopeIds(ctx.sites);
  const rows = store.db.prepare(`SELECT data FROM records INDEXED BY records_network_finance_records WHERE collection = 'network-finance-records'
    AND data ->> '$.organizationId' = ? AND data ->> '$.status' <> 'VOIDED'
    ${only ? "AND json_array_length(data, '$.exceptions') > 0" : ''}
    ${sites ? `AND coalesce(data ->> '$.siteId', '') IN (${['', ...sites].map(() => '?').join(', ')})` : ''} ORDER BY seq DESC LIMIT 200`)
    .all(org, ...(sites ? ['', ...sites] : [])).map((r) => JSON.parse(r.data))
    .map((r) => ({ id: r.id, serviceName: r.serviceName ?? null, providerName: r.providerName ?? null, referralReference: r.referralReference ?? null,
      currency: r.currency, exceptions: r.exceptions ?? [] }));
  return { status: 200, body: { unattributed, settlementMismatches, rows } };
}

module.exports = { CLAIM_STEPS, CLAIM_ACTIONS, DISPUTE_TYPES, DISPUTE_STEPS, listClaims, claimAction, listDisputes, resolveDispute, exceptions };
