'use strict';
// GET /api/dashboard/summary?site_id=<id>: the role dashboard's tiles, only
// those the signed-in role may view.

const { HttpError, FORBIDDEN } = require('../../http.cjs');
const { TILE_KEYS } = require('../../permissions.cjs');
const { allowedSites } = require('../../site-access.cjs');
const { computeTiles } = require('./dashboard.cjs');

function summary(ctx) {
  const { app, session } = ctx;
  const siteId = ctx.url.searchParams.get('site_id') || session.claims.siteId;
  if (!app.store.get('sites', '', siteId)) throw new HttpError(404, 'NOT_FOUND', 'This site does not exist.');
  if (!allowedSites(app.store, session.user).some((s) => s.id === siteId)) throw FORBIDDEN();
  const grants = app.permissions.forRole(session.user.role);
  const visible = TILE_KEYS.filter((key) => grants.some((g) => g.feature === key && g.canView));
  return { status: 200, body: computeTiles(app.store, siteId, visible) };
}

module.exports = { summary };
