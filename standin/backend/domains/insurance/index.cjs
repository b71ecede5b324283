'use strict';
// The payer desk: schemes with their memberships and claims (schemes.cjs), and the insurance and
// billing accounts: the accounts a patient's bills may go to
// (the new-visit form and the register's patient form choose from them), and
// the insurers (a list of the generic store).

const { schemeRoutes } = require('./schemes.cjs');

function billingAccounts(ctx) {
  const site = ctx.url.searchParams.get('site_id');
  const { store } = ctx.app;
  const rows = [...store.listAll('billing-accounts'), ...store.listAll('fee-accounts')]
    .filter((a) => !site || !a.siteId || a.siteId === site);
  return { status: 200, body: rows.map((a) => ({ id: a.id, name: a.name, source_type: a.source_type, account_no: a.account_no })) };
}

module.exports = {
  routes: [
    ...schemeRoutes,
    { method: 'GET', path: '/api/custom-fees/accounts', handler: billingAccounts, needs: { feature: ['patients', 'visits', 'billing', 'finance'] } },
  ],
};
