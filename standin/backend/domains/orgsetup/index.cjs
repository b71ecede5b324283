'use strict';
// Organisation set-up: the sites (seeded on first open by backend/seed.cjs)
// and their settings, whose feature flags the home screen reads, and the
// service catalogue, and the configuration builder's custom forms.

const { siteSettings } = require('./site-settings.cjs');
const { serviceCatalog } = require('./service-catalog.cjs');
const referenceLists = require('./reference-lists.cjs');
const { configFormRoutes } = require('./config-forms.cjs');
const { siteRoutes } = require('./sites.cjs');
const { ADMIN_ROLES } = require('../../permissions.cjs');

module.exports = {
  routes: [
    { method: 'GET', path: '/api/sites/:siteId/settings', handler: siteSettings, needs: 'signed-in' },
    { method: 'GET', path: '/api/service-catalog', handler: serviceCatalog, needs: { feature: ['visits', 'billing', 'finance', 'lab-queue', 'self-request'] } },
    ...siteRoutes,
    ...configFormRoutes,
  ],
  collections: [
    ...referenceLists.collections,
    { name: 'specialties', needs: { view: { feature: ['visits', 'appointments'] }, write: { roles: [...ADMIN_ROLES] } } },
    { name: 'procedures-catalog', needs: { view: { feature: ['visits', 'billing'] }, write: { roles: [...ADMIN_ROLES] } } },
    { name: 'extra-charges-catalog', needs: { view: { feature: ['visits', 'billing'] }, write: { roles: [...ADMIN_ROLES] } } },
  ],
};
