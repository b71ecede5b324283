'use strict';
// A group account's detail, deposits, members and ledger. An account record holds
// `memberPatientIds`, `balance` (negative: money owed) and `creditLimit`; its ledger lines are the
// collection "group-account-transactions" (`accountId`, a positive `amount` by `type`), written by
// `ledgerLine` for every charge and deposit, so the statement and the balance always agree.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { cents, shillings } = require('./money.cjs');
const { patientById } = require('../patients/api.cjs');
const { inScope, allowedSites, sessionSite, keptSite, requireVisible } = require('../../site-access.cjs');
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
// The balance an account was set up with: its amount carries its own sign.
const OPENING = 'OPENING_BALANCE';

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
    patientId: pid, patientName: patientName(patient), performerName: ctx.session.user.fullName ?? '', by: ctx.session.user.id ?? null,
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
      id: t.id, type: t.type, amount: shillings(t.type === OPENING ? c : DEBIT_TYPES.has(t.type) ? -Math.abs(c) : Math.abs(c)), createdAt: t.createdAt,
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
    // The stored count follows, so the list's figure agrees with the detail's members.
    if (!ids.includes(patientId)) store.update('group-accounts', '', { ...account, memberPatientIds: [...ids, patientId], memberCount: ids.length + 1, updatedAt: now() });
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
    store.update('group-accounts', '', { ...account, memberPatientIds: ids.filter((id) => id !== ctx.params.patientId), memberCount: ids.length - 1, updatedAt: now() });
    return { status: 200, body: { removed: true } };
  });
}

// The kinds a client may open: the finance office's and the insurance screen's dialogs between
// them. Antenatal package accounts come from their own enrolment.
const ACCOUNT_TYPES = new Set(['FAMILY', 'CORPORATE', 'OTHER', 'NGO', 'GOVERNMENT']);
const ACCOUNT_STATUSES = ['ACTIVE', 'SUSPENDED', 'CLOSED', 'OVERDUE'];

const optionalText = (body, field, label, max) => fields.text(body, field, label, { max }) || null;

// The site a new account is filed under when the body names none: this computer's clinic when the
// user works there, else the user's first site.
function homeSite(ctx) {
  return sessionSite(allowedSites(ctx.app.store, ctx.session.user), ctx.app.clinicSiteId)?.id ?? null;
}

function siteFor(ctx, body) {
  const given = fields.text(body, 'siteId', 'The site', { max: 100 });
  if (!given) return homeSite(ctx);
  if (!ctx.app.store.get('sites', '', given)) throw new HttpError(400, 'BAD_FIELD', 'The site was not found.', { field: 'siteId' });
  if (!inScope(ctx.sites, given)) throw new HttpError(400, 'BAD_FIELD', 'The site is not one you work at.', { field: 'siteId' });
  return given;
}

// POST /api/group-accounts {name, type, ownerName, ownerPhone, ownerEmail, creditLimit, notes,
// siteId}: a new account opens with nothing in it and no members; its money moves only by
// deposits and charges, so a balance in the body is not taken.
async function create(ctx) {
  const body = await readJsonObject(ctx.req);
  const name = fields.text(body, 'name', 'The account name', { required: true, max: 200 });
  const type = text(body.type).trim();
  if (!ACCOUNT_TYPES.has(type)) {
    throw new HttpError(400, 'BAD_FIELD', 'Choose the account type: FAMILY, CORPORATE, OTHER, NGO or GOVERNMENT.', { field: 'type' });
  }
  const limit = fields.amountCents(body, 'creditLimit', 'The credit limit', { required: false, min: 0, minExclusive: false, fallback: 0 });
  const at = now();
  const record = {
    id: newId(), name, type, status: 'ACTIVE', balance: 0, creditLimit: shillings(limit), memberCount: 0, memberPatientIds: [],
    ownerName: optionalText(body, 'ownerName', 'The owner name', 200), ownerPhone: optionalText(body, 'ownerPhone', 'The owner phone', 40),
    ownerEmail: optionalText(body, 'ownerEmail', 'The owner e-mail', 200), notes: fields.text(body, 'notes', 'The notes', { multiline: true, max: 2000 }) || null,
    siteId: siteFor(ctx, body), createdAt: at, updatedAt: at,
  };
  ctx.app.store.transaction(() => {
    ctx.app.store.insert('group-accounts', '', record);
    if (limit !== 0) recordLimit(ctx.app.store, ctx, record, 0, record.creditLimit);
  });
  return { status: 201, body: record };
}

