'use strict';
// The payer desk: schemes with their memberships and claims (schemes.cjs), custom fees and the
// official dollar rate (fees.cjs), the insurers (insurers.cjs), and the accounts a patient's bills
// may go to (the new-visit form and the register's patient form choose from them).

const { schemeRoutes } = require('./schemes.cjs');
const { feeRoutes, feeAccountCounts } = require('./fees.cjs');
const { insurerRoutes } = require('./insurers.cjs');

// GET /api/custom-fees/accounts?site_id= (or siteId=): the accounts a bill may go to, then the
// accounts and insurers the custom fees name, each once by name with how many fees it has.
function billingAccounts(ctx) {
  const site = ctx.url.searchParams.get('site_id') || ctx.url.searchParams.get('siteId');
  const { store } = ctx.app;
  const counts = feeAccountCounts(ctx, site);
  const rows = [...store.listAll('billing-accounts'), ...store.listAll('fee-accounts')]
    .filter((a) => !site || !a.siteId || a.siteId === site)
    .map((a) => ({ id: a.id, name: a.name, source_type: a.source_type, account_no: a.account_no, item_count: counts.get(a.name)?.item_count ?? 0 }));
  const named = new Set(rows.map((a) => a.name));
  for (const c of counts.values()) if (!named.has(c.name)) rows.push({ id: null, name: c.name, source_type: c.source_type, account_no: null, item_count: c.item_count });
  return { status: 200, body: rows };
}

module.exports = {
  routes: [
    ...schemeRoutes,
    ...feeRoutes,
    ...insurerRoutes,
    { method: 'GET', path: '/api/custom-fees/accounts', handler: billingAccounts, needs: { feature: ['patients', 'visits', 'billing', 'finance'] } },
  ],
};
