'use strict';
// Group accounts. An account record holds `memberPatientIds`, `balance`
// (negative: money owed) and `creditLimit`; its ledger lines are the
// collection "group-account-transactions" (`accountId`). A charge writes one
// CHARGE line per allocation and one payment of the invoice.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { byField, money, cents } = require('../patients/shared.cjs');
const { invoiceFigures } = require('../patients/history.cjs');

// Clinical roles see no account figures.
const REFUSED = new Set(['NURSE', 'DOCTOR']);

function accountsOf(store, patientId) {
  return store.db.prepare(
    `SELECT data FROM records WHERE collection = 'group-accounts'
       AND EXISTS (SELECT 1 FROM json_each(records.data, '$.memberPatientIds') AS m WHERE m.value = ?) ORDER BY seq`,
  ).all(patientId).map((row) => JSON.parse(row.data));
}

function byPatient(ctx) {
  if (REFUSED.has(ctx.session.claims.role)) {
    throw new HttpError(403, 'FORBIDDEN', '403: your role may not view group accounts.');
  }
  return { status: 200, body: accountsOf(ctx.app.store, ctx.params.patientId) };
}

function transactions(ctx) {
  const store = ctx.app.store;
  if (!store.get('group-accounts', '', ctx.params.accountId)) throw notFound();
  const rows = byField(store, 'group-account-transactions', 'accountId', ctx.params.accountId,
    { order: "data ->> '$.createdAt' DESC, seq DESC" });
  return { status: 200, body: rows };
}

async function chargeSplit(ctx) {
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  const allocations = Array.isArray(body.allocations) ? body.allocations : null;
  if (!allocations || allocations.length === 0) throw new HttpError(400, 'BAD_BODY', 'Allocate an amount to at least one account.');
  return store.transaction(() => {
    const invoice = typeof body.invoiceId === 'string' ? store.get('invoices', '', body.invoiceId) : null;
    if (!invoice) throw new HttpError(404, 'NOT_FOUND', 'This invoice no longer exists.');
    const patient = store.get('patients', '', invoice.patientId) ?? {};
    const { balance } = invoiceFigures(store, invoice);
    let sum = 0;
    const checked = allocations.map((a) => {
      const amount = typeof a?.amount === 'number' ? a.amount : NaN;
      if (!(amount > 0)) throw new HttpError(400, 'BAD_AMOUNT', 'Each amount must be above 0.');
      const account = typeof a.accountId === 'string' ? store.get('group-accounts', '', a.accountId) : null;
      if (!account || !(account.memberPatientIds ?? []).includes(invoice.patientId)) {
        throw new HttpError(400, 'BAD_ACCOUNT', 'The patient is not a member of this account.');
      }
      if (account.status && account.status !== 'ACTIVE') throw new HttpError(400, 'ACCOUNT_SUSPENDED', `${account.name} is not active.`);
      if (cents(money(account.balance) + money(account.creditLimit)) < amount) {
        throw new HttpError(400, 'INSUFFICIENT_FUNDS', `${account.name} does not have enough available.`);
      }
      sum = cents(sum + amount);
      return { account, amount, notes: a.notes };
    });
    if (sum > cents(balance + 0.01)) throw new HttpError(400, 'OVERPAYMENT', 'The amounts exceed the balance due.');
    const at = now();
    const performerName = ctx.session.user.fullName;
    for (const { account, amount, notes } of checked) {
      const after = cents(money(account.balance) - amount);
      store.update('group-accounts', '', { ...account, balance: after, updatedAt: at });
      store.insert('group-account-transactions', '', {
        id: newId(), accountId: account.id, type: 'CHARGE', amount, balanceAfter: after,
        invoiceId: invoice.id, invoiceNumber: invoice.invoiceNumber ?? null, reference: notes ?? null,
        patientId: invoice.patientId, patientName: [patient.firstName, patient.lastName].filter(Boolean).join(' '),
        performerName, createdAt: at, updatedAt: at,
      });
      store.insert('payments', '', {
        id: newId(), invoiceId: invoice.id, amount, method: 'GROUP_ACCOUNT', accountId: account.id,
        createdAt: at, updatedAt: at,
      });
    }
    const figures = invoiceFigures(store, invoice);
    const status = figures.balance <= 0 ? 'PAID' : 'PART_PAID';
    store.update('invoices', '', { ...invoice, status, updatedAt: at });
    return { status: 200, body: { invoiceId: invoice.id, status, ...figures } };
  });
}

module.exports = {
  groupAccountRoutes: [
    { method: 'GET', path: '/api/group-accounts/by-patient/:patientId', handler: byPatient, needs: { feature: ['billing', 'finance', 'patients', 'visits'] } },
    { method: 'GET', path: '/api/group-accounts/:accountId/transactions', handler: transactions, needs: { feature: ['billing', 'finance', 'patients'] } },
    { method: 'POST', path: '/api/group-accounts/charge-split', handler: chargeSplit, needs: { feature: ['billing', 'finance'], right: 'edit' } },
  ],
};
