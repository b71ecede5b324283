'use strict';
// GET /api/desktop/status: decides between the welcome screen and the login
// screen on the client. Kept apart so sign-in can grow here.

function desktopStatus(ctx) {
  const { store, appVersion } = ctx.app;
  return {
    status: 200,
    body: {
      configured: store.count('organizations') > 0 && store.count('users') > 0,
      online: false,
      sync: { linked: false, pending: 0, failed: 0, conflictsOpen: 0, lastSyncAt: null },
      version: appVersion || null,
    },
  };
}

const routes = [
  { method: 'GET', path: /^\/api\/desktop\/status$/, handler: desktopStatus },
];

module.exports = { routes };