// Who may move a credit limit once an account is open: lending on an account is the accountants'
// and the administrators' decision, not the desk's; the cashiers keep deposits, members and
// suspension. (The managing roles' new-account form carries the starting limit; it is noted too.)
const LIMIT_ROLES = new Set(['ACCOUNTANT', 'SITE_ADMIN', 'ORG_ADMIN', 'INSTITUTIONAL_OWNER', 'PLATFORM_SUPER_ADMIN']);
const LIMIT_REFUSED = () => new HttpError(403, 'FORBIDDEN', 'Only an accountant or an administrator may change a credit limit.', { field: 'creditLimit' });

// One line of the audit trail for a credit limit set or moved (shillings).
function recordLimit(store, ctx, account, from, to) {
  const at = now();
  store.insert('audit-events', '', {
    id: newId(), action: 'GROUP_ACCOUNT_CREDIT_LIMIT', userId: ctx.session.user.id, userName: ctx.session.user.fullName ?? null,
    subjectId: account.id, siteId: account.siteId ?? null, from, to, createdAt: at, updatedAt: at,
  });
}

// The fields an edit takes (a balance never: it moves only by deposits and charges, which write
// the ledger, so a balance in the body would leave the statement disagreeing with it).
const EDIT_FIELDS = {
  id: 'id', name: { kind: 'text', max: 200 }, type: [...ACCOUNT_TYPES], status: ACCOUNT_STATUSES,
  ownerName: { kind: 'text', max: 200 }, ownerPhone: { kind: 'text', max: 40 }, ownerEmail: { kind: 'text', max: 200 },
  creditLimit: 'amount', notes: { kind: 'note', max: 2000 }, memberPatientIds: { kind: 'list', of: 'id' }, siteId: 'id',
};

// PATCH /api/group-accounts/:id: the account's own details and status.
async function edit(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  if ('id' in body && String(body.id) !== ctx.params.id) {
    throw new HttpError(400, 'BAD_FIELD', 'The id in the body is not the account\'s.', { field: 'id' });
  }
  if ('name' in body) fields.text(body, 'name', 'The account name', { required: true, max: 200 });
  const limit = 'creditLimit' in body
    ? fields.amountCents(body, 'creditLimit', 'The credit limit', { required: false, min: 0, minExclusive: false, fallback: 0 }) : null;
  return store.transaction(() => {
    const existing = store.get('group-accounts', '', ctx.params.id);
    if (!existing) throw notFound();
    requireVisible(ctx, existing, 'group-accounts', '');
    const siteId = keptSite(ctx.sites, existing, body);
    const merged = { ...existing, ...body, id: existing.id, siteId, createdAt: existing.createdAt, updatedAt: now() };
    if (Array.isArray(body.memberPatientIds)) merged.memberCount = body.memberPatientIds.length;
    if (limit !== null) {
      const before = cents(existing.creditLimit) ?? 0;
      merged.creditLimit = shillings(limit);
      if (limit !== before) {
        if (!LIMIT_ROLES.has(ctx.session.user.role)) throw LIMIT_REFUSED();
        recordLimit(store, ctx, existing, shillings(before), shillings(limit));
      }
    }
    return { status: 200, body: store.update('group-accounts', '', merged) };
  });
}

