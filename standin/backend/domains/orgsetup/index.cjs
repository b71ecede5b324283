'use strict';
// Organisation set-up: the sites (seeded on first open by backend/seed.cjs)
// and their settings, whose feature flags the home screen reads, and the
// service catalogue, and the configuration builder's custom forms.

const { siteSettings } = require('./site-settings.cjs');
const { serviceCatalog } = require('./service-catalog.cjs');
const referenceLists = require('./reference-lists.cjs');
const { configFormRoutes } = require('./config-forms.cjs');

module.exports = {
  routes: [
    { method: 'GET', path: '/api/sites/:siteId/settings', handler: siteSettings },
    { method: 'GET', path: '/api/service-catalog', handler: serviceCatalog },
    ...configFormRoutes,
  ],
  collections: ['sites', ...referenceLists.collections, 'specialties', 'procedures-catalog', 'extra-charges-catalog'],
};
