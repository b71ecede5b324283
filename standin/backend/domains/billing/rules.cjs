'use strict';
// The rules billing's records obey: invoices add up, payer splits add up and the patient never
// pays a scheme's share, every account's balance is its ledger, and every charge points at a
// source that still bills it. Each check returns the records that break its rule.

const { cents } = require('./money.cjs');

const c = (v) => cents(v) ?? 0;
const text = (v) => (v === undefined || v === null ? '' : String(v));

// Net paid on each invoice in hundredths (refunds negative), the older top-level payments too.
function netPaidByInvoice(records) {
  const net = new Map();
  const add = (p) => {
    if (!p.invoiceId) return;
    const id = text(p.invoiceId);
    net.set(id, (net.get(id) ?? 0) + c(p.amount));
  };
  for (const p of records.all('invoices/payments')) add(p);
  for (const p of records.all('payments')) add(p);
  return net;
}

const lineSum = (invoice) => (invoice.items ?? []).reduce((s, l) => s + c(l.lineTotal), 0);

// Each invoice with the sum of its lines and its payments less its refunds, in hundredths.
function invoicesWithFigures(records) {
  const net = netPaidByInvoice(records);
  return records.all('invoices').map((invoice) => ({ invoice, total: lineSum(invoice), paid: net.get(text(invoice.id)) ?? 0 }));
}

// The status an invoice's figures give it: paid in full, in part, or not at all.
function statusAllowed(invoice, total, net) {
  if (invoice.status === 'VOID') return true;
  if (net <= 0) return invoice.status === 'ISSUED' || invoice.status === 'DRAFT';
  return invoice.status === (net >= total ? 'PAID' : 'PART_PAID');
}

const schemeShare = (invoice) => (Array.isArray(invoice.payers) ? invoice.payers : [])
  .filter((p) => p?.payerType === 'SCHEME').reduce((s, p) => s + c(p.portionAmount), 0);

// Ledger lines that add to an account's balance; every other type takes from it.
const CREDIT_TYPES = new Set(['DEPOSIT', 'REFUND', 'CREDIT', 'TOP_UP']);
// An opening balance carries its own sign.
const signed = (line) => (line.type === 'OPENING_BALANCE' ? c(line.amount) : (CREDIT_TYPES.has(line.type) ? 1 : -1) * Math.abs(c(line.amount)));
const byTime = (a, b) => text(a.createdAt).localeCompare(text(b.createdAt));

// Each account with its ledger (oldest first): group and antenatal accounts, and wallets.
function accountsWithLedgers(records) {
  const lines = new Map();
  for (const t of records.all('group-account-transactions')) {
    const id = text(t.accountId);
    if (!lines.has(id)) lines.set(id, []);
    lines.get(id).push(t);
  }
  const walletLines = new Map();
  for (const t of records.all('wallets/transactions')) {
    const id = text(t.walletId);
    if (!walletLines.has(id)) walletLines.set(id, []);
    walletLines.get(id).push(t);
  }
  return [
    ...records.all('group-accounts').map((a) => ({ kind: a.type === 'ANC' ? 'antenatal account' : 'group account', account: a,
      ledger: [...(lines.get(text(a.id)) ?? [])].sort(byTime) })),
    ...records.all('wallets').map((w) => ({ kind: 'wallet', account: w, ledger: [...(walletLines.get(text(w.id)) ?? [])].sort(byTime) })),
  ];
}

// The sources a charge's sourceRef may name, by its kind: the collection holding them. Lines of
// kind "charge" and "walk-in-line" are their own source.
const SOURCES = {
  'lab-order': 'visits/lab-orders',
  'radiology-order': 'radiology-orders',
  'prescription-item': 'prescription-items',
  'dental-entry': 'dental-entries',
};
const CANCELLED = new Set(['CANCELLED', 'CANCELED', 'DELETED', 'VOID']);

// How much of each line the net payments cover, lines in order (as the desk shows it).
function uncoveredLines(invoice, net) {
  let left = net;
  const out = [];
  for (const line of invoice.items ?? []) {
    const amount = Math.max(0, c(line.lineTotal));
    const covered = Math.max(0, Math.min(left, amount));
    left -= covered;
    if (covered < amount) out.push(line);
  }
  return out;
}

