'use strict';
// Inpatient care: the wards and beds of each site (seeded records of the
// generic store, read by the admission dialog with ?site_id=) and the
// admissions made from a visit, which occupy their bed.

const admissions = require('./admissions.cjs');
const { ADMIN_PORTAL_ROLES } = require('../../permissions.cjs');

module.exports = {
  routes: [...admissions.routes],
  collections: [
    { name: 'wards', needs: { view: { feature: ['inpatient', 'visits'] }, write: { roles: [...ADMIN_PORTAL_ROLES] } } },
    { name: 'beds', needs: { view: { feature: ['inpatient', 'visits'] }, write: { roles: [...ADMIN_PORTAL_ROLES] } } },
  ],
};
