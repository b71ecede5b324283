'use strict';
// GET /api/desktop/status: what this installation is (set up or not, online,
// organisation, clinic, sync, version). Start-up reads it to choose between
// the welcome (set-up) screen and the sign-in screen, so it answers without a
// sign-in; the home screen's synchronisation strip and the monitoring page
// read it too.

const { organization } = require('../../data.cjs');
const { statusSummary } = require('./sync.cjs');

function desktopStatus(ctx) {
  const { app } = ctx;
  const { store, local, appVersion, clinicSiteId } = app;
  return {
    status: 200,
    body: {
      configured: local.count() > 0,
      online: app.online,
      organizationName: organization(store)?.name ?? null,
      clinicSiteId,
      sync: statusSummary(app),
      version: appVersion || null,
    },
  };
}

module.exports = { desktopStatus };
