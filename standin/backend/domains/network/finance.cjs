'use strict';
// The network's financial records: one for each service a partner provider completed for one of
// the organisation's patients, with what it was worth, who pays which share, what was invoiced and
// collected, what the provider is owed and whether it was claimed or settled. A record changes
// only through its actions, each bumping its `version`; it is never deleted, only voided. The
// patient's invoice and payments are billing's (through billing/api.cjs), schemes the payer
// desk's (insurance/api.cjs). Amounts stay in the record's own currency.

const { HttpError, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { inScope, scopeIds } = require('../../site-access.cjs');
const billing = require('../billing/api.cjs');
const insurance = require('../insurance/api.cjs');
const { patientById, patientName: registeredName } = require('../patients/api.cjs');
const { orgOf, PARTNERS, REFERRALS, AGREEMENTS, partnerRecords } = require('./common.cjs');
const { saveSettings } = require('./eligibility.cjs');
const {
  RECORDS, SETTLEMENTS, CLAIMS, DISPUTES, cents, amount, sum, moneyIn, checkVersion, ownMoneyRecord, changeOne, auditEntry, financePolicy,
  providerName, pageOf, codeOf,
} = require('./finance-common.cjs');

const PAYMENT_STATUSES = ['UNBILLED', 'INVOICED', 'PARTIALLY_PAID', 'PAID', 'REFUNDED', 'VOIDED'];
const PAYABLE_STATUSES = ['ACCRUED', 'IN_SETTLEMENT', 'SETTLED'];
const CLAIM_STATUSES = ['DRAFT', 'SUBMITTED', 'QUERIED', 'APPROVED', 'PAID', 'REJECTED'];
const PAYOR_TYPES = ['PATIENT_SELF_PAY', 'MIXED', 'INSURER', 'CORPORATE_ACCOUNT'];
// Referrals whose service is done: a record is owed for each.
const COMPLETED = new Set(['SERVICE_COMPLETED', 'CLOSED']);
// Billing keeps its invoices in shillings.
const BILLING_CURRENCY = 'UGX';

const sourceRef = (id) => `network-record:${id}`;
const c0 = (v) => cents(v) ?? 0;

// What a record's figures and states come to from its shares, allocations and links: collected
// and outstanding, the payment state, the payor type, the exceptions and the reconciliation.
function derive(r) {
  const allocated = sum((r.allocations ?? []).map((a) => c0(a.amount)));
  const refunded = sum((r.refundLinks ?? []).map((l) => c0(l.amount)));
  const collected = allocated - refunded;
  const patient = c0(r.patientAmount);
  const gross = c0(r.grossAmount);
  const voided = r.status === 'VOIDED';
  let paymentStatus;
  if (voided) paymentStatus = 'VOIDED';
  else if (refunded > 0 && collected <= 0) paymentStatus = 'REFUNDED';
  else if (patient > 0 && collected >= patient) paymentStatus = 'PAID';
  else if (collected > 0) paymentStatus = 'PARTIALLY_PAID';
  else if (r.invoiceId) paymentStatus = 'INVOICED';
  else paymentStatus = 'UNBILLED';
  const insurer = c0(r.insurerAmount);
  const corporate = c0(r.corporateAmount) + c0(r.otherAmount);
  let payorType = 'MIXED';
  if (patient === gross) payorType = 'PATIENT_SELF_PAY';
  else if (insurer === gross) payorType = 'INSURER';
  else if (corporate === gross) payorType = 'CORPORATE_ACCOUNT';
  const exceptions = [];
  if (!voided) {
    if (collected > patient) exceptions.push('OVERPAID');
    if (r.providerPayableAmount === null || r.providerPayableAmount === undefined) exceptions.push('PAYABLE_MISSING');
    if (r.claimStatus === 'APPROVED') exceptions.push('CLAIM_APPROVED_UNPAID');
    if (refunded > allocated) exceptions.push('REFUND_EXCEEDS_COLLECTED');
  }
  return {
    ...r, collectedAmount: amount(collected), outstandingAmount: amount(voided ? 0 : Math.max(0, patient - collected)), paymentStatus, payorType,
    exceptions, reconciliation: exceptions.length ? 'EXCEPTION' : 'MATCHED',
  };
}

// The patient's name as the record has it, else as the register has it now.
function nameOf(store, r) {
  if (r.patientName || !r.patientId) return r.patientName ?? null;
  const p = registeredName(store, r.patientId);
  return p ? `${p.firstName} ${p.lastName}`.trim() || null : null;
}

// The record as the list shows it: no allocations, links or history.
function listRow(store, r) {
  const { allocations, refundLinks, audit, commercial, organizationId, ...rest } = r;
  return { ...rest, patientName: nameOf(store, r) };
}

// ---- Reading ----------------------------------------------------------------------------------------

// The SQL of the organisation's records by the overview's filters, read through the records'
// index by organisation (named: for a whole organisation the planner would rather walk in order).
const FILTER_FIELDS = { providerId: 'providerId', currency: 'currency', paymentStatus: 'paymentStatus', settlementStatus: 'payableStatus',
  claimStatus: 'claimStatus', payorType: 'payorType' };
function recordFilters(ctx, org) {
  const params = ctx.url.searchParams;
  const where = ["collection = 'network-finance-records'", "data ->> '$.organizationId' = ?"];
  const args = [org];
  const allowed = { paymentStatus: PAYMENT_STATUSES, settlementStatus: PAYABLE_STATUSES, claimStatus: CLAIM_STATUSES, payorType: PAYOR_TYPES };
  for (const [key, field] of Object.entries(FILTER_FIELDS)) {
    const v = allowed[key] ? codeOf(params, key, allowed[key]) : (params.get(key) ?? '').trim();
    if (!v) continue;
    where.push(`data ->> '$.${field}' = ?`);
    args.push(key === 'currency' ? v.toUpperCase() : v);
  }
  for (const [key, op] of [['dateFrom', '>='], ['dateTo', '<=']]) {
    const v = params.get(key) ?? '';
    if (!v) continue;
    if (!/^\d{4}-\d{2}-\d{2}$/.test(v)) throw new HttpError(400, 'BAD_QUERY', `${key} must be a date such as 2026-03-01.`, { field: key });
    where.push(`substr(data ->> '$.serviceDate', 1, 10) ${op} ?`);
    args.push(v);
  }
  const q = (params.get('q') ?? '').trim().toLowerCase();
  if (q) {
    where.push("(instr(fold(coalesce(data ->> '$.serviceName', '')), ?) > 0 OR instr(fold(coalesce(data ->> '$.patientName', '')), ?) > 0"
      + " OR instr(fold(coalesce(data ->> '$.referralReference', '')), ?) > 0 OR instr(fold(coalesce(data ->> '$.providerName', '')), ?) > 0)");
    args.push(q, q, q, q);
  }
  const sites = scopeIds(ctx.sites);
  if (sites) {
    where.push(`coalesce(data ->> '$.siteId', '') IN (${['', ...sites].map(() => '?').join(', ')})`);
    args.push('', ...sites);
  }
  return { where: where.join(' AND '), args };
}

const FROM = 'FROM records INDEXED BY records_network_finance_records';

// GET /api/network/finance/transactions?…filters&page=&limit= {rows, total}: newest first, paged in SQL.
function listTransactions(ctx) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const { where, args } = recordFilters(ctx, org);
  const { page, limit } = pageOf(ctx.url.searchParams, { limit: 25, max: 100 });
  const total = store.db.prepare(`SELECT COUNT(*) AS n ${FROM} WHERE ${where}`).get(...args).n;
  const rows = store.db.prepare(`SELECT data ${FROM} WHERE ${where} ORDER BY seq DESC LIMIT ? OFFSET ?`)
    .all(...args, limit, (page - 1) * limit).map((row) => listRow(store, JSON.parse(row.data)));
  return { status: 200, body: { rows, total } };
}

