'use strict';
// The role permissions editor's requests: read and change what a role may do.
// Only the administration roles may use them (their routes declare it), and an
// editor changes only a known role below its own, never its own: no one raises
// their own reach or that of a role above them.

const { HttpError, readJsonObject } = require('../../http.cjs');
const { FEATURE_SET, BUILT_IN_ROLES, DEFAULT_ROLES, roleLevel } = require('../../permissions.cjs');

const KNOWN_ROLES = new Set([...BUILT_IN_ROLES, ...DEFAULT_ROLES]);

const ROLE_CODE = /^[A-Z][A-Z0-9_]{0,63}$/;
const FLAGS = ['canView', 'canCreate', 'canEdit', 'canDelete'];

function roleCode(value) {
  if (typeof value !== 'string' || !ROLE_CODE.test(value)) {
    throw new HttpError(400, 'BAD_ROLE', 'Choose a role (its code, such as NURSE).', { field: 'role' });
  }
  return value;
}

function reply(app, role) {
  return { status: 200, body: { role, permissions: app.permissions.forRole(role) } };
}

function getRolePermissions(ctx) {
  return reply(ctx.app, roleCode(ctx.url.searchParams.get('role')));
}

// Refuses a change of `role` by the signed-in user unless the role is known and below theirs.
function requireBelow(ctx, role) {
  if (!KNOWN_ROLES.has(role)) {
    throw new HttpError(400, 'BAD_ROLE', `There is no role ${role}.`, { field: 'role' });
  }
  const editor = ctx.session.user.role;
  if (role === editor || roleLevel(role) >= roleLevel(editor)) {
    throw new HttpError(403, 'FORBIDDEN', 'You can only change roles below your own.');
  }
}

async function putRolePermissions(ctx) {
  const body = await readJsonObject(ctx.req);
  const role = roleCode(body.role);
  requireBelow(ctx, role);
  if (!Array.isArray(body.permissions)) {
    throw new HttpError(400, 'BAD_PERMISSION', 'The permissions must be a list.', { field: 'permissions' });
  }
  // All entries are checked before any is stored.
  for (const e of body.permissions) {
    const ok = e && typeof e === 'object' && FEATURE_SET.has(e.feature) && FLAGS.every((f) => typeof e[f] === 'boolean');
    if (!ok) {
      throw new HttpError(400, 'BAD_PERMISSION',
        'Each permission needs a known feature and true or false for canView, canCreate, canEdit and canDelete.',
        { field: 'permissions' });
    }
  }
  ctx.app.permissions.override(role, body.permissions);
  return reply(ctx.app, role);
}

module.exports = { getRolePermissions, putRolePermissions };
