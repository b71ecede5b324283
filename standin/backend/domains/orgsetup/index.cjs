'use strict';
// Organisation set-up: the sites (seeded on first open by backend/seed.cjs)
// and their settings, whose feature flags the home screen reads.

const { siteSettings } = require('./site-settings.cjs');
const referenceLists = require('./reference-lists.cjs');

module.exports = {
  routes: [
    { method: 'GET', path: '/api/sites/:siteId/settings', handler: siteSettings },
  ],
  collections: ['sites', ...referenceLists.collections],
};
