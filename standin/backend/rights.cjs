'use strict';
// The one role check of every area's writes: the signed-in role's grant on a
// feature (a module key), by request method. GET needs view, POST create,
// PATCH/PUT edit, DELETE delete. Answers 403 FORBIDDEN otherwise.

const { FORBIDDEN } = require('./http.cjs');

const NEED = { GET: 'canView', POST: 'canCreate', PATCH: 'canEdit', PUT: 'canEdit', DELETE: 'canDelete' };

// Whether the session's role holds `right` ("canView" …) on one of `features`.
function holds(ctx, features, right) {
  const grants = ctx.app.permissions.forRole(ctx.session.user.role);
  return grants.some((g) => features.includes(g.feature) && g[right]);
}

// Throws FORBIDDEN unless the role may use `method` (default: the request's)
// on one of `features`.
function requireRight(ctx, features, method = ctx.req.method) {
  const list = Array.isArray(features) ? features : [features];
  if (!holds(ctx, list, NEED[method] ?? 'canEdit')) throw FORBIDDEN();
}

module.exports = { requireRight, holds };