// An account as a demo or a test sets it up, with the balance and members it starts from (a
// client's POST always opens at 0); a balance other than 0 comes with the OPENING_BALANCE ledger
// line that explains it (no money moved: the cashbook leaves it out). Kept when one of its id is
// already there.
function seedGroupAccount(store, record) {
  if (store.get('group-accounts', '', record.id)) return false;
  const at = record.createdAt ?? now();
  const account = store.insert('group-accounts', '', { status: 'ACTIVE', balance: 0, creditLimit: 0, memberPatientIds: [], ...record, createdAt: at,
    updatedAt: record.updatedAt ?? at });
  const opening = cents(account.balance) ?? 0;
  if (opening !== 0) {
    store.insert('group-account-transactions', '', {
      id: `${account.id}-opening`, accountId: account.id, type: OPENING, amount: shillings(opening), balanceAfter: shillings(opening),
      invoiceId: null, invoiceNumber: null, reference: 'Opening balance', method: null, notes: null, patientId: null, patientName: '',
      performerName: '', by: null, createdAt: at, updatedAt: at,
    });
  }
  return true;
}

// DELETE /api/group-accounts/:id: only an account that holds and owes nothing and has no
// statement; one with a statement keeps it (its deposits are in the cashbook) and is suspended
// instead.
function remove(ctx) {
  const { store } = ctx.app;
  return store.transaction(() => {
    const account = visibleAccount(ctx, ctx.params.id);
    const balance = cents(account.balance) ?? 0;
    if (balance !== 0) {
      throw new HttpError(409, 'ACCOUNT_HAS_BALANCE', balance > 0
        ? `${account.name} still holds UGX ${shillings(balance).toLocaleString('en-US')} and cannot be deleted.`
        : `${account.name} still owes UGX ${shillings(-balance).toLocaleString('en-US')} and cannot be deleted.`);
    }
    if (ledgerOf(store, account.id).length) {
      throw new HttpError(409, 'ACCOUNT_HAS_STATEMENT', `${account.name} has a statement and cannot be deleted; suspend it instead.`);
    }
    store.remove('group-accounts', '', account.id);
    return { status: 200, body: { ok: true } };
  });
}

// An account is charged only while it is ACTIVE: never a suspended, closed or overdue one.
function requireChargeable(account) {
  if (account.status === 'ACTIVE' || account.status === undefined) return;
  const word = String(account.status ?? '').toLowerCase();
  throw new HttpError(409, account.status === 'SUSPENDED' ? 'ACCOUNT_SUSPENDED' : 'ACCOUNT_NOT_ACTIVE', `${account.name} is ${word} and cannot be charged.`);
}

const manage = { roles: MANAGE_ROLES };

module.exports = {
  NO_ACCOUNT_FIGURES,
  patientsWithGroupAccount,
  ledgerLine,
  statementOf,
  MANAGE_ROLES,
  seedGroupAccount,
  requireChargeable,
  groupAccountRoutes: [
    { method: 'DELETE', path: '/api/group-accounts/:id', fields: {}, handler: remove, needs: manage },
    { method: 'POST', path: '/api/group-accounts', fields: { name: { kind: 'text', max: 200 }, type: 'text', creditLimit: 'amount', ownerName: { kind: 'text', max: 200 }, ownerPhone: { kind: 'text', max: 40 }, ownerEmail: { kind: 'text', max: 200 }, notes: { kind: 'note', max: 2000 }, siteId: 'id' }, handler: create, needs: manage },
    { method: 'GET', path: '/api/group-accounts/:accountId/transactions', handler: transactions, needs: { feature: ['billing', 'finance', 'patients'] } },
    { method: 'GET', path: '/api/group-accounts/:id', handler: detail, needs: { feature: ['billing', 'finance', 'patients', 'visits'] } },
    { method: 'PATCH', path: '/api/group-accounts/:id', fields: EDIT_FIELDS, ids: { 'memberPatientIds[]': 'patients' }, handler: edit, needs: manage },
    { method: 'POST', path: '/api/group-accounts/:id/deposit', fields: { amount: 'amount', method: 'text', reference: { kind: 'text', max: 120 }, notes: 'note' }, handler: deposit, needs: manage },
    { method: 'POST', path: '/api/group-accounts/:id/members', fields: { patientId: 'id' }, ids: { patientId: 'patients' }, handler: addMember, needs: manage },
    { method: 'DELETE', path: '/api/group-accounts/:id/members/:patientId', fields: {}, handler: removeMember, needs: manage },
  ],
};
