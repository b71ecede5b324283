'use strict';
// Billing: invoices belong here. So far what the visit workspace uses: making
// a visit's invoice, adding lines to it, a patient's group accounts, and the
// priced catalogues charges are chosen from (seeded lists of the generic store).

const b = require('./invoices.cjs');

module.exports = {
  routes: [
    { method: 'POST', path: '/api/invoices', handler: b.createInvoice },
    { method: 'POST', path: '/api/invoices/:invoiceId/items', handler: b.addItem },
    { method: 'GET', path: '/api/group-accounts/by-patient/:patientId', handler: b.groupAccountsOf },
  ],
  collections: ['service-catalog', 'procedures-catalog', 'extra-charges-catalog'],
};
