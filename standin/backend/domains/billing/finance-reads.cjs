'use strict';
// Billing's records as the finance office reads them: an invoice looked up by its number, the
// payment search, the refunds paid out, and the payments and invoices of a period. Amounts add in
// integer hundredths; replies carry shillings.

const { HttpError, notFound } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { cents, shillings } = require('./money.cjs');
const { scopeIds, inScope } = require('../../site-access.cjs');
const invoices = require('./invoices.cjs');
const { patientById } = require('../patients/api.cjs');

const text = (v) => (v === undefined || v === null ? '' : String(v));

// The start of a "YYYY-MM-DD" day in UTC+3, in ms; NaN when the text is no date.
function dayStartUtc3(day) {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(day)) return NaN;
  return Date.parse(`${day}T00:00:00+03:00`);
}
const DAY_MS = 86_400_000;

// [lo, hi) in ms from two optional "YYYY-MM-DD" days read in UTC+3; an empty bound is open.
// A bound that is no date is refused, naming its field.
function dayRange(fromText, toText, fromField = 'dateFrom', toField = 'dateTo') {
  const lo = fromText ? dayStartUtc3(fromText) : -Infinity;
  const hi = toText ? dayStartUtc3(toText) + DAY_MS : Infinity;
  if (Number.isNaN(lo)) throw new HttpError(400, 'BAD_FIELD', 'The first day is not a date (YYYY-MM-DD).', { field: fromField });
  if (Number.isNaN(hi)) throw new HttpError(400, 'BAD_FIELD', 'The last day is not a date (YYYY-MM-DD).', { field: toField });
  return [lo, hi];
}

const momentOf = (p) => new Date(p.receivedAt ?? p.createdAt ?? '').getTime();

// Every payment on an invoice (refunds negative), the patients demo's older top-level ones
// included, with what a list of them shows: invoice number, patient, site.
function allPayments(store) {
  const byId = new Map(store.listAll('invoices').map((i) => [String(i.id), i]));
  const out = [];
  const add = (p) => {
    const invoice = byId.get(String(p.invoiceId ?? '')) ?? null;
    const c = cents(p.amount);
    if (c === null) return;
    out.push({ payment: p, invoice, cents: c, at: momentOf(p), siteId: p.siteId ?? invoice?.siteId ?? null });
  };
  for (const p of store.listAll('invoices/payments')) add(p);
  for (const p of store.listAll('payments')) add(p);
  return out;
}

// Settlements that move no money: the patient's account or wallet pays, or a refund goes back to it.
const NO_CASH = new Set(['ACCOUNT', 'WALLET']);

// The money that came in or went out in [lo, hi) within the site scope, oldest first, read from
// `records` (anything with all(collection)): payments and refunds on invoices and without one
// (ACCOUNT and WALLET settlements move no money and are left out), and deposits into group,
// antenatal and wallet accounts with their method. Each {kind: PAYMENT | REFUND | DEPOSIT, id,
// at, siteId, method, cents (positive), by, payment?, invoice?, account?}.
function cashMovements(records, lo, hi, sites) {
  const out = [];
  const keep = (m) => {
    if (!Number.isNaN(m.at) && m.at >= lo && m.at < hi && inScope(sites, m.siteId)) out.push(m);
  };
  const byId = new Map(records.all('invoices').map((i) => [String(i.id), i]));
  for (const p of [...records.all('invoices/payments'), ...records.all('payments')]) {
    const c = cents(p.amount);
    if (c === null || c === 0 || NO_CASH.has(p.method)) continue;
    const invoice = byId.get(String(p.invoiceId ?? '')) ?? null;
    keep({ kind: c > 0 ? 'PAYMENT' : 'REFUND', id: p.id, at: momentOf(p), siteId: p.siteId ?? invoice?.siteId ?? null,
      method: p.method ?? null, cents: Math.abs(c), by: p.receivedBy ?? null, payment: p, invoice });
  }
  const accounts = new Map(records.all('group-accounts').map((a) => [String(a.id), a]));
  for (const t of records.all('group-account-transactions')) {
    if (t.type !== 'DEPOSIT') continue;
    const account = accounts.get(String(t.accountId)) ?? null;
    keep({ kind: 'DEPOSIT', id: t.id, at: new Date(t.createdAt ?? '').getTime(), siteId: t.siteId ?? account?.siteId ?? null,
      method: t.method ?? null, cents: Math.abs(cents(t.amount) ?? 0), by: t.by ?? null, deposit: t, account: account?.name ?? null });
  }
  for (const t of records.all('wallets/transactions')) {
    if (t.type !== 'DEPOSIT') continue;
    keep({ kind: 'DEPOSIT', id: t.id, at: new Date(t.createdAt ?? '').getTime(), siteId: t.siteId ?? null, method: t.method ?? null,
      cents: Math.abs(cents(t.amount) ?? 0), by: t.by ?? null, deposit: t, account: 'Wallet' });
  }
  return out.sort((a, b) => a.at - b.at);
}

