'use strict';
// A group account's ledger. An account record holds `memberPatientIds`,
// `balance` (negative: money owed) and `creditLimit`; its ledger lines are the
// collection "group-account-transactions" (`accountId`), written when an
// account is charged (accounts.cjs).

const { notFound } = require('../../http.cjs');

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
  groupAccountRoutes: [
    { method: 'GET', path: '/api/group-accounts/:accountId/transactions', handler: transactions, needs: { feature: ['billing', 'finance', 'patients'] } },
  ],
};
