'use strict';
// Billing and payments: invoices, payments, approvals, wallets, group
// accounts, the insurance summary and the site's dollar rate.

const inv = require('./invoices.cjs');
const acc = require('./accounts.cjs');
const ext = require('./extras.cjs');
// A group account's ledger (the patient profile's accounts tab).
const { groupAccountRoutes, MANAGE_ROLES } = require('./group-accounts.cjs');
// Antenatal package accounts: group accounts of type ANC.
const { ancAccountRoutes } = require('./anc-accounts.cjs');
const { collectionRoutes } = require('../../record-store.cjs');
// The covered items of the antenatal care packages.
const { ancPackageRoutes } = require('./anc-packages.cjs');
const gw = require('./gateway.cjs');
const reads = require('./finance-reads.cjs');
const pharmacy = require('../pharmacy/api.cjs');
const { ADMIN_ROLES } = require('../../permissions.cjs');

// A line of an unverified, unpaid walk-in request is the pharmacy's to trim;
// every other line is voided under a supervisor's token.
function deleteLine(ctx) {
  if (pharmacy.isUncheckedWalkInLine(ctx.app.store, ctx.params.id)) return pharmacy.removeWalkInLine(ctx);
  return inv.voidLine(ctx);
}

// A staff member's name by account id; empty when unknown.
function staffName(app, id) {
  if (!id) return '';
  const account = app.local?.byId?.(id) ?? app.directory?.byId?.(id) ?? null;
  return account?.fullName ?? '';
}