// The payments (refunds negative) received in [lo, hi) within the site scope, oldest first.
function paymentsBetween(store, lo, hi, sites) {
  return allPayments(store)
    .filter((e) => !Number.isNaN(e.at) && e.at >= lo && e.at < hi && inScope(sites, e.siteId))
    .sort((a, b) => a.at - b.at);
}

const patientOf = (invoice) => invoice?.patient ?? null;
const patientNameOf = (invoice) => {
  const p = patientOf(invoice);
  return p ? `${text(p.firstName)} ${text(p.lastName)}`.trim() : '';
};

// The invoices created in [lo, hi) within the site scope, oldest first, each with its payments.
function invoicesBetween(store, lo, hi, sites) {
  const all = store.query('invoices', '', { sites: scopeIds(sites) })
    .map((i) => ({ invoice: i, at: new Date(i.createdAt ?? '').getTime() }))
    .filter((e) => !Number.isNaN(e.at) && e.at >= lo && e.at < hi)
    .sort((a, b) => a.at - b.at);
  return all.map(({ invoice }) => ({ invoice, payments: invoices.paymentsOf(store, invoice.id) }));
}

// Net paid on an invoice in hundredths (refunds taken off), older top-level payments included.
function netPaidCents(store, invoiceId) {
  const filed = invoices.paymentsOf(store, invoiceId);
  return filed.reduce((sum, p) => sum + (cents(p.amount) ?? 0), 0);
}

function invoiceById(store, id) {
  return id === undefined || id === null || id === '' ? null : store.get('invoices', '', String(id));
}

// Where a payment's money came from, and so where its refund goes back: a group or antenatal
// account ("account:<id>"), the wallet, or the till ("cash": cash, mobile money, card …).
function sourceOf(store, p) {
  if (p.source) return p.source;
  if (p.method === 'WALLET') return 'wallet';
  if (p.method === 'ACCOUNT') {
    const id = p.accountId ?? store.listAll('group-accounts').find((a) => a.name === p.reference)?.id;
    return id ? `account:${id}` : 'cash';
  }
  return 'cash';
}

// What each source paid on the invoice and has not had back, in the order first paid.
function refundableBySource(store, invoiceId) {
  const left = new Map();
  for (const p of invoices.paymentsOf(store, invoiceId)) {
    const key = sourceOf(store, p);
    left.set(key, (left.get(key) ?? 0) + (cents(p.amount) ?? 0));
  }
  return left;
}

// Money back to a wallet: its balance and a REFUND line.
function creditWallet(store, invoice, amountCents, at) {
  const patientId = String(invoice.patientId);
  const wallet = store.get('wallets', '', patientId);
  const balance = cents(wallet?.balance) ?? 0;
  const record = { id: patientId, patientId, ...(wallet ?? {}), balance: shillings(balance + amountCents), updatedAt: at };
  if (wallet) store.update('wallets', '', record);
  else store.insert('wallets', '', { ...record, createdAt: at });
  store.insert('wallets/transactions', patientId, {
    id: newId(), walletId: patientId, type: 'REFUND', amount: shillings(amountCents),
    description: `Refund of ${invoice.invoiceNumber}`, invoiceId: invoice.id, createdAt: at, updatedAt: at,
  });
}