// The organisation's completed referrals at the user's sites that have no financial record.
function unattributedReferrals(ctx, org) {
  const { store } = ctx.app;
  const attributed = new Set(store.db.prepare(`SELECT data ->> '$.referralId' AS id ${FROM} WHERE collection = 'network-finance-records'
    AND data ->> '$.organizationId' = ?`).all(org).map((r) => r.id));
  return store.query(REFERRALS, '', { sites: scopeIds(ctx.sites) })
    .filter((r) => inScope(ctx.sites, r.siteId) && (!r.organizationId || String(r.organizationId) === org))
    .filter((r) => COMPLETED.has(r.status) && !attributed.has(String(r.id)));
}

// GET /api/network/finance/summary?…filters: totals per currency of the filtered records (each
// currency its own), the settlements awaiting approval, the open disputes and the completed
// services without a record.
function summary(ctx) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const { where, args } = recordFilters(ctx, org);
  const byCurrency = new Map();
  for (const row of store.db.prepare(`SELECT data ${FROM} WHERE ${where} ORDER BY seq`).iterate(...args)) {
    const r = JSON.parse(row.data);
    if (r.status === 'VOIDED') continue;
    const t = byCurrency.get(r.currency) ?? { currency: r.currency, services: 0, gross: 0, patient: 0, thirdParty: 0, collected: 0, outstanding: 0,
      partnerPayable: 0, settled: 0, unsettled: 0, claimsPending: 0, claimsRejected: 0 };
    const payable = c0(r.providerPayableAmount);
    t.services += 1;
    t.gross += c0(r.grossAmount);
    t.patient += c0(r.patientAmount);
    t.thirdParty += c0(r.insurerAmount) + c0(r.corporateAmount) + c0(r.otherAmount);
    t.collected += c0(r.collectedAmount);
    t.outstanding += c0(r.outstandingAmount);
    t.partnerPayable += payable;
    if (r.payableStatus === 'SETTLED') t.settled += payable;
    else t.unsettled += payable;
    if (['SUBMITTED', 'QUERIED'].includes(r.claimStatus)) t.claimsPending += 1;
    if (r.claimStatus === 'REJECTED') t.claimsRejected += 1;
    byCurrency.set(r.currency, t);
  }
  const MONEY = ['gross', 'patient', 'thirdParty', 'collected', 'outstanding', 'partnerPayable', 'settled', 'unsettled'];
  const totals = [...byCurrency.values()].map((t) => ({ ...t, ...Object.fromEntries(MONEY.map((k) => [k, amount(t[k])])) }));
  const count = (collection, status) => store.db.prepare(`SELECT COUNT(*) AS n FROM records INDEXED BY records_${collection.replaceAll('-', '_')}
    WHERE collection = '${collection}' AND data ->> '$.organizationId' = ? AND data ->> '$.status' IN (${status.map(() => '?').join(', ')})`)
    .get(org, ...status).n;
  return {
    status: 200,
    body: {
      settlementsAwaitingApproval: count(SETTLEMENTS, ['DRAFT']), openDisputes: count(DISPUTES, ['OPEN', 'UNDER_REVIEW']),
      unattributedCompleted: unattributedReferrals(ctx, org).length, totals,
    },
  };
}

