'use strict';
// What the network's money obeys: every amount is exact in its own currency (hundredths at most,
// whole units where the currency has no minor unit); a record's shares make up its service value
// and what it shows collected is its allocations less its refunds; no payment is allocated beyond
// its amount; no referral has two records; a record on an invoice line is live or its line paid.

const { RECORDS, SETTLEMENTS, CLAIMS, DISPUTES, ZERO_DECIMAL, cents, sum } = require('./finance-common.cjs');

const CLAIM_STATUSES = new Set(['DRAFT', 'SUBMITTED', 'QUERIED', 'APPROVED', 'PAID', 'REJECTED']);
const DISPUTE_STATUSES = new Set(['OPEN', 'UNDER_REVIEW', 'RESOLVED', 'REJECTED']);

const SETTLEMENT_STATUSES = new Set(['DRAFT', 'APPROVED', 'PARTIALLY_PAID', 'PAID', 'CANCELLED']);
const HOLDING = new Set(['DRAFT', 'APPROVED', 'PARTIALLY_PAID']);

const MONEY = ['grossAmount', 'patientAmount', 'insurerAmount', 'corporateAmount', 'otherAmount', 'collectedAmount', 'outstandingAmount',
  'providerPayableAmount', 'networkAmount'];
const c0 = (v) => cents(v) ?? 0;

// The amounts of `record` (by key) that are not exact in `currency`.
function inexact(record, keys, currency) {
  return keys.filter((k) => {
    const v = record[k];
    if (v === null || v === undefined) return false;
    const c = cents(v);
    return c === null || (ZERO_DECIMAL.has(currency) && c % 100 !== 0);
  });
}