module.exports = [
  {
    name: "an invoice's total is the sum of its live lines, and the paid figures it shows are its payments less its refunds",
    check(records) {
      const out = [];
      for (const { invoice: i, total, paid } of invoicesWithFigures(records)) {
        const wrong = [];
        if (c(i.totalAmount) !== total) wrong.push('totalAmount');
        for (const key of ['totalPaid', 'paidAmount']) if (i[key] !== undefined && c(i[key]) !== paid) wrong.push(key);
        if (wrong.length) {
          out.push({ invoice: i.id, invoiceNumber: i.invoiceNumber ?? null, wrong, totalAmount: i.totalAmount ?? null, linesAddUpTo: total / 100,
            totalPaid: i.totalPaid ?? null, paymentsLessRefunds: paid / 100 });
        }
      }
      return out;
    },
  },
  {
    name: "an invoice's payments less its refunds are never below 0 nor above its total, and its status follows from the two",
    check(records) {
      const out = [];
      for (const { invoice: i, total, paid } of invoicesWithFigures(records)) {
        if (paid < 0 || paid > total || !statusAllowed(i, total, paid)) {
          out.push({ invoice: i.id, invoiceNumber: i.invoiceNumber ?? null, status: i.status ?? null, total: total / 100, paid: paid / 100 });
        }
      }
      return out;
    },
  },
  {
    name: "a payer split's portions add up to the invoice's total, and the patient never pays the schemes' share",
    check(records) {
      const out = [];
      for (const { invoice: i, total, paid } of invoicesWithFigures(records)) {
        if (!Array.isArray(i.payers) || i.status === 'VOID') continue;
        const portions = i.payers.reduce((s, p) => s + c(p?.portionAmount), 0);
        const share = schemeShare(i);
        if (portions !== total || paid > total - share) {
          out.push({ invoice: i.id, invoiceNumber: i.invoiceNumber ?? null, total: total / 100, portions: portions / 100,
            schemeShare: share / 100, paidByPatient: paid / 100 });
        }
      }
      return out;
    },
  },
  {
    name: "every group, antenatal and wallet account's balance is the sum of its ledger lines",
    check(records) {
      const out = [];
      for (const { kind, account, ledger } of accountsWithLedgers(records)) {
        const sum = ledger.reduce((s, l) => s + signed(l), 0);
        if (sum !== c(account.balance)) {
          out.push({ [kind === 'wallet' ? 'wallet' : 'account']: account.id, kind, balance: account.balance ?? 0, ledgerSum: sum / 100, lines: ledger.length });
        }
      }
      return out;
    },
  },
  {
    name: 'no charge takes an account below minus its credit limit',
    check(records) {
      const out = [];
      for (const { kind, account, ledger } of accountsWithLedgers(records)) {
        const floor = -Math.max(0, c(account.creditLimit));
        let running = 0;
        for (const line of ledger) {
          running += signed(line);
          if (signed(line) < 0 && running < floor) {
            out.push({ [kind === 'wallet' ? 'wallet' : 'account']: account.id, kind, line: line.id, type: line.type, amount: line.amount,
              balanceAfter: running / 100, creditLimit: account.creditLimit ?? 0 });
          }
        }
      }
      return out;
    },
  },
  {
    name: 'every ledger line belongs to an account that exists',
    check(records) {
      const accounts = new Set(records.all('group-accounts').map((a) => text(a.id)));
      const wallets = new Set(records.all('wallets').map((w) => text(w.id)));
      return [
        ...records.all('group-account-transactions').filter((t) => !accounts.has(text(t.accountId)))
          .map((t) => ({ line: t.id, account: t.accountId ?? null, type: t.type, amount: t.amount })),
        ...records.all('wallets/transactions').filter((t) => !wallets.has(text(t.walletId)))
          .map((t) => ({ line: t.id, wallet: t.walletId ?? null, type: t.type, amount: t.amount })),
      ];
    },
  },
  {
    name: "every unpaid line with a sourceRef points at a live source; a cancelled or deleted source has no unpaid line",
    check(records) {
      const live = new Map();
      for (const [kind, collection] of Object.entries(SOURCES)) {
        live.set(kind, new Map(records.all(collection).map((s) => [text(s.id), s])));
      }
      const net = netPaidByInvoice(records);
      const out = [];
      for (const i of records.all('invoices')) {
        if (i.status === 'VOID') continue;
        for (const line of uncoveredLines(i, net.get(text(i.id)) ?? 0)) {
          const ref = text(line.sourceRef);
          const at = ref.indexOf(':');
          const sources = live.get(ref.slice(0, at));
          if (at < 0 || !sources) continue;
          const source = sources.get(ref.slice(at + 1));
          if (!source || CANCELLED.has(text(source.status).toUpperCase())) {
            out.push({ invoice: i.id, invoiceNumber: i.invoiceNumber ?? null, line: line.id, sourceRef: ref,
              source: source ? source.status : 'missing', lineTotal: line.lineTotal });
          }
        }
      }
      return out;
    },
  },
];

// The links of invoices (kept as their own list, after any other rules of this file): an invoice
// is of a site and of a registered patient when it names one (a walk-in sale names none), its
// visit exists and is that patient's, and a payment
// names an invoice that exists.
const { namesASite, namesA, visitOfItsPatient } = require('../../record-links.cjs');

const invoiceLinks = [
  namesASite(['invoices'], { required: true }),
  namesA('invoices', 'patientId', 'patients'),
  namesA('invoices', 'visitId', 'visits'),
  visitOfItsPatient('invoices'),
  namesA('invoices/payments', 'invoiceId', 'invoices', { required: true }),
];

module.exports = [...(Array.isArray(module.exports) ? module.exports : []), ...invoiceLinks];
