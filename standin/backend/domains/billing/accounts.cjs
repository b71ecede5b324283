'use strict';
// Where else money comes from: the patient's wallet, group accounts
// (family, corporate, antenatal package), the insurance cover and the site's
// dollar rate.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { cents, shillings } = require('./money.cjs');
const inv = require('./invoices.cjs');
const { patientById } = require('../patients/api.cjs');
const fields = require('../../fields.cjs');
const { usdRateOf, usdRateRecordOf } = require('../orgsetup/api.cjs');
const { NO_ACCOUNT_FIGURES } = require('./group-accounts.cjs');
const { inScope } = require('../../site-access.cjs');
const { ledgerLine, requireChargeable } = require('./group-accounts.cjs');

const text = (v) => (v === undefined || v === null ? '' : String(v));

function walletOf(store, patientId) {
  return store.get('wallets', '', patientId) ?? { id: patientId, patientId, balance: 0 };
}

function saveWallet(store, wallet) {
  const at = now();
  const record = { ...wallet, updatedAt: at, createdAt: wallet.createdAt ?? at };
  return store.get('wallets', '', wallet.id) ? store.update('wallets', '', record) : store.insert('wallets', '', record);
}

function addTransaction(store, patientId, { type, amount, description, invoiceId = null }) {
  const at = now();
  store.insert('wallets/transactions', patientId, {
    id: newId(), walletId: patientId, type, amount: shillings(amount), description, invoiceId, createdAt: at, updatedAt: at,
  });
}

function getWallet(ctx) {
  inv.requireView(ctx);
  const w = walletOf(ctx.app.store, ctx.params.patientId);
  return { status: 200, body: { patientId: ctx.params.patientId, balance: w.balance } };
}

// Newest first.
function walletTransactions(ctx) {
  inv.requireView(ctx);
  const rows = ctx.app.store.list('wallets/transactions', ctx.params.patientId).reverse();
  return { status: 200, body: rows };
}

// POST /api/patients/:patientId/wallet/pay {invoiceId, amount}
async function payFromWallet(ctx) {
  inv.requireMoney(ctx);
  const body = await readJsonObject(ctx.req);
  const amount = inv.positiveCents(body.amount);
  const { store } = ctx.app;
  const patientId = ctx.params.patientId;
  return store.transaction(() => {
    const invoice = inv.loadInvoice(store, fields.id(body, 'invoiceId', 'The invoice'));
    if (text(invoice.patientId) !== patientId) {
      throw new HttpError(400, 'WRONG_PATIENT', 'This invoice belongs to another patient.');
    }
    inv.checkPayment(ctx, store, invoice, amount);
    const wallet = walletOf(store, patientId);
    const balance = cents(wallet.balance) ?? 0;
    // A wallet may go below zero down to its overdraft limit, no further.
    const limit = Math.max(cents(wallet.creditLimit) ?? 0, 0);
    if (amount > balance + limit) throw new HttpError(400, 'INSUFFICIENT_WALLET', 'Insufficient wallet balance for this amount.');
    saveWallet(store, { ...wallet, balance: shillings(balance - amount) });
    addTransaction(store, patientId, { type: 'PAYMENT', amount, description: `Invoice ${invoice.invoiceNumber}`, invoiceId: invoice.id });
    const paid = inv.addPayment(store, invoice, { amount, method: 'WALLET', reference: 'Wallet', by: ctx.session.user.id });
    return { status: 201, body: inv.fullInvoice(store, paid) };
  });
}

function accountsOf(store, patientId) {
  return store.listAll('group-accounts').filter((a) => (a.memberPatientIds ?? []).includes(patientId));
}

const accountFields = (a) => ({
  id: a.id, name: a.name, type: a.type, ownerName: a.ownerName ?? null, status: a.status, balance: a.balance,
  creditLimit: a.creditLimit ?? 0, ancPackageName: a.ancPackageName ?? null,
});


