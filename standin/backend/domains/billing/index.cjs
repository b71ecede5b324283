'use strict';
// Billing and payments: invoices, payments, approvals, wallets, group
// accounts, the insurance summary and the site's dollar rate.

const inv = require('./invoices.cjs');
const acc = require('./accounts.cjs');
const ext = require('./extras.cjs');
// A group account's ledger (the patient profile's accounts tab).
const { groupAccountRoutes } = require('./group-accounts.cjs');
const gw = require('./gateway.cjs');
const pharmacy = require('../pharmacy/api.cjs');

// A line of an unverified, unpaid walk-in request is the pharmacy's to trim;
// every other line is voided under a supervisor's token.
function deleteLine(ctx) {
  if (pharmacy.isUncheckedWalkInLine(ctx.app.store, ctx.params.id)) return pharmacy.removeWalkInLine(ctx);
  return inv.voidLine(ctx);
}

module.exports = {
  routes: [
    { method: 'GET', path: '/api/invoices', handler: inv.listInvoices },
    { method: 'POST', path: '/api/invoices', handler: inv.createInvoice },
    { method: 'GET', path: '/api/invoices/:id', handler: inv.getInvoice },
    { method: 'POST', path: '/api/invoices/:id/void', handler: inv.voidInvoice },
    { method: 'POST', path: '/api/invoices/:id/payments', handler: inv.payInvoice },
    { method: 'POST', path: '/api/invoices/:id/refund', handler: inv.refundInvoice },
    { method: 'DELETE', path: '/api/invoice-items/:id', handler: deleteLine },
    { method: 'PATCH', path: '/api/invoice-items/:id/qty', handler: inv.reduceLine },
    { method: 'POST', path: '/api/payment-approvals', handler: inv.requestApproval },
    { method: 'GET', path: '/api/patients/:patientId/wallet', handler: acc.getWallet },
    { method: 'GET', path: '/api/patients/:patientId/wallet/transactions', handler: acc.walletTransactions },
    { method: 'POST', path: '/api/patients/:patientId/wallet/pay', handler: acc.payFromWallet },
    { method: 'GET', path: '/api/group-accounts/by-patient/:patientId', handler: acc.byPatient },
    { method: 'POST', path: '/api/group-accounts/:id/charge', handler: acc.chargeAccount },
    { method: 'POST', path: '/api/group-accounts/charge-split', handler: acc.chargeSplit },
    { method: 'GET', path: '/api/pesapal/countries', handler: gw.countries },
    { method: 'POST', path: '/api/pesapal/register-ipn', handler: gw.registerIpn },
    { method: 'GET', path: '/api/finance/usd-rate', handler: acc.usdRate },
    { method: 'POST', path: '/api/invoices/:id/items', handler: ext.addItem },
    { method: 'POST', path: '/api/patients/:patientId/wallet/deposit', handler: ext.deposit },
    { method: 'GET', path: '/api/invoices/:id/payers', handler: ext.getPayers },
    { method: 'PUT', path: '/api/invoices/:id/payers', handler: ext.putPayers },
    { method: 'GET', path: '/api/schemes', handler: ext.schemes },
    { method: 'POST', path: '/api/pesapal/submit-order', handler: ext.submitOrder },
    ...groupAccountRoutes.filter((r) => r.path.endsWith('/transactions')),
  ],
  // Group accounts are set up by finance's own screens; the generic store serves them meanwhile.
  collections: ['group-accounts', 'insurers'],
};
