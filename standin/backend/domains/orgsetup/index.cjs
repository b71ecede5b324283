'use strict';
// Organisation set-up: the sites (seeded on first open by backend/seed.cjs)
// and their settings, whose feature flags the home screen reads, and the
// service catalogue, and the configuration builder's custom forms.

const { siteSettings } = require('./site-settings.cjs');
const { serviceCatalog, addService, editService, deleteService } = require('./service-catalog.cjs');
const referenceLists = require('./reference-lists.cjs');
const { configFormRoutes } = require('./config-forms.cjs');
const { siteRoutes } = require('./sites.cjs');
const { ADMIN_ROLES, ADMIN_PORTAL_ROLES } = require('../../permissions.cjs');

const SETUP_WRITERS = { roles: [...ADMIN_PORTAL_ROLES, 'PLATFORM_SUPER_ADMIN'] };

module.exports = {
  routes: [
    { method: 'GET', path: '/api/sites/:siteId/settings', handler: siteSettings, needs: 'signed-in' },
    { method: 'GET', path: '/api/service-catalog', handler: serviceCatalog, needs: { feature: ['visits', 'billing', 'finance', 'lab-queue', 'self-request'], roles: [...ADMIN_PORTAL_ROLES] } },
    { method: 'POST', path: '/api/service-catalog', handler: addService, needs: SETUP_WRITERS },
    { method: 'PATCH', path: '/api/service-catalog/:id', handler: editService, needs: SETUP_WRITERS },
    { method: 'DELETE', path: '/api/service-catalog/:id', handler: deleteService, needs: SETUP_WRITERS },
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
