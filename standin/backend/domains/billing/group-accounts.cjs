'use strict';
// A group account's detail, deposits, members and ledger. An account record holds
// `memberPatientIds`, `balance` (negative: money owed) and `creditLimit`; its ledger lines are the
// collection "group-account-transactions" (`accountId`, a positive `amount` by `type`), written by
// `ledgerLine` for every charge and deposit, so the statement and the balance always agree.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { cents, shillings } = require('./money.cjs');
const { patientById } = require('../patients/api.cjs');
const { inScope } = require('../../site-access.cjs');
const fields = require('../../fields.cjs');

// Clinical roles see no account figures.
const NO_ACCOUNT_FIGURES = new Set(['NURSE', 'DOCTOR']);

// The ids of the patients who belong to a group account other than an antenatal package account:
// those the billing desk offers "Pay" from an account. Empty for a role that sees no accounts.
function patientsWithGroupAccount(ctx) {
  const ids = new Set();
  if (NO_ACCOUNT_FIGURES.has(ctx.session.user.role)) return ids;
  for (const account of ctx.app.store.listAll('group-accounts')) {
    if (account.type === 'ANC' || (account.ancPackageName !== undefined && account.ancPackageName !== null)) continue;
    // As the by-patient read matches them: the id as its address gives it, a text.
    for (const id of account.memberPatientIds ?? []) if (typeof id === 'string') ids.add(id);
  }
  return ids;
}

// The roles that manage accounts (deposits, members, suspension).
const MANAGE_ROLES = ['CASHIER', 'ACCOUNTANT', 'SITE_ADMIN', 'ORG_ADMIN', 'INSTITUTIONAL_OWNER', 'PLATFORM_SUPER_ADMIN'];
const DEBIT_TYPES = new Set(['CHARGE', 'DEBIT', 'PAYMENT']);

const text = (v) => (v === undefined || v === null ? '' : String(v));
const patientName = (p) => (p ? [p.firstName, p.lastName].filter(Boolean).join(' ') : '');

// Appends one ledger line for an account whose balance has just become `after` (shillings).
function ledgerLine(store, ctx, account, { type, amountCents, after, invoice = null, patientId = null, reference = null, method = null, notes = null }) {
  const at = now();
  const pid = patientId ?? invoice?.patientId ?? null;
  const patient = pid ? patientById(store, text(pid)) : null;
  return store.insert('group-account-transactions', '', {
    id: newId(), accountId: account.id, type, amount: shillings(amountCents), balanceAfter: after,
    invoiceId: invoice?.id ?? null, invoiceNumber: invoice?.invoiceNumber ?? null, reference, method, notes,
    patientId: pid, patientName: patientName(patient), performerName: ctx.session.user.fullName ?? '',
    createdAt: at, updatedAt: at,
  });
}

function ledgerOf(store, accountId) {
  return store.db.prepare(
    `SELECT data FROM records WHERE collection = 'group-account-transactions' AND data ->> '$.accountId' = ?
       ORDER BY data ->> '$.createdAt' DESC, seq DESC`,
  ).all(String(accountId)).map((row) => JSON.parse(row.data));
}

// The account within the user's sites, or 404.
function visibleAccount(ctx, id) {
  const account = ctx.app.store.get('group-accounts', '', id);
  if (!account || !inScope(ctx.sites, account.siteId ?? null)) throw notFound();
  return account;
}

// GET /api/group-accounts/:accountId/transactions: newest first, amounts as stored (positive).
function transactions(ctx) {
  visibleAccount(ctx, ctx.params.accountId);
  return { status: 200, body: ledgerOf(ctx.app.store, ctx.params.accountId) };
}

function member(store, patientId) {
  const p = patientById(store, patientId);
  return {
    patientId,
    patient: p ? { id: p.id, firstName: p.firstName ?? '', lastName: p.lastName ?? '', patientNumber: p.patientNumber ?? p.patientCode ?? null, phone: p.phone ?? null } : null,
  };
}

// GET /api/group-accounts/:id: the record with its members and its statement, newest first, charges
// negative.
// An account's statement, newest first, charges negative.
function statementOf(store, accountId) {
  return ledgerOf(store, accountId).map((t) => {
    const c = cents(t.amount) ?? 0;
    return {
      id: t.id, type: t.type, amount: shillings(DEBIT_TYPES.has(t.type) ? -Math.abs(c) : Math.abs(c)), createdAt: t.createdAt,
      invoiceNumber: t.invoiceNumber ?? null, reference: t.reference ?? null, notes: t.notes ?? null, patientName: t.patientName || null,
      balanceAfter: t.balanceAfter ?? null, performerName: t.performerName || null, method: t.method ?? null,
    };
  });
}