// The patient's payments in the record's currency, each with what this record holds of it and
// what no record holds; and the refunds paid to the patient that no record has linked yet.
function moneyOfPatient(ctx, r) {
  const { store } = ctx.app;
  if (!r.patientId || r.currency !== BILLING_CURRENCY) return { payments: [], refunds: [] };
  const moves = billing.paymentsOfPatient(store, r.patientId).filter((p) => inScope(ctx.sites, p.siteId));
  const others = store.db.prepare(`SELECT data ${FROM} WHERE collection = 'network-finance-records' AND data ->> '$.organizationId' = ?
    AND data ->> '$.patientId' = ?`).all(r.organizationId, r.patientId).map((row) => JSON.parse(row.data));
  const allocatedOf = (paymentId) => sum(others.flatMap((o) => (o.allocations ?? []).filter((a) => a.paymentId === paymentId).map((a) => c0(a.amount))));
  const linked = new Set(others.flatMap((o) => (o.refundLinks ?? []).map((l) => l.refundId)));
  const payments = moves.filter((p) => p.cents > 0).map((p) => {
    const here = sum((r.allocations ?? []).filter((a) => a.paymentId === p.id).map((a) => c0(a.amount)));
    return { id: p.id, method: p.method, amount: amount(p.cents), allocatedHere: amount(here), unallocated: amount(Math.max(0, p.cents - allocatedOf(p.id))),
      receivedAt: p.receivedAt };
  });
  const refunds = moves.filter((p) => p.cents < 0 && !linked.has(p.id))
    .map((p) => ({ id: p.id, amount: amount(-p.cents), currency: BILLING_CURRENCY, reason: String(p.reference ?? '').replace(/^REFUND:\s*/, '') || null }));
  return { payments, refunds };
}