// A refund of an invoice, never more than is paid and not yet refunded (a 400 naming the amount),
// goes back the way the money came: what a group or antenatal account paid is credited to it (a
// REFUND line on its statement), what the wallet paid to the wallet, and only the rest goes out in
// `method` (cash, mobile money, card), or to the wallet with `toWallet`. Each part is a negative
// payment under the invoice; only the part paid out moves money. `actor` {id, fullName} is who
// does it. Runs inside the caller's transaction; answers the payments, the one paid out last.
function refundInvoiceMoney(store, invoiceId, { amountCents, method, reason, actor, toWallet = false, at = now(), prefix = 'REFUND: ' }) {
  const invoice = invoiceById(store, invoiceId);
  if (!invoice) throw notFound();
  const left = netPaidCents(store, invoice.id);
  if (amountCents > left) {
    throw new HttpError(400, 'ABOVE_PAID', `At most UGX ${shillings(Math.max(0, left)).toLocaleString('en-US')} can be refunded on this invoice.`,
      { field: 'amount' });
  }
  const { ledgerLine } = require('./group-accounts.cjs');
  const ctx = { session: { user: { id: actor?.id ?? null, fullName: actor?.fullName ?? '' } } };
  const bySource = refundableBySource(store, invoice.id);
  const parts = [];
  let rest = amountCents;
  for (const [source, refundable] of bySource) {
    if (source === 'cash' || rest <= 0 || refundable <= 0) continue;
    const part = Math.min(rest, refundable);
    parts.push({ source, cents: part });
    rest -= part;
  }
  if (rest > 0) parts.push({ source: 'cash', cents: rest });
  const payments = [];
  for (const { source, cents: part } of parts) {
    let paidMethod = method;
    let accountId = null;
    if (source.startsWith('account:')) {
      accountId = source.slice('account:'.length);
      const account = store.get('group-accounts', '', accountId);
      if (!account) throw new HttpError(409, 'ACCOUNT_GONE', 'The account this invoice was paid from no longer exists.');
      const after = shillings((cents(account.balance) ?? 0) + part);
      store.update('group-accounts', '', { ...account, balance: after, updatedAt: at });
      ledgerLine(store, ctx, account, { type: 'REFUND', amountCents: part, after, invoice, reference: `${prefix}${reason}` });
      paidMethod = 'ACCOUNT';
    } else if (source === 'wallet' || toWallet) {
      if (!invoice.patientId) throw new HttpError(409, 'NO_PATIENT', 'This invoice names no patient whose wallet could take the refund.');
      creditWallet(store, invoice, part, at);
      paidMethod = 'WALLET';
    }
    payments.push(store.insert('invoices/payments', invoice.id, {
      id: `RFD-${newId().slice(0, 8).toUpperCase()}`, invoiceId: invoice.id, siteId: invoice.siteId ?? null,
      amount: shillings(-part), method: paidMethod, source, accountId, reference: `${prefix}${reason}`, receivedAt: at, receivedBy: actor?.id ?? null,
      createdAt: at, updatedAt: at,
    }));
  }
  invoices.settle(store, invoice);
  return payments;
}

// A refund paid out of an invoice (the finance office's payout), as refundInvoiceMoney; answers
// the last of its payments, with `payments` all of them.
function payRefund(store, invoiceId, { amountCents, method, reason, by, actor, at = now(), prefix = 'REFUND: ' }) {
  const payments = refundInvoiceMoney(store, invoiceId, { amountCents, method, reason, actor: actor ?? { id: by }, at, prefix });
  return { ...payments[payments.length - 1], payments };
}

// A refund paid out without an invoice: a negative payment of its own, at the site, so that the
// cashbook and the refund ledger see the money leave. Answers the payment.
function payRefundWithoutInvoice(store, { siteId, amountCents, method, reason, by, at = now() }) {
  return store.insert('payments', '', {
    id: `RFD-${newId().slice(0, 8).toUpperCase()}`, invoiceId: null, siteId: siteId ?? null, amount: shillings(-amountCents), method,
    source: 'cash', reference: `REFUND: ${reason}`, receivedAt: at, receivedBy: by ?? null, createdAt: at, updatedAt: at,
  });
}

