'use strict';
// GET /api/desktop/status: what this installation is (set up or not, online,
// organisation, clinic, sync, version). Start-up reads it to choose between
// the welcome (set-up) screen and the sign-in screen, so it answers without a
// sign-in; the monitoring page reads it too.

const { organization } = require('../../data.cjs');

function desktopStatus(ctx) {
  const { store, local, appVersion, online, clinicSiteId } = ctx.app;
  return {
    status: 200,
    body: {
      configured: local.count() > 0,
      online,
      organizationName: organization(store)?.name ?? null,
      clinicSiteId,
      sync: { linked: false, pending: 0, failed: 0, conflictsOpen: 0, lastSyncAt: null },
      version: appVersion || null,
    },
  };
}

module.exports = { desktopStatus };
