'use strict';
// Insurance and billing accounts: the accounts a patient's bills may go to
// (the new-visit form and the register's patient form choose from them).

function billingAccounts(ctx) {
  const rows = ctx.app.store.listAll('billing-accounts');
  return { status: 200, body: rows.map((a) => ({ id: a.id, name: a.name, source_type: a.source_type, account_no: a.account_no })) };
}

module.exports = {
  routes: [
    { method: 'GET', path: '/api/custom-fees/accounts', handler: billingAccounts },
  ],
};
