'use strict';
// Which sites a user may work at, and which one a session starts on.

const { ALL_SITE_ROLES } = require('./permissions.cjs');

// In the store's order; ids in the user's list that name no site are skipped.
function allowedSites(store, user) {
  const sites = store.list('sites');
  if (ALL_SITE_ROLES.has(user.role)) return sites;
  const ids = new Set(user.siteIds);
  return sites.filter((s) => ids.has(s.id));
}

// The clinic chosen on this computer when the user may work there, else the
// first site the user may work at.
function sessionSite(sites, clinicSiteId) {
  return sites.find((s) => s.id === clinicSiteId) ?? sites[0] ?? null;
}

module.exports = { allowedSites, sessionSite };
