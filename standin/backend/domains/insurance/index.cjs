'use strict';
// Insurers and fee accounts. The new-visit form lists the insurers (a seeded
// list of the generic store) and the billable accounts.

function feeAccounts(ctx) {
  const rows = ctx.app.store.listAll('fee-accounts')
    .filter((a) => !ctx.url.searchParams.get('site_id') || a.siteId === ctx.url.searchParams.get('site_id'));
  return { status: 200, body: { rows } };
}

module.exports = {
  routes: [
    { method: 'GET', path: '/api/custom-fees/accounts', handler: feeAccounts },
  ],
  collections: ['insurers'],
};
