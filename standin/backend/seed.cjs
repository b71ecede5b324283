'use strict';
// First-open data: one organisation with a main hospital and one satellite
// clinic, so the client has sites to show before anything is set up.
// /api/sites is then served by orgsetup's routes and /api/organizations by
// the generic store (area platform).

const { newId, now } = require('./store.cjs');

function flags(overrides) {
  return {
    inpatientsEnabled: true,
    radiologyEnabled: true,
    theatreEnabled: true,
    telemedEnabled: true,
    workflowBuilderEnabled: true,
    staffShiftsEnabled: true,
    slaEngineEnabled: true,
    configBuilderEnabled: true,
    ...overrides,
  };
}

function seedIfEmpty(store) {
  if (store.count('organizations') > 0 || store.count('sites') > 0) return;
  store.transaction(() => {
    const at = now();
    const organizationId = newId();
    store.insert('organizations', '', {
      id: organizationId, name: 'Sample Health Group', createdAt: at, updatedAt: at,
    });
    const mainId = newId();
    store.insert('sites', '', {
      id: mainId, name: 'Main Hospital', code: 'MAIN', organizationId, type: 'MAIN',
      siteType: 'MAIN_HOSPITAL', parentSiteId: null, isActive: true,
      settings: { featureFlags: flags({}) }, createdAt: at, updatedAt: at,
    });
    // A clinic has no wards or theatre of its own.
    store.insert('sites', '', {
      id: newId(), name: 'Town Clinic', code: 'CLN1', organizationId, type: 'SATELLITE',
      siteType: 'SATELLITE_CLINIC', parentSiteId: mainId, isActive: true,
      settings: { featureFlags: flags({ inpatientsEnabled: false, theatreEnabled: false, radiologyEnabled: false }) },
      createdAt: at, updatedAt: at,
    });
  });
}

module.exports = { seedIfEmpty };
