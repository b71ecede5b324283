'use strict';
// Antenatal package accounts: group accounts of type "ANC" that carry the mother
// (`linkedPatientId`, also a member), her expected delivery date (`dueDate`), the package and its
// price. Listed within the user's sites, enrolled with an optional opening deposit (the account's
// first ledger line), and read by mother: her newest active account with its statement. Deposits
// use the group account's own deposit route.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { shillings } = require('./money.cjs');
const { patientById } = require('../patients/api.cjs');
const { inScope, requireSite } = require('../../site-access.cjs');
const fields = require('../../fields.cjs');
const { ledgerLine, statementOf, MANAGE_ROLES } = require('./group-accounts.cjs');

const METHODS = ['CASH', 'MOMO_MANUAL', 'BANK', 'CHEQUE'];
const text = (v) => (v === undefined || v === null ? '' : String(v));

function motherOf(store, account) {
  const pid = account.linkedPatientId ?? (account.memberPatientIds ?? [])[0] ?? null;
  return pid === null ? null : patientById(store, text(pid));
}

function patientBrief(p) {
  if (!p) return null;
  return { id: p.id, firstName: p.firstName ?? '', lastName: p.lastName ?? '', phone: p.phone ?? null,
    patientId: p.patientNumber ?? p.patientCode ?? null };
}

// Ledger lines per account, counted in one pass.
function txCounts(store) {
  const counts = new Map();
  const rows = store.db.prepare(
    `SELECT data ->> '$.accountId' AS accountId, count(*) AS n FROM records
       WHERE collection = 'group-account-transactions' GROUP BY data ->> '$.accountId'`,
  ).all();
  for (const r of rows) counts.set(text(r.accountId), r.n);
  return counts;
}

function view(store, account, txCount) {
  const mother = motherOf(store, account);
  return {
    ...account,
    linkedPatientId: account.linkedPatientId ?? mother?.id ?? null,
    patient: patientBrief(mother),
    dueDate: account.dueDate ?? null,
    ancPackageName: account.ancPackageName ?? null,
    ancPackageAmount: account.ancPackageAmount ?? null,
    txCount,
  };
}

const isAnc = (a) => a.type === 'ANC';
// Newest first; of two made in the same instant, the later stored.
const newestFirst = (list) => list.reverse().sort((a, b) => text(b.createdAt).localeCompare(text(a.createdAt)));

// GET /api/anc-accounts: every antenatal account within the user's sites, newest first.
function list(ctx) {
  const { store } = ctx.app;
  const counts = txCounts(store);
  const out = newestFirst(store.listAll('group-accounts').filter((a) => isAnc(a) && inScope(ctx.sites, a.siteId ?? null)))
    .map((a) => view(store, a, counts.get(text(a.id)) ?? 0));
  return { status: 200, body: out };
}

// POST /api/anc-accounts {patientId, dueDate, notes, initialDeposit, depositMethod,
// depositReference, ancPackageName, ancPackageAmount}: the new account; an opening deposit above 0
// is its first DEPOSIT line. Empty texts mean "not given".
async function enrol(ctx) {
  const body = await readJsonObject(ctx.req);
  const patientId = fields.id(body, 'patientId', 'The patient');
  const dueDate = fields.date(body, 'dueDate', 'The expected delivery date', { required: false });
  const notes = fields.text(body, 'notes', 'The note', { multiline: true, max: 2000 }) || null;
  const deposit = fields.amountCents(body, 'initialDeposit', 'The opening deposit', { required: false, minExclusive: false });
  const method = fields.oneOf(body, 'depositMethod', 'The deposit method', METHODS, { required: false, fallback: 'CASH' });
  const reference = fields.text(body, 'depositReference', 'The reference', { max: 120 }) || null;
  const packageName = fields.text(body, 'ancPackageName', 'The package', { max: 120 }) || null;
  const packageCents = fields.amountCents(body, 'ancPackageAmount', 'The package amount', { required: false, minExclusive: false });
  const { store } = ctx.app;
  const mother = patientById(store, patientId);
  if (!mother || !inScope(ctx.sites, mother.siteId ?? null)) {
    throw new HttpError(400, 'BAD_PATIENT', 'That patient is not in the register.', { field: 'patientId' });
  }
  const siteId = mother.siteId ?? null;
  requireSite(ctx.sites, siteId);
  const name = [mother.firstName, mother.lastName].filter(Boolean).join(' ');
  return store.transaction(() => {
    const at = now();
    const opening = deposit !== null && deposit > 0 ? deposit : 0;
    const account = store.insert('group-accounts', '', {
      id: newId(), name: `ANC — ${name}`, type: 'ANC', status: 'ACTIVE', ownerName: name, ownerPhone: mother.phone ?? null,
      balance: shillings(opening), creditLimit: 0, memberPatientIds: [mother.id], linkedPatientId: mother.id, dueDate,
      ancPackageName: packageName, ancPackageAmount: packageCents === null ? null : shillings(packageCents), notes, siteId,
      createdBy: ctx.session.user.id ?? null, createdAt: at, updatedAt: at,
    });
    if (opening > 0) {
      ledgerLine(store, ctx, account, { type: 'DEPOSIT', amountCents: opening, after: shillings(opening), patientId: mother.id,
        reference, method, notes: 'Opening deposit' });
    }
    return { status: 201, body: view(store, account, opening > 0 ? 1 : 0) };
  });
}

// GET /api/anc-accounts/patient/:patientId: the mother's newest active account with its statement.
function byMother(ctx) {
  const { store } = ctx.app;
  const pid = ctx.params.patientId;
  const account = newestFirst(store.listAll('group-accounts')
    .filter((a) => isAnc(a) && a.status === 'ACTIVE' && text(motherOf(store, a)?.id ?? a.linkedPatientId) === pid
      && inScope(ctx.sites, a.siteId ?? null)))[0];
  if (!account) throw notFound();
  const transactions = statementOf(store, account.id);
  return { status: 200, body: { ...view(store, account, transactions.length), transactions } };
}

// Reads: the managers and the cashier who only looks; writes: the managers, by role.
const read = { roles: [...MANAGE_ROLES, 'CASHIER_EXTRA'] };

module.exports = {
  ancAccountRoutes: [
    { method: 'GET', path: '/api/anc-accounts', handler: list, needs: read },
    { method: 'POST', path: '/api/anc-accounts', fields: { patientId: 'id', dueDate: 'date', notes: { kind: 'note', max: 2000 }, initialDeposit: 'amount', depositMethod: 'text', depositReference: { kind: 'text', max: 120 }, ancPackageName: { kind: 'text', max: 120 }, ancPackageAmount: 'amount' }, ids: { patientId: 'patients' }, handler: enrol, needs: { roles: MANAGE_ROLES } },
    { method: 'GET', path: '/api/anc-accounts/patient/:patientId', handler: byMother, needs: read },
  ],
};
