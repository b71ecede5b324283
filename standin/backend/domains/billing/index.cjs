'use strict';
// Billing and payments: insurers, and the group accounts (family, corporate,
// antenatal) that pay for their members: a patient's accounts, an account's
// ledger, and charging one invoice to several accounts at once.

const { groupAccountRoutes } = require('./group-accounts.cjs');

module.exports = {
  routes: [...groupAccountRoutes],
  collections: ['insurers'],
};