function byPatient(ctx) {
  if (NO_ACCOUNT_FIGURES.has(ctx.session.user.role)) {
    throw new HttpError(403, 'FORBIDDEN', '403: your role may not view group accounts.');
  }
  inv.requireView(ctx);
  return { status: 200, body: accountsOf(ctx.app.store, ctx.params.patientId).map(accountFields) };
}

// POST /api/group-accounts/:id/charge {invoiceId, amount, patientId}
async function chargeAccount(ctx) {
  inv.requireMoney(ctx);
  const body = await readJsonObject(ctx.req);
  const amount = inv.positiveCents(body.amount);
  const { store } = ctx.app;
  return store.transaction(() => {
    const account = store.get('group-accounts', '', ctx.params.id);
    if (!account) throw notFound();
    const invoice = inv.loadInvoice(store, fields.id(body, 'invoiceId', 'The invoice'));
    requireChargeable(account);
    if (!(account.memberPatientIds ?? []).includes(text(invoice.patientId))) {
      throw new HttpError(400, 'NOT_A_MEMBER', `The patient is not a member of ${account.name}.`);
    }
    inv.checkPayment(ctx, store, invoice, amount);
    const balance = cents(account.balance) ?? 0;
    const limit = cents(account.creditLimit) ?? 0;
    if (amount > balance + limit) throw new HttpError(400, 'INSUFFICIENT_ACCOUNT', `${account.name} has too little left for this amount.`);
    const after = shillings(balance - amount);
    store.update('group-accounts', '', { ...account, balance: after, updatedAt: now() });
    ledgerLine(store, ctx, account, { type: 'CHARGE', amountCents: amount, after, invoice });
    const paid = inv.addPayment(store, invoice, { amount, method: 'ACCOUNT', reference: account.name, by: ctx.session.user.id, accountId: account.id });
    return { status: 201, body: inv.fullInvoice(store, paid) };
  });
}

// GET /api/finance/usd-rate?site_id=: the site's official rate (null when none), who set it and when.
function usdRate(ctx) {
  inv.requireView(ctx);
  const siteId = ctx.url.searchParams.get('site_id') ?? '';
  const rate = usdRateOf(ctx.app.store, siteId);
  const { setByName, setAt } = usdRateRecordOf(ctx.app.store, siteId);
  return { status: 200, body: { siteId, rate, source: 'official', setByName, setAt } };
}

// GET /api/wallet-accounts?site_id=: every wallet with its patient (names, code, phone), of the
// patients of that site when one is given, within the user's sites; largest balance first.
function walletAccounts(ctx) {
  inv.requireView(ctx);
  const site = ctx.url.searchParams.get('site_id') ?? '';
  const { store } = ctx.app;
  const out = [];
  for (const w of store.listAll('wallets')) {
    const p = patientById(store, w.patientId ?? w.id);
    const siteId = p?.siteId ?? null;
    if (site && siteId !== site) continue;
    if (!inScope(ctx.sites, siteId)) continue;
    out.push({
      id: w.id, patientId: w.patientId ?? w.id, balance: w.balance ?? 0, creditLimit: w.creditLimit ?? 0,
      patient: p ? { id: p.id, firstName: p.firstName ?? '', lastName: p.lastName ?? '', patientCode: p.patientCode ?? null, phone: p.phone ?? null } : null,
      updatedAt: w.updatedAt ?? null,
    });
  }
  out.sort((a, b) => (cents(b.balance) ?? 0) - (cents(a.balance) ?? 0));
  return { status: 200, body: out };
}

// PATCH /api/patients/:patientId/wallet/credit-limit {creditLimit}: the overdraft allowed, 0 for none.
async function setCreditLimit(ctx) {
  const body = await readJsonObject(ctx.req);
  const limit = cents(body.creditLimit);
  if (limit === null || limit < 0) {
    throw new HttpError(400, 'BAD_LIMIT', 'Enter the overdraft limit as a number of 0 or more.', { field: 'creditLimit' });
  }
  const { store } = ctx.app;
  const patientId = ctx.params.patientId;
  const patient = patientById(store, patientId);
  if (!patient || !inScope(ctx.sites, patient.siteId ?? null)) throw notFound();
  return store.transaction(() => {
    const wallet = saveWallet(store, { ...walletOf(store, patientId), creditLimit: shillings(limit) });
    return { status: 200, body: { patientId, balance: wallet.balance ?? 0, creditLimit: wallet.creditLimit } };
  });
}

