'use strict';
// A group account's ledger. An account record holds `memberPatientIds`,
// `balance` (negative: money owed) and `creditLimit`; its ledger lines are the
// collection "group-account-transactions" (`accountId`), written when an
// account is charged (accounts.cjs).

const { notFound } = require('../../http.cjs');

// Clinical roles see no account figures.
const NO_ACCOUNT_FIGURES = new Set(['NURSE', 'DOCTOR']);

// The ids of the patients who belong to a group account other than an antenatal package account:
// those the billing desk offers "Pay" from an account. Empty for a role that sees no accounts.
function patientsWithGroupAccount(ctx) {
  const ids = new Set();
  if (NO_ACCOUNT_FIGURES.has(ctx.session.user.role)) return ids;
  for (const account of ctx.app.store.listAll('group-accounts')) {
    if (account.ancPackageName !== undefined && account.ancPackageName !== null) continue;
    // As the by-patient read matches them: the id as its address gives it, a text.
    for (const id of account.memberPatientIds ?? []) if (typeof id === 'string') ids.add(id);
  }
  return ids;
}

// GET /api/group-accounts/:accountId/transactions: newest first.
function transactions(ctx) {
  const { store } = ctx.app;
  if (!store.get('group-accounts', '', ctx.params.accountId)) throw notFound();
  const rows = store.db.prepare(
    `SELECT data FROM records WHERE collection = 'group-account-transactions' AND data ->> '$.accountId' = ?
       ORDER BY data ->> '$.createdAt' DESC, seq DESC`,
  ).all(String(ctx.params.accountId)).map((row) => JSON.parse(row.data));
  return { status: 200, body: rows };
}

module.exports = {
  NO_ACCOUNT_FIGURES,
  patientsWithGroupAccount,
  groupAccountRoutes: [
    { method: 'GET', path: '/api/group-accounts/:accountId/transactions', handler: transactions, needs: { feature: ['billing', 'finance', 'patients'] } },
  ],
};
