'use strict';
// The one role check for writes, shared by every area: the signed-in user's
// role must be allowed to edit one of the named features (as the role
// permissions editor set it), or be one of the extra roles given.

const { FORBIDDEN } = require('./http.cjs');

function canEdit(ctx, features) {
  const grants = ctx.app.permissions.forRole(ctx.session.user.role);
  return grants.some((g) => features.includes(g.feature) && g.canEdit);
}

// Throws 403 FORBIDDEN unless the user may edit one of `features` or has one
// of `roles`.
function requireEdit(ctx, features, roles = new Set()) {
  if (roles.has(ctx.session.user.role)) return;
  if (!canEdit(ctx, features)) throw FORBIDDEN();
}

module.exports = { canEdit, requireEdit };