function detail(ctx) {
  const { store } = ctx.app;
  const account = visibleAccount(ctx, ctx.params.id);
  const statement = statementOf(store, account.id);
  const members = (account.memberPatientIds ?? []).map((pid) => member(store, text(pid)));
  return {
    status: 200,
    body: { ...account, ownerPhone: account.ownerPhone ?? null, ownerEmail: account.ownerEmail ?? null, members, memberCount: members.length, transactions: statement },
  };
}

const METHODS = new Set(['CASH', 'MOMO_MANUAL', 'BANK', 'CHEQUE']);

// POST /api/group-accounts/:id/deposit {amount, method, reference, notes}: {transaction, newBalance}.
async function deposit(ctx) {
  const body = await readJsonObject(ctx.req);
  const amountCents = cents(body.amount);
  if (amountCents === null || amountCents <= 0) {
    throw new HttpError(400, 'BAD_AMOUNT', 'Enter the deposit as a number above 0 (no commas).', { field: 'amount' });
  }
  const method = text(body.method) || 'CASH';
  if (!METHODS.has(method)) throw new HttpError(400, 'BAD_METHOD', 'Choose a payment method.', { field: 'method' });
  const reference = fields.text(body, 'reference', 'The reference', { max: 120 }) || null;
  const notes = fields.text(body, 'notes', 'The note', { max: 500 }) || null;
  const { store } = ctx.app;
  return store.transaction(() => {
    const account = visibleAccount(ctx, ctx.params.id);
    const after = shillings((cents(account.balance) ?? 0) + amountCents);
    store.update('group-accounts', '', { ...account, balance: after, updatedAt: now() });
    const line = ledgerLine(store, ctx, account, { type: 'DEPOSIT', amountCents, after, reference, method, notes });
    return { status: 201, body: { transaction: line, newBalance: after } };
  });
}

// POST /api/group-accounts/:id/members {patientId}
async function addMember(ctx) {
  const body = await readJsonObject(ctx.req);
  const patientId = fields.id(body, 'patientId', 'The patient');
  const { store } = ctx.app;
  return store.transaction(() => {
    const account = visibleAccount(ctx, ctx.params.id);
    if (!patientById(store, patientId)) throw new HttpError(400, 'BAD_PATIENT', 'That patient is not in the register.');
    const ids = (account.memberPatientIds ?? []).map(text);
    if (!ids.includes(patientId)) store.update('group-accounts', '', { ...account, memberPatientIds: [...ids, patientId], updatedAt: now() });
    return { status: 201, body: member(store, patientId) };
  });
}

// DELETE /api/group-accounts/:id/members/:patientId
function removeMember(ctx) {
  const { store } = ctx.app;
  return store.transaction(() => {
    const account = visibleAccount(ctx, ctx.params.id);
    const ids = (account.memberPatientIds ?? []).map(text);
    if (!ids.includes(ctx.params.patientId)) throw notFound();
    store.update('group-accounts', '', { ...account, memberPatientIds: ids.filter((id) => id !== ctx.params.patientId), updatedAt: now() });
    return { status: 200, body: { removed: true } };
  });
}

const manage = { roles: MANAGE_ROLES };

module.exports = {
  NO_ACCOUNT_FIGURES,
  patientsWithGroupAccount,
  ledgerLine,
  statementOf,
  MANAGE_ROLES,
  groupAccountRoutes: [
    { method: 'GET', path: '/api/group-accounts/:accountId/transactions', handler: transactions, needs: { feature: ['billing', 'finance', 'patients'] } },
    { method: 'GET', path: '/api/group-accounts/:id', handler: detail, needs: { feature: ['billing', 'finance', 'patients', 'visits'] } },
    { method: 'POST', path: '/api/group-accounts/:id/deposit', handler: deposit, needs: manage },
    { method: 'POST', path: '/api/group-accounts/:id/members', handler: addMember, needs: manage },
    { method: 'DELETE', path: '/api/group-accounts/:id/members/:patientId', handler: removeMember, needs: manage },
  ],
};