module.exports = [
  {
    name: 'every amount of a financial record is exact in its own currency',
    check(records) {
      return records.all(RECORDS).flatMap((r) => {
        const bad = /^[A-Z]{3}$/.test(r.currency ?? '') ? inexact(r, MONEY, r.currency) : ['currency'];
        return [...(r.allocations ?? []).map((a, i) => (cents(a.amount) === null ? `allocations[${i}]` : null)).filter(Boolean), ...bad]
          .map((field) => ({ [RECORDS]: r.id, field, value: r[field] ?? null }));
      });
    },
  },
  {
    name: "a financial record's shares make up its service value, and it shows collected its allocations less its refunds",
    check(records) {
      return records.all(RECORDS).flatMap((r) => {
        const out = [];
        const shares = c0(r.patientAmount) + c0(r.insurerAmount) + c0(r.corporateAmount) + c0(r.otherAmount);
        if (shares !== c0(r.grossAmount)) out.push({ [RECORDS]: r.id, problem: 'shares differ from the service value' });
        const collected = sum((r.allocations ?? []).map((a) => c0(a.amount))) - sum((r.refundLinks ?? []).map((l) => c0(l.amount)));
        if (collected !== c0(r.collectedAmount)) out.push({ [RECORDS]: r.id, problem: 'collected differs from its allocations', collected: r.collectedAmount });
        return out;
      });
    },
  },
  {
    name: 'no payment is allocated to the network records beyond its amount, nor a refund linked twice',
    check(records) {
      const amounts = new Map([...records.all('invoices/payments'), ...records.all('payments')].map((p) => [String(p.id), c0(p.amount)]));
      const allocated = new Map();
      const refunds = new Map();
      for (const r of records.all(RECORDS)) {
        for (const a of r.allocations ?? []) allocated.set(String(a.paymentId), (allocated.get(String(a.paymentId)) ?? 0) + c0(a.amount));
        for (const l of r.refundLinks ?? []) refunds.set(String(l.refundId), [...(refunds.get(String(l.refundId)) ?? []), r.id]);
      }
      return [
        ...[...allocated].filter(([id, c]) => !amounts.has(id) || c > amounts.get(id)).map(([id, c]) => ({ payment: id, allocated: c / 100 })),
        ...[...refunds].filter(([, ids]) => ids.length > 1).map(([id, ids]) => ({ refund: id, records: ids })),
      ];
    },
  },
  {
    name: 'no referral has two financial records, and every record names its organisation',
    check(records) {
      const seen = new Map();
      const out = [];
      for (const r of records.all(RECORDS)) {
        if (!r.organizationId) out.push({ [RECORDS]: r.id, problem: 'no organisation' });
        if (!r.referralId) continue;
        if (seen.has(String(r.referralId))) out.push({ [RECORDS]: r.id, referralId: r.referralId, alsoIn: seen.get(String(r.referralId)) });
        else seen.set(String(r.referralId), r.id);
      }
      return out;
    },
  },
  {
    name: "a network record's invoice line is of a live record, unless it was paid",
    check(records) {
      const live = new Map(records.all(RECORDS).map((r) => [String(r.id), r]));
      return records.all('invoices').filter((i) => i.status !== 'VOID').flatMap((i) => (i.items ?? [])
        .filter((l) => String(l.sourceRef ?? '').startsWith('network-record:'))
        .filter((l) => {
          const r = live.get(String(l.sourceRef).slice('network-record:'.length));
          return !r || (r.status === 'VOIDED' && i.status !== 'PAID');
        })
        .map((l) => ({ invoice: i.id, line: l.id, sourceRef: l.sourceRef })));
    },
  },
  {
    name: 'a settlement equals its lines plus its adjustments, is paid no more than that, and every amount is exact in its currency',
    check(records) {
      return records.all(SETTLEMENTS).flatMap((st) => {
        const out = [];
        const say = (problem, extra = {}) => out.push({ [SETTLEMENTS]: st.id, problem, ...extra });
        if (!SETTLEMENT_STATUSES.has(st.status)) say('unknown status', { status: st.status ?? null });
        const gross = sum((st.lines ?? []).map((l) => c0(l.partnerAmount)));
        const adjustments = sum((st.adjustments ?? []).map((a) => c0(a.amount)));
        const paid = sum((st.payments ?? []).map((p) => c0(p.amount)));
        const want = { grossPayable: gross, adjustmentsTotal: adjustments, netPayable: gross + adjustments, paidAmount: paid, outstanding: gross + adjustments - paid };
        for (const [k, v] of Object.entries(want)) if (c0(st[k]) !== v) say(`${k} differs from its lines, adjustments and payments`);
        if (paid > gross + adjustments) say('paid more than the net payable');
        if (st.status === 'PAID' && paid !== gross + adjustments) say('paid but not in full');
        const bad = [...inexact(st, Object.keys(want), st.currency), ...[...(st.lines ?? []), ...(st.adjustments ?? []), ...(st.payments ?? [])]
          .filter((x) => inexact(x, ['partnerAmount', 'amount'], st.currency).length > 0).map(() => 'an entry')];
        if (bad.length) say('an amount not exact in its currency', { fields: bad });
        return out;
      });
    },
  },
  {
    name: 'no financial record is settled twice: a record is in at most one live settlement, of its provider and currency, and its payable status says which',
    check(records) {
      const holder = new Map();
      const out = [];
      const byId = new Map(records.all(RECORDS).map((r) => [String(r.id), r]));
      for (const st of records.all(SETTLEMENTS).filter((x) => x.status !== 'CANCELLED')) {
        for (const l of st.lines ?? []) {
          const id = String(l.recordId);
          if (holder.has(id)) out.push({ [RECORDS]: id, settlements: [holder.get(id).id, st.id] });
          holder.set(id, st);
          const r = byId.get(id);
          if (!r) out.push({ [SETTLEMENTS]: st.id, recordId: id, problem: 'no such record' });
          else if (String(r.providerId) !== String(st.providerId) || r.currency !== st.currency) out.push({ [SETTLEMENTS]: st.id, recordId: id, problem: 'another provider or currency' });
        }
      }
      for (const r of byId.values()) {
        const st = holder.get(String(r.id));
        const want = !st ? 'ACCRUED' : HOLDING.has(st.status) ? 'IN_SETTLEMENT' : 'SETTLED';
        if (r.payableStatus !== want) out.push({ [RECORDS]: r.id, payableStatus: r.payableStatus ?? null, expected: want });
      }
      return out;
    },
  },
  {
    name: "a network claim is paid no more than approved and approved no more than claimed, exact in its currency, and its record shows its status",
    check(records) {
      const byId = new Map(records.all(RECORDS).map((r) => [String(r.id), r]));
      return records.all(CLAIMS).flatMap((c) => {
        const out = [];
        const say = (problem, extra = {}) => out.push({ [CLAIMS]: c.id, problem, ...extra });
        if (!CLAIM_STATUSES.has(c.status)) say('unknown status', { status: c.status ?? null });
        const bad = inexact(c, ['claimedAmount', 'approvedAmount', 'paidAmount'], c.currency);
        if (bad.length) say('an amount not exact in its currency', { fields: bad });
        if (c.approvedAmount !== null && c.approvedAmount !== undefined && c0(c.approvedAmount) > c0(c.claimedAmount)) say('approved more than claimed');
        if (c.paidAmount !== null && c.paidAmount !== undefined && c0(c.paidAmount) > c0(c.approvedAmount)) say('paid more than approved');
        if (c.status === 'PAID' && (c.paidAmount === null || c.paidAmount === undefined || !c.paymentReference)) say('paid without an amount and reference');
        if (c.status === 'REJECTED' && !c.rejectionReason) say('rejected without a reason');
        const r = byId.get(String(c.recordId));
        if (!r) say('no such financial record', { recordId: c.recordId ?? null });
        else if (r.claimStatus !== c.status || String(r.claimId) !== String(c.id)) say("its record shows another claim status", { claimStatus: r.claimStatus ?? null });
        return out;
      });
    },
  },
  {
    name: 'a settlement dispute holds a status of its vocabulary, names a settlement that exists when it names one, and a decided one keeps its notes',
    check(records) {
      const settlements = new Set(records.all(SETTLEMENTS).map((x) => String(x.id)));
      return records.all(DISPUTES).flatMap((d) => {
        const out = [];
        if (!DISPUTE_STATUSES.has(d.status)) out.push({ [DISPUTES]: d.id, status: d.status ?? null });
        if (d.settlementId && !settlements.has(String(d.settlementId))) out.push({ [DISPUTES]: d.id, settlementId: d.settlementId, problem: 'no such settlement' });
        if (['RESOLVED', 'REJECTED'].includes(d.status) && !d.resolutionNotes) out.push({ [DISPUTES]: d.id, problem: 'decided without notes' });
        if (!d.organizationId) out.push({ [DISPUTES]: d.id, problem: 'no organisation' });
        return out;
      });
    },
  },
];
