'use strict';
// The rules the finance office's records obey: the cashbook holds every movement of money on its
// day, a paid refund request left the till once and never more than was paid, and a cashier has
// one open shift at most. Each check returns the records that break its rule.

const { amountCents: cents } = require('../billing/api.cjs');
const rec = require('./records.cjs');
const { cashbookRows, datedMoment } = require('./reports.cjs');

const c = (v) => cents(v) ?? 0;
const text = (v) => (v === undefined || v === null ? '' : String(v));
const NO_CASH = new Set(['ACCOUNT', 'WALLET']);
const momentOf = (iso) => new Date(iso ?? '').getTime();

// Every movement of money as the records hold it, counted apart from the cashbook: site, office
// day, method and direction → hundredths.
function movementsFromRecords(records) {
  const sums = new Map();
  const add = (siteId, at, method, direction, amount) => {
    if (Number.isNaN(at) || amount === 0) return;
    const key = [text(siteId), rec.officeDay(at), text(method), direction].join('|');
    sums.set(key, (sums.get(key) ?? 0) + amount);
  };
  const invoices = new Map(records.all('invoices').map((i) => [text(i.id), i]));
  for (const p of [...records.all('invoices/payments'), ...records.all('payments')]) {
    if (NO_CASH.has(p.method)) continue;
    const amount = c(p.amount);
    add(p.siteId ?? invoices.get(text(p.invoiceId))?.siteId, momentOf(p.receivedAt ?? p.createdAt), p.method, amount > 0 ? 'in' : 'out', Math.abs(amount));
  }
  const accounts = new Map(records.all('group-accounts').map((a) => [text(a.id), a]));
  for (const t of records.all('group-account-transactions')) {
    if (t.type === 'DEPOSIT') add(t.siteId ?? accounts.get(text(t.accountId))?.siteId, momentOf(t.createdAt), t.method, 'in', Math.abs(c(t.amount)));
  }
  for (const t of records.all('wallets/transactions')) {
    if (t.type === 'DEPOSIT') add(t.siteId, momentOf(t.createdAt), t.method, 'in', Math.abs(c(t.amount)));
  }
  for (const e of records.all(rec.EXPENDITURES)) add(e.siteId, datedMoment(e.expenditureDate, e.createdAt), e.method ?? 'CASH', 'out', c(e.amount));
  for (const o of records.all(rec.OTHER_INCOME)) add(o.siteId, datedMoment(o.incomeDate, o.createdAt), o.paymentMethod, 'in', c(o.amount));
  return sums;
}

// The same sums as the cashbook lists them.
function movementsInCashbook(records) {
  const sums = new Map();
  const { rows } = cashbookRows(records, -Infinity, Infinity, null);
  for (const row of rows) {
    const direction = row.type === 'PAYMENT' || row.type === 'OTHER_INCOME' ? 'in' : 'out';
    const key = [text(row.siteId), rec.officeDay(row.at), text(row.method), direction].join('|');
    sums.set(key, (sums.get(key) ?? 0) + row.cents);
  }
  return sums;
}

module.exports = [
  {
    name: "for every site and day, the cashbook's figures by method equal that day's money movements: payments that move money, "
      + 'deposits into group, antenatal and wallet accounts, refunds paid out, other income and expenditures on their own dates',
    check(records) {
      const held = movementsFromRecords(records);
      const listed = movementsInCashbook(records);
      const out = [];
      for (const key of new Set([...held.keys(), ...listed.keys()])) {
        const a = held.get(key) ?? 0;
        const b = listed.get(key) ?? 0;
        if (a !== b) {
          const [site, day, method, direction] = key.split('|');
          out.push({ site: site || null, day, method: method || null, direction, movements: a / 100, cashbook: b / 100 });
        }
      }
      return out;
    },
  },
  {
    // One payout, which may be in parts: what went back to the account or wallet that paid, and
    // the rest paid out.
    name: 'every paid refund request has exactly one payout, of its amount, and no payout serves two requests',
    check(records) {
      const payments = new Map([...records.all('invoices/payments'), ...records.all('payments')].map((p) => [text(p.id), p]));
      const idsOf = (r) => (Array.isArray(r.paymentIds) ? r.paymentIds : r.paymentId ? [r.paymentId] : []).map(text);
      const named = new Map();
      for (const r of records.all(rec.REFUNDS)) for (const id of idsOf(r)) named.set(id, (named.get(id) ?? 0) + 1);
      const out = [];
      for (const r of records.all(rec.REFUNDS)) {
        if (r.status !== 'PAID') continue;
        const ids = idsOf(r);
        const found = ids.map((id) => payments.get(id)).filter(Boolean);
        const sum = found.reduce((s, p) => s + c(p.amount), 0);
        const problem = !ids.length ? 'no payout'
          : found.length !== ids.length ? 'a payout it names is missing'
            : sum !== -c(r.amount) ? 'the payout is not of its amount'
              : ids.some((id) => named.get(id) > 1) ? 'its payout is another request\'s too'
                : found.some((p) => text(p.invoiceId) !== text(r.invoiceId ?? '')) ? 'the payout is under another invoice' : null;
        if (problem) out.push({ request: r.id, invoice: r.invoiceId ?? null, amount: r.amount, payments: ids, problem });
      }
      return out;
    },
  },
  {
    name: "an invoice's refunds never exceed what was paid on it, and its approved but unpaid refund requests never exceed what is left to refund",
    check(records) {
      const paid = new Map();
      const refunded = new Map();
      for (const p of [...records.all('invoices/payments'), ...records.all('payments')]) {
        if (!p.invoiceId) continue;
        const amount = c(p.amount);
        const into = amount >= 0 ? paid : refunded;
        into.set(text(p.invoiceId), (into.get(text(p.invoiceId)) ?? 0) + Math.abs(amount));
      }
      const approved = new Map();
      for (const r of records.all(rec.REFUNDS)) {
        if (r.status === 'APPROVED' && r.invoiceId) approved.set(text(r.invoiceId), (approved.get(text(r.invoiceId)) ?? 0) + c(r.amount));
      }
      const out = [];
      for (const id of new Set([...refunded.keys(), ...approved.keys()])) {
        const inn = paid.get(id) ?? 0;
        const back = refunded.get(id) ?? 0;
        const waiting = approved.get(id) ?? 0;
        if (back > inn || waiting > inn - back) out.push({ invoice: id, paid: inn / 100, refunded: back / 100, approvedUnpaid: waiting / 100 });
      }
      return out;
    },
  },
  {
    name: 'a cashier has at most one open shift',
    check(records) {
      const open = new Map();
      for (const s of records.all(rec.SHIFTS)) {
        if (s.status !== 'OPEN') continue;
        const list = open.get(text(s.openedByUserId)) ?? [];
        list.push(s.id);
        open.set(text(s.openedByUserId), list);
      }
      return [...open].filter(([, ids]) => ids.length > 1).map(([cashier, shifts]) => ({ cashier, shifts }));
    },
  },
];