// POST /api/patients/:patientId/wallet/drain {reason}: a positive balance set to 0 with a DEBIT
// that names the reason.
async function drainWallet(ctx) {
  const body = await readJsonObject(ctx.req);
  const reason = fields.text(body, 'reason', 'The reason', { required: true, max: 500 });
  const { store } = ctx.app;
  const patientId = ctx.params.patientId;
  const patient = patientById(store, patientId);
  if (!patient || !inScope(ctx.sites, patient.siteId ?? null)) throw notFound();
  return store.transaction(() => {
    const wallet = walletOf(store, patientId);
    const balance = cents(wallet.balance) ?? 0;
    if (balance <= 0) throw new HttpError(409, 'NOTHING_TO_DRAIN', 'This wallet holds no balance to drain.');
    saveWallet(store, { ...wallet, balance: 0 });
    const at = now();
    store.insert('wallets/transactions', patientId, {
      id: newId(), walletId: patientId, type: 'DEBIT', amount: shillings(balance), description: `Balance drained: ${reason}`,
      reference: null, createdAt: at, updatedAt: at, by: ctx.session.user.id,
    });
    return { status: 200, body: { patientId, previousBalance: shillings(balance), balance: 0 } };
  });
}

module.exports = { getWallet, walletTransactions, payFromWallet, byPatient, chargeAccount, usdRate, walletAccounts, setCreditLimit, drainWallet };

// POST /api/group-accounts/charge-split {invoiceId, patientId, allocations:
// [{accountId, amount, notes?}]}: every account charged, or none.
async function chargeSplit(ctx) {
  inv.requireMoney(ctx);
  const body = await readJsonObject(ctx.req);
  if (!Array.isArray(body.allocations) || body.allocations.length === 0) {
    throw new HttpError(400, 'BAD_ALLOCATIONS', 'Give at least one account and amount.', { field: 'allocations' });
  }
  const allocations = body.allocations.map((a) => ({
    accountId: text(a?.accountId), amount: inv.positiveCents(a?.amount),
    notes: a && typeof a === 'object' ? fields.text(a, 'notes', 'The note', { max: 200 }) ?? '' : '',
  }));
  const { store } = ctx.app;
  return store.transaction(() => {
    const invoice = inv.loadInvoice(store, fields.id(body, 'invoiceId', 'The invoice'));
    const total = allocations.reduce((s, a) => s + a.amount, 0);
    inv.checkPayment(ctx, store, invoice, total);
    let current = invoice;
    for (const a of allocations) {
      const account = store.get('group-accounts', '', a.accountId);
      if (!account) throw new HttpError(400, 'BAD_ACCOUNT', 'One of the accounts no longer exists.');
      requireChargeable(account);
      if (!(account.memberPatientIds ?? []).includes(text(invoice.patientId))) {
        throw new HttpError(400, 'NOT_A_MEMBER', `The patient is not a member of ${account.name}.`);
      }
      const balance = cents(account.balance) ?? 0;
      const limit = cents(account.creditLimit) ?? 0;
      if (a.amount > balance + limit) throw new HttpError(400, 'INSUFFICIENT_ACCOUNT', `${account.name} has too little left for this amount.`);
      const after = shillings(balance - a.amount);
      const at = now();
      store.update('group-accounts', '', { ...account, balance: after, updatedAt: at });
      ledgerLine(store, ctx, account, { type: 'CHARGE', amountCents: a.amount, after, invoice, reference: a.notes || null });
      current = inv.addPayment(store, current, { amount: a.amount, method: 'ACCOUNT', reference: a.notes || account.name, by: ctx.session.user.id,
        accountId: account.id });
    }
    return { status: 201, body: inv.fullInvoice(store, current) };
  });
}

module.exports.chargeSplit = chargeSplit;