// The record with everything the detail dialog reads.
function detailOf(ctx, r) {
  const { store } = ctx.app;
  const { payments, refunds } = moneyOfPatient(ctx, r);
  const claim = r.claimId ? store.get(CLAIMS, '', String(r.claimId)) : null;
  const { allocations, refundLinks, organizationId, invoiceNumber, ...rest } = r;
  return {
    ...rest, patientName: nameOf(store, r), ...(invoiceNumber ? { invoiceNumber } : {}), payments, refunds: { available: refunds },
    ...(claim ? { claim: { id: claim.id, number: claim.claimNumber, status: claim.status, claimed: claim.claimedAmount,
      ...(claim.rejectionReason ? { rejectionReason: claim.rejectionReason } : {}) } } : {}),
    claimEvents: claim ? (claim.events ?? []).map((e) => ({ eventType: e.eventType, createdAt: e.createdAt, reason: e.reason ?? null })) : [],
    audit: [...(r.audit ?? [])].reverse().map(({ actorId, ...e }) => e),
  };
}

// GET /api/network/finance/transactions/:id
function readTransaction(ctx) {
  const org = orgOf(ctx);
  return { status: 200, body: detailOf(ctx, ownMoneyRecord(ctx, RECORDS, ctx.params.id, org)) };
}

// ---- The six actions -------------------------------------------------------------------------------

// Runs `change` on the live record (refused when it is voided, or stale where `versioned`) in one
// transaction, bumps its version, adds `action` to its history and answers the detail.
function recordAction(name, change, { versioned = false } = {}) {
  return async (ctx) => {
    const next = await changeOne(ctx, RECORDS, {
      load: (c, org, body) => {
        const r = ownMoneyRecord(c, RECORDS, c.params.id, org);
        checkVersion(body, r, { required: versioned });
        if (r.status === 'VOIDED') throw new HttpError(409, 'VOIDED', 'This record is voided; nothing more can be done with it.');
        return r;
      },
      apply: (r, body, at) => derive({ ...r, ...(change(ctx, r, body, at) ?? {}), version: (Number(r.version) || 0) + 1,
        audit: [...(r.audit ?? []), auditEntry(ctx, name, at)], updatedAt: at }),
    });
    return { status: 200, body: detailOf(ctx, next) };
  };
}

// POST …/invoice {siteId?}: the patient's share on billing's invoice for the patient, at the named
// site, else the patient's own.
function invoice(ctx, r, body) {
  if (r.invoiceId) throw new HttpError(409, 'ALREADY_INVOICED', `This record is already on invoice ${r.invoiceNumber ?? ''}.`.replace(' .', '.'));
  if (r.currency !== BILLING_CURRENCY) {
    throw new HttpError(409, 'CURRENCY_NOT_BILLED', `Invoices are made in ${BILLING_CURRENCY}; this record is in ${r.currency}.`);
  }
  const patient = r.patientId ? patientById(ctx.app.store, r.patientId) : null;
  if (!patient) throw new HttpError(409, 'NO_PATIENT', 'This record names no registered patient to invoice.');
  const share = c0(r.patientAmount);
  if (share <= 0) throw new HttpError(409, 'NOTHING_TO_INVOICE', 'The patient pays nothing of this service; save a split with a patient amount first.');
  const siteId = (typeof body.siteId === 'string' && body.siteId.trim()) || patient.siteId || null;
  if (!siteId || !ctx.app.store.get('sites', '', String(siteId))) throw new HttpError(400, 'BAD_FIELD', 'No such site.', { field: 'siteId' });
  if (!inScope(ctx.sites, siteId)) throw new HttpError(404, 'NOT_FOUND', 'Not found.');
  const visit = billing.openBillingVisit(ctx, { patientId: patient.id, siteId, visitType: 'NETWORK', category: 'Network services' });
  const line = billing.addLine(ctx.app.store, visit.id, { description: `Network: ${r.serviceName ?? 'service'}`, quantity: 1, unitPrice: amount(share),
    revenueSiteId: siteId, sourceRef: sourceRef(r.id) });
  const inv = billing.invoiceStatus(ctx.app.store, line.invoiceId);
  return { invoiceId: line.invoiceId, invoiceNumber: inv?.invoiceNumber ?? null, invoiceSiteId: siteId };
}

