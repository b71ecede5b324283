'use strict';
// Providers of the organisation: generic records, read by
// the front desk's booking and queue (and the visit queue). Listed here once,
// whichever area's screens landed first.

const { ADMIN_ROLES } = require('../../permissions.cjs');

module.exports = {
  collections: [
    { name: 'providers', needs: { view: { feature: ['appointments', 'visits', 'patients', 'referrals'] }, write: { roles: [...ADMIN_ROLES] } } },
  ],
};
