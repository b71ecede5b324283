'use strict';
// Billing: invoices belong here. So far only what the visit workspace reads:
// a patient's group accounts.

function groupAccountsOf(ctx) {
  const rows = ctx.app.store.listAll('group-accounts').filter((a) => a.patientId === ctx.params.patientId);
  return { status: 200, body: { rows } };
}

module.exports = {
  routes: [
    { method: 'GET', path: '/api/group-accounts/by-patient/:patientId', handler: groupAccountsOf },
  ],
};