// GET /api/invoices/lookup?number=  The invoice as the refund dialog reads it.
function lookupInvoice(ctx) {
  const number = (ctx.url.searchParams.get('number') ?? '').trim();
  if (!number) throw new HttpError(400, 'MISSING_FIELD', 'The invoice number is missing.', { field: 'number' });
  const { store } = ctx.app;
  const found = store.query('invoices', '', { filters: [{ names: ['invoiceNumber'], values: [number] }], sites: scopeIds(ctx.sites), limit: 1 })[0];
  if (!found) throw new HttpError(404, 'NOT_FOUND', `No invoice numbered ${number} was found.`);
  const full = invoices.fullInvoice(store, found);
  const paid = netPaidCents(store, found.id);
  const total = cents(found.totalAmount) ?? 0;
  return {
    status: 200,
    body: {
      ...full,
      patient: patientOf(found),
      payMethod: found.payMethod ?? null,
      items: (found.items ?? []).map((item) => ({
        id: item.id, description: item.description ?? item.name ?? '', quantity: item.quantity ?? 1,
        unitPrice: item.unitPrice ?? item.lineTotal ?? 0, lineTotal: item.lineTotal ?? 0,
      })),
      totalPaid: shillings(paid),
      balance: shillings(Math.max(0, total - paid)),
    },
  };
}

// GET /api/payments/search?q=&dateFrom=&dateTo=  Invoices by number (or a payment's receipt
// reference) and creation day (UTC+3).
function searchPayments(ctx) {
  const q = ctx.url.searchParams;
  const query = (q.get('q') ?? '').trim().toLowerCase();
  const [lo, hi] = dayRange(q.get('dateFrom') ?? '', q.get('dateTo') ?? '');
  const { store } = ctx.app;
  const rows = [];
  for (const { invoice, payments } of invoicesBetween(store, lo, hi, ctx.sites)) {
    if (query) {
      const hay = [invoice.invoiceNumber, invoice.id, ...payments.map((p) => p.id), ...payments.map((p) => p.reference)]
        .map((v) => text(v).toLowerCase());
      if (!hay.some((h) => h.includes(query))) continue;
    }
    const paid = payments.reduce((s, p) => s + (cents(p.amount) ?? 0), 0);
    const total = cents(invoice.totalAmount) ?? 0;
    rows.push({
      id: invoice.id, invoiceNumber: invoice.invoiceNumber ?? null, createdAt: invoice.createdAt,
      patientName: patientNameOf(invoice) || null, patientPhone: patientOf(invoice)?.phone ?? (invoice.patientId ? patientById(store, invoice.patientId)?.phone : null) ?? null,
      status: invoice.status, totalAmount: shillings(total), totalPaid: shillings(paid),
      balance: shillings(total - paid), itemCount: (invoice.items ?? []).length,
    });
    if (rows.length >= 500) break;
  }
  rows.reverse();
  return { status: 200, body: { data: rows } };
}

const ITEM_VOID = 'AUTO_REFUND: Item voided - ';

// GET /api/payments/refunds?dateFrom=&dateTo=  The refunds paid out in the days (UTC+3), newest
// first, amounts positive.
function refundLedger(ctx, staffName) {
  const q = ctx.url.searchParams;
  const [lo, hi] = dayRange((q.get('dateFrom') ?? '').trim(), (q.get('dateTo') ?? '').trim());
  const rows = paymentsBetween(ctx.app.store, lo, hi, ctx.sites)
    .filter((e) => e.cents < 0)
    .reverse()
    .map(({ payment: p, invoice, cents: c }) => {
      const reason = text(p.reference);
      return {
        id: p.id, date: p.receivedAt ?? p.createdAt, patientName: patientNameOf(invoice) || null,
        patientCode: patientOf(invoice)?.patientCode ?? null, invoiceNumber: invoice?.invoiceNumber ?? null,
        refType: reason.startsWith(ITEM_VOID) ? 'Item Void' : 'Refund', amount: shillings(-c), method: p.method ?? null,
        reason: reason || null, processedBy: staffName(p.receivedBy) || null,
      };
    });
  return { status: 200, body: { data: rows } };
}

module.exports = {
  dayStartUtc3, dayRange, DAY_MS, paymentsBetween, cashMovements, NO_CASH, refundInvoiceMoney, payRefundWithoutInvoice, invoicesBetween, netPaidCents, invoiceById, payRefund,
  lookupInvoice, searchPayments, refundLedger, patientNameOf, ITEM_VOID,
};
