'use strict';
// Edit rights for the areas' writes: the signed-in user's role must be allowed
// to edit one of the named features (as the role permissions editor set it),
// or be one of the extra roles given. A form of rights.cjs's one role check.

const { FORBIDDEN } = require('./http.cjs');
const { holds } = require('./rights.cjs');

const canEdit = (ctx, features) => holds(ctx, features, 'canEdit');

// Throws 403 FORBIDDEN unless the user may edit one of `features` or has one
// of `roles`.
function requireEdit(ctx, features, roles = new Set()) {
  if (roles.has(ctx.session.user.role)) return;
  if (!canEdit(ctx, features)) throw FORBIDDEN();
}

module.exports = { canEdit, requireEdit };