// POST …/payments {paymentId}: as much of the patient's payment as no record holds, up to what the
// patient still owes on this record.
function allocate(ctx, r, body) {
  const paymentId = String(body.paymentId ?? '').trim();
  if (!paymentId) throw new HttpError(400, 'MISSING_FIELD', 'The payment is missing.', { field: 'paymentId' });
  const p = moneyOfPatient(ctx, r).payments.find((x) => x.id === paymentId);
  if (!p) throw new HttpError(404, 'NOT_FOUND', 'No such payment of this patient.');
  const free = c0(p.unallocated);
  if (free <= 0) throw new HttpError(409, 'NOTHING_LEFT', 'Every part of this payment is already allocated.');
  const owed = c0(r.patientAmount) - c0(r.collectedAmount);
  if (owed <= 0) throw new HttpError(409, 'ALREADY_COLLECTED', "The patient's share of this record is already collected.");
  return { allocations: [...(r.allocations ?? []), { paymentId, amount: amount(Math.min(free, owed)) }] };
}

// POST …/refunds {refundId}: a refund paid to the patient, linked to this record.
function linkRefund(ctx, r, body) {
  const refundId = String(body.refundId ?? '').trim();
  if (!refundId) throw new HttpError(400, 'MISSING_FIELD', 'The refund is missing.', { field: 'refundId' });
  const f = moneyOfPatient(ctx, r).refunds.find((x) => x.id === refundId);
  if (!f) throw new HttpError(404, 'NOT_FOUND', 'No such refund of this patient waits to be linked.');
  return { refundLinks: [...(r.refundLinks ?? []), { refundId, amount: f.amount }] };
}

// POST …/payor {patientAmount, schemeAmount?, schemeId?, expectedVersion}: who pays what; the
// rest of the service value is the corporate / other share. Only before the invoice.
function payor(ctx, r, body) {
  if (r.invoiceId) throw new HttpError(409, 'ALREADY_INVOICED', 'The split cannot change once the record is invoiced.');
  const patient = moneyIn(body, 'patientAmount', 'The patient amount', r.currency);
  const scheme = moneyIn(body, 'schemeAmount', 'The insurer amount', r.currency, { required: false }) ?? 0;
  const schemeId = typeof body.schemeId === 'string' ? body.schemeId.trim() : '';
  if (scheme > 0 && !schemeId) throw new HttpError(400, 'MISSING_FIELD', 'Choose the insurance scheme that pays the insurer amount.', { field: 'schemeId' });
  if (schemeId && !insurance.schemeIsActive(ctx.app.store, schemeId)) {
    throw new HttpError(400, 'BAD_FIELD', 'The insurance scheme is not an active scheme.', { field: 'schemeId' });
  }
  const gross = c0(r.grossAmount);
  if (patient + scheme > gross) throw new HttpError(400, 'BAD_FIELD', 'The patient and insurer amounts come to more than the service value.', { field: 'patientAmount' });
  const scheme0 = schemeId ? insurance.schemeById(ctx.app.store, schemeId) : null;
  return { patientAmount: amount(patient), insurerAmount: amount(scheme), corporateAmount: amount(gross - patient - scheme), otherAmount: 0,
    schemeId: schemeId || null, schemeName: scheme0?.name ?? scheme0?.schemeName ?? null };
}

