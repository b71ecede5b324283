'use strict';
// Organisation set-up: the sites (seeded on first open by backend/seed.cjs)
// and their settings, whose feature flags the home screen reads.

const { siteSettings } = require('./site-settings.cjs');

module.exports = {
  routes: [
    { method: 'GET', path: '/api/sites/:siteId/settings', handler: siteSettings },
  ],
  collections: ['sites', 'departments', 'providers', 'specialties'],
};