module.exports = {
  routes: [
    { method: 'GET', path: '/api/invoices', handler: inv.listInvoices, needs: { feature: ['billing', 'finance'] } },
    { method: 'POST', path: '/api/invoices', fields: { visitId: 'id' }, ids: { visitId: 'visits' }, handler: inv.createInvoice, needs: { feature: ['billing', 'finance', 'visits'] } },
    { method: 'GET', path: '/api/invoices/lookup', handler: reads.lookupInvoice, needs: { feature: ['billing', 'finance'] } },
    { method: 'GET', path: '/api/payments/search', handler: reads.searchPayments, needs: { feature: ['billing', 'finance'] } },
    { method: 'GET', path: '/api/payments/refunds', handler: (ctx) => reads.refundLedger(ctx, (id) => staffName(ctx.app, id)), needs: { feature: ['billing', 'finance'] } },
    { method: 'GET', path: '/api/invoices/:id', handler: inv.getInvoice, needs: { feature: ['billing', 'finance', 'visits'] } },
    { method: 'POST', path: '/api/invoices/:id/void', fields: { reason: { kind: 'note', max: 2000 } }, handler: inv.voidInvoice, needs: { feature: ['billing', 'finance'], right: 'edit' } },
    { method: 'POST', path: '/api/invoices/:id/payments', fields: { amount: 'amount', method: 'text', reference: { kind: 'text', max: 200 } }, handler: inv.payInvoice, needs: { feature: ['billing', 'finance'] } },
    { method: 'POST', path: '/api/invoices/:id/refund', fields: { amount: 'amount', reason: { kind: 'note', max: 2000 }, method: 'text', refundToWallet: 'flag', supervisorToken: 'text' }, handler: inv.refundInvoice, needs: { feature: ['billing', 'finance'] } },
    { method: 'DELETE', path: '/api/invoice-items/:id', fields: { reason: { kind: 'note', max: 2000 }, supervisorToken: 'text' }, handler: deleteLine, needs: { feature: ['billing', 'finance', 'visits', 'pharmacy'], right: 'edit' } },
    { method: 'PATCH', path: '/api/invoice-items/:id/qty', fields: { reason: { kind: 'note', max: 2000 }, newQuantity: { kind: 'whole', max: 100000 }, supervisorToken: 'text' }, handler: inv.reduceLine, needs: { feature: ['billing', 'finance', 'visits'], right: 'edit' } },
    { method: 'POST', path: '/api/payment-approvals', fields: { requestedAmount: 'amount', reason: { kind: 'note', max: 2000 }, invoiceId: 'id' }, ids: { invoiceId: 'invoices' }, handler: inv.requestApproval, needs: { feature: ['billing', 'finance'] } },
    { method: 'GET', path: '/api/patients/:patientId/wallet', handler: acc.getWallet, needs: { feature: ['billing', 'finance'] } },
    { method: 'GET', path: '/api/patients/:patientId/wallet/transactions', handler: acc.walletTransactions, needs: { feature: ['billing', 'finance'] } },
    { method: 'POST', path: '/api/patients/:patientId/wallet/pay', fields: { amount: 'amount', invoiceId: 'id' }, ids: { invoiceId: 'invoices' }, handler: acc.payFromWallet, needs: { feature: ['billing', 'finance'] } },
    { method: 'GET', path: '/api/group-accounts/by-patient/:patientId', handler: acc.byPatient, needs: { feature: ['billing', 'finance', 'patients', 'visits'] } },
    { method: 'POST', path: '/api/group-accounts/:id/charge', fields: { amount: 'amount', invoiceId: 'id', patientId: 'id' }, ids: { invoiceId: 'invoices' }, handler: acc.chargeAccount, needs: { feature: ['billing', 'finance'] } },
    { method: 'POST', path: '/api/group-accounts/charge-split', fields: { allocations: 'list', invoiceId: 'id', patientId: 'id' }, ids: { invoiceId: 'invoices', 'allocations[].accountId': 'group-accounts' }, handler: acc.chargeSplit, needs: { feature: ['billing', 'finance'], right: 'edit' } },
    { method: 'GET', path: '/api/pesapal/countries', handler: gw.countries, needs: { roles: [...ADMIN_ROLES] } },
    { method: 'POST', path: '/api/pesapal/register-ipn', fields: { countryCode: 'text' }, handler: gw.registerIpn, needs: { roles: [...ADMIN_ROLES] } },
    { method: 'GET', path: '/api/finance/usd-rate', handler: acc.usdRate, needs: { feature: ['billing', 'finance'] } },
    { method: 'GET', path: '/api/wallet-accounts', handler: acc.walletAccounts, needs: { feature: ['billing', 'finance'] } },
    { method: 'PATCH', path: '/api/patients/:patientId/wallet/credit-limit', fields: { creditLimit: 'amount' }, handler: acc.setCreditLimit, needs: { roles: MANAGE_ROLES } },
    // Draining a wallet is the administrators' only.
    { method: 'POST', path: '/api/patients/:patientId/wallet/drain', fields: { reason: 'text' }, handler: acc.drainWallet, needs: { roles: ['ORG_ADMIN', 'INSTITUTIONAL_OWNER', 'PLATFORM_SUPER_ADMIN'] } },
    { method: 'POST', path: '/api/invoices/:id/items', fields: { description: 'note', quantity: { kind: 'whole', max: 100000 }, serviceId: 'id', unitPrice: 'amount', revenueSiteId: 'id', lineTotal: 'amount' }, handler: ext.addItem, needs: { feature: ['billing', 'finance', 'visits'] } },
    { method: 'POST', path: '/api/patients/:patientId/wallet/deposit', fields: { amount: 'amount', description: 'note', reference: { kind: 'text', max: 200 }, method: 'text' }, handler: ext.deposit, needs: { feature: ['billing', 'finance'] } },
    { method: 'GET', path: '/api/invoices/:id/payers', handler: ext.getPayers, needs: { feature: ['billing', 'finance'] } },
    { method: 'PUT', path: '/api/invoices/:id/payers', fields: { payers: 'list' }, handler: ext.putPayers, needs: { feature: ['billing', 'finance'] } },
    { method: 'POST', path: '/api/pesapal/submit-order', fields: { amount: 'amount', countryCode: 'text', invoiceId: 'id', currency: 'text' }, ids: { invoiceId: 'invoices' }, handler: ext.submitOrder, needs: { feature: ['billing', 'finance'] } },
    ...groupAccountRoutes,
    ...ancAccountRoutes,
    ...ancPackageRoutes,
    // The generic store lists group accounts; one account is read with its members and statement,
    // opened at 0, edited without its balance and deleted only when empty (group-accounts.cjs), and
    // never replaced whole, which would lose the balance.
    ...collectionRoutes('group-accounts', { view: { feature: ['billing', 'finance', 'patients', 'visits'] },
      write: { roles: MANAGE_ROLES } }, { fields: {} }).filter((r) => r.method === 'GET' && !r.path.endsWith('/:id')),
  ],
};