// POST …/claim {memberReference}: a draft claim to the scheme for the insurer amount.
function createClaim(ctx, r, body, at) {
  if (r.claimId) throw new HttpError(409, 'ALREADY_CLAIMED', 'This record has a claim already.');
  const claimed = c0(r.insurerAmount);
  if (claimed <= 0) throw new HttpError(409, 'NOTHING_TO_CLAIM', 'There is no insurer amount to claim; save a split with one first.');
  if (!r.schemeId) throw new HttpError(409, 'NO_SCHEME', 'The split names no insurance scheme to claim from.');
  const memberReference = typeof body.memberReference === 'string' ? body.memberReference.trim() : '';
  const { store } = ctx.app;
  const n = store.db.prepare("SELECT COUNT(*) AS n FROM records WHERE collection = 'network-claims'").get().n + 1;
  const claim = {
    id: newId(), organizationId: r.organizationId, siteId: r.siteId ?? null, recordId: r.id, claimNumber: `NCL-${String(n).padStart(6, '0')}-${r.id.slice(0, 4).toUpperCase()}`,
    schemeId: r.schemeId, schemeName: r.schemeName ?? null, memberReference: memberReference || null, status: 'DRAFT', serviceName: r.serviceName ?? null,
    providerId: r.providerId ?? null, providerName: r.providerName ?? null, serviceDate: r.serviceDate ?? null, claimedAmount: amount(claimed),
    approvedAmount: null, paidAmount: null, paymentReference: null, rejectionReason: null, currency: r.currency, version: 1,
    events: [{ eventType: 'CREATED', createdAt: at, reason: null, actorName: ctx.session.user.fullName ?? null }], createdAt: at, updatedAt: at,
  };
  store.insert(CLAIMS, '', claim);
  return { claimId: claim.id, claimStatus: 'DRAFT' };
}

// POST …/void {reason, expectedVersion}: the record voided and its unpaid invoice line taken off;
// refused while money is held against it, a settlement holds it or an insurer has its claim.
function voidRecord(ctx, r, body, at) {
  const reason = typeof body.reason === 'string' ? body.reason.trim() : '';
  if (reason.length < 3) throw new HttpError(400, 'BAD_FIELD', 'Give a reason of at least 3 characters for voiding.', { field: 'reason' });
  if (c0(r.collectedAmount) > 0) throw new HttpError(409, 'MONEY_HELD', 'Money collected is allocated to this record; link its refund before voiding.');
  if (r.payableStatus !== 'ACCRUED') throw new HttpError(409, 'IN_SETTLEMENT', 'A settlement holds this record; it cannot be voided.');
  if (['SUBMITTED', 'QUERIED', 'APPROVED', 'PAID'].includes(r.claimStatus)) {
    throw new HttpError(409, 'CLAIM_LIVE', 'The insurer has this record\'s claim; it cannot be voided while the claim stands.');
  }
  billing.removeLinesFor(ctx.app.store, sourceRef(r.id));
  return { status: 'VOIDED', voidReason: reason, voidedAt: at };
}

// ---- Check completed services, attribute one, the policy -------------------------------------------

// The record a completed referral owes, or null when the referral carries no price.
function recordOfReferral(store, org, ref, at) {
  const gross = cents(ref.gross);
  const currency = typeof ref.currency === 'string' ? ref.currency.toUpperCase() : '';
  if (gross === null || gross <= 0 || !/^[A-Z]{3}$/.test(currency)) return null;
  const provider = ref.providerId ? store.get(PARTNERS, '', String(ref.providerId)) : null;
  const agreement = ref.providerId ? partnerRecords(store, AGREEMENTS, org, { providerId: ref.providerId }).find((a) => a.status === 'ACTIVE') : null;
  const payable = cents(ref.partnerPayable);
  const patient = cents(ref.patientShare);
  const third = cents(ref.thirdPartyShare);
  const shares = patient !== null && third !== null && patient + third === gross ? [patient, third] : [gross, 0];
  return derive({
    id: newId(), organizationId: org, siteId: ref.siteId ?? null, referralId: String(ref.id), referralReference: ref.reference ?? null,
    patientId: ref.patientId ?? null, patientName: ref.patientName ?? null, providerId: ref.providerId ?? null, providerName: providerName(provider),
    serviceName: ref.service ?? null, locationName: ref.scheduleLocation ?? null, serviceDate: ref.completedAt ?? at, currency, status: 'ACTIVE',
    grossAmount: amount(gross), patientAmount: amount(shares[0]), insurerAmount: amount(shares[1]), corporateAmount: 0, otherAmount: 0,
    providerPayableAmount: payable === null ? null : amount(payable), networkAmount: payable === null ? null : amount(gross - payable),
    schemeId: ref.schemeId ?? null, schemeName: null, payableStatus: 'ACCRUED', claimStatus: null, claimId: null, invoiceId: null, invoiceNumber: null,
    allocations: [], refundLinks: [],
    commercial: { basis: payable === null ? 'No agreed provider payable for this service.' : `Provider payable as agreed for ${ref.service ?? 'the service'}.`,
      agreementReference: agreement?.agreementReference ?? null, model: agreement?.commercialModel ?? null, refundPolicy: null },
    version: 1, audit: [{ createdAt: at, action: 'CREATED', actorName: null, role: 'SYSTEM' }], createdAt: at, updatedAt: at,
  });
}

// POST /api/network/finance/sync {created}: a record for each completed referral without one;
// one without a price stays unattributed.
async function sync(ctx) {
  await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const at = now();
  let created = 0;
  store.transaction(() => {
    for (const ref of unattributedReferrals(ctx, org)) {
      const r = recordOfReferral(store, org, ref, at);
      if (!r) continue;
      store.insert(RECORDS, '', r);
      created += 1;
    }
  });
  return { status: 200, body: { created } };
}

// POST /api/network/finance/referrals/:id/attribute {}: the record of one completed referral.
async function attribute(ctx) {
  await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const at = now();
  let record;
  store.transaction(() => {
    const ref = store.get(REFERRALS, '', String(ctx.params.id));
    if (!ref || !inScope(ctx.sites, ref.siteId) || (ref.organizationId && String(ref.organizationId) !== org)) throw new HttpError(404, 'NOT_FOUND', 'Not found.');
    if (!COMPLETED.has(ref.status)) throw new HttpError(409, 'NOT_COMPLETED', 'This referral\'s service is not completed yet.');
    if (!unattributedReferrals(ctx, org).some((x) => String(x.id) === String(ref.id))) {
      throw new HttpError(409, 'ALREADY_ATTRIBUTED', 'This referral has a financial record already.');
    }
    record = recordOfReferral(store, org, ref, at);
    if (!record) throw new HttpError(409, 'NO_PRICE', 'This referral carries no price, so no financial record can be made. Price the service first.');
    store.insert(RECORDS, '', record);
  });
  return { status: 201, body: detailOf(ctx, record) };
}

// GET /api/network/finance/policy {separationOfDuties}
function policy(ctx) {
  return { status: 200, body: financePolicy(ctx.app.store, orgOf(ctx)) };
}

// PUT /api/network/finance/policy {separationOfDuties}
async function setPolicy(ctx) {
  const body = await readJsonObject(ctx.req);
  if (typeof body.separationOfDuties !== 'boolean') {
    throw new HttpError(400, body.separationOfDuties === undefined ? 'MISSING_FIELD' : 'BAD_FIELD', 'Send true or false.', { field: 'separationOfDuties' });
  }
  const org = orgOf(ctx);
  saveSettings(ctx.app.store, org, { financeSeparationOfDuties: body.separationOfDuties }, now());
  return policy(ctx);
}

module.exports = {
  PAYMENT_STATUSES, PAYABLE_STATUSES, CLAIM_STATUSES, PAYOR_TYPES, BILLING_CURRENCY, derive, sourceRef, recordOfReferral, unattributedReferrals,
  listTransactions, summary, readTransaction, sync, attribute, policy, setPolicy,
  invoice: recordAction('INVOICE_CREATED', invoice),
  allocate: recordAction('PAYMENT_ALLOCATED', allocate),
  linkRefund: recordAction('REFUND_LINKED', linkRefund),
  payor: recordAction('PAYOR_SAVED', payor, { versioned: true }),
  claim: recordAction('CLAIM_CREATED', createClaim),
  voidRecord: recordAction('VOIDED', voidRecord, { versioned: true }),
};
