'use strict';
// The role permissions editor's requests: read and change what a role may do, reset roles to
// their defaults, and the organisation's own (custom) roles. Only the administration roles may
// use them (their routes declare it), and an editor changes only a known role below its own,
// never its own: no one raises their own reach or that of a role above them. A custom role is at
// the lowest level, and is seen and changed only by users of its site (or every site's, when it
// has none).

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { inScope, requireSite } = require('../../site-access.cjs');
const { FEATURE_SET, FEATURES, BUILT_IN_ROLES, DEFAULT_ROLES, roleLevel } = require('../../permissions.cjs');

const KNOWN_ROLES = new Set([...BUILT_IN_ROLES, ...DEFAULT_ROLES]);
const CUSTOM_ROLES = 'custom-roles';

const ROLE_CODE = /^[A-Z][A-Z0-9_]{0,63}$/;
const FLAGS = ['canView', 'canCreate', 'canEdit', 'canDelete'];
// The built-in roles a custom role may start from (the editor's list).
const COPYABLE_ROLES = ['DOCTOR', 'NURSE', 'MIDWIFE', 'PHARMACIST', 'LAB_TECHNICIAN', 'RADIOLOGIST', 'CASHIER', 'ACCOUNTANT',
  'RECEPTION', 'SITE_ADMIN', 'MEDICAL_DIRECTOR', 'CONSULTANT', 'THERAPIST'];

function roleCode(value, field = 'role') {
  if (typeof value !== 'string' || !ROLE_CODE.test(value)) {
    throw new HttpError(400, 'BAD_ROLE', 'Choose a role (its code, such as NURSE).', { field });
  }
  return value;
}

// The custom roles the signed-in user may see, in the order made.
function customRolesFor(ctx) {
  return ctx.app.store.list(CUSTOM_ROLES).filter((r) => inScope(ctx.sites, r.siteId));
}

function customRoleNamed(ctx, code) {
  return customRolesFor(ctx).find((r) => r.roleName === code) ?? null;
}

const customRoleReply = (r) => ({
  id: r.id, roleName: r.roleName, displayName: r.displayName, description: r.description ?? null, siteId: r.siteId ?? null,
  baseRole: r.baseRole ?? null, createdAt: r.createdAt,
});

function reply(app, role) {
  return { status: 200, body: { role, permissions: app.permissions.forRole(role) } };
}

// GET /api/admin/role-permissions?role=: one role's grants; without a role, every built-in and
// custom role's ({permissions: {role: entries}, customRoles}).
function getRolePermissions(ctx) {
  const asked = ctx.url.searchParams.get('role');
  if (asked !== null) return reply(ctx.app, roleCode(asked));
  const customRoles = customRolesFor(ctx);
  const permissions = {};
  for (const role of [...DEFAULT_ROLES, ...customRoles.map((r) => r.roleName)]) {
    permissions[role] = ctx.app.permissions.forRole(role);
  }
  return { status: 200, body: { permissions, customRoles: customRoles.map(customRoleReply) } };
}

// Refuses a change of `role` by the signed-in user unless the role is known (built in, or a
// custom role the user sees) and below theirs.
function requireBelow(ctx, role, field = 'role') {
  if (!KNOWN_ROLES.has(role) && !customRoleNamed(ctx, role)) {
    throw new HttpError(400, 'BAD_ROLE', `There is no role ${role}.`, { field });
  }
  const editor = ctx.session.user.role;
  if (role === editor || roleLevel(role) >= roleLevel(editor)) {
    throw new HttpError(403, 'FORBIDDEN', 'You can only change roles below your own.');
  }
}

// Checks every entry before any is stored.
function checkEntries(list) {
  if (!Array.isArray(list)) {
    throw new HttpError(400, 'BAD_PERMISSION', 'The permissions must be a list.', { field: 'permissions' });
  }
  for (const e of list) {
    const ok = e && typeof e === 'object' && FEATURE_SET.has(e.feature) && FLAGS.every((f) => typeof e[f] === 'boolean');
    if (!ok) {
      throw new HttpError(400, 'BAD_PERMISSION',
        'Each permission needs a known feature and true or false for canView, canCreate, canEdit and canDelete.',
        { field: 'permissions' });
    }
  }
  return list;
}

// PUT /api/admin/role-permissions {roleName (or role), permissions}
async function putRolePermissions(ctx) {
  const body = await readJsonObject(ctx.req);
  const field = body.roleName !== undefined && body.roleName !== null ? 'roleName' : 'role';
  const role = roleCode(body[field], field);
  requireBelow(ctx, role, field);
  const entries = checkEntries(body.permissions);
  ctx.app.permissions.override(role, entries);
  return reply(ctx.app, role);
}

// POST /api/admin/role-permissions/reset-defaults {roleName?}: one built-in role back on its
// defaults, or, without a role, every built-in role below the editor's.
async function resetDefaults(ctx) {
  const body = await readJsonObject(ctx.req);
  const { permissions } = ctx.app;
  if (body.roleName !== undefined && body.roleName !== null) {
    const role = roleCode(body.roleName, 'roleName');
    if (!KNOWN_ROLES.has(role)) {
      throw new HttpError(400, 'BAD_ROLE', `${role} has no built-in defaults.`, { field: 'roleName' });
    }
    requireBelow(ctx, role, 'roleName');
    permissions.resetRole(role);
    return { status: 200, body: { reset: [role] } };
  }
  const editor = roleLevel(ctx.session.user.role);
  const reset = DEFAULT_ROLES.filter((role) => role !== ctx.session.user.role && roleLevel(role) < editor);
  for (const role of reset) permissions.resetRole(role);
  return { status: 200, body: { reset } };
}

// A role code made of the name ("Triage Nurse" → TRIAGE_NURSE) that no built-in or custom role
// has: a taken code gets "_2", "_3" … after it.
function newRoleCode(store, displayName) {
  let base = displayName.toUpperCase().replace(/[^A-Z0-9]+/g, '_').replace(/^_+|_+$/g, '').slice(0, 56);
  if (!base) base = 'CUSTOM_ROLE';
  if (!/^[A-Z]/.test(base)) base = `ROLE_${base}`;
  const taken = new Set([...KNOWN_ROLES, ...store.list(CUSTOM_ROLES).map((r) => r.roleName)]);
  let code = base;
  for (let n = 2; taken.has(code); n += 1) code = `${base}_${n}`;
  return code;
}

// POST /api/admin/custom-roles {displayName, description?, siteId (null: every site), baseRole?}:
// the new role with its code, holding the base role's grants (as they stand) or none.
async function createCustomRole(ctx) {
  const { store, permissions } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const displayName = fields.text(body, 'displayName', 'The role name', { required: true, max: 100 });
  const description = fields.text(body, 'description', 'The description', { max: 500 }) || null;
  const siteId = fields.id(body, 'siteId', 'The site', { required: false });
  if (siteId !== null && !store.get('sites', '', siteId)) {
    throw new HttpError(400, 'BAD_FIELD', 'The site does not exist.', { field: 'siteId' });
  }
  requireSite(ctx.sites, siteId);
  const baseRole = fields.oneOf(body, 'baseRole', 'The role to copy', COPYABLE_ROLES, { required: false });
  if (store.list(CUSTOM_ROLES).some((r) => r.displayName.toLowerCase() === displayName.toLowerCase()
      && (r.siteId ?? null) === siteId)) {
    throw new HttpError(409, 'ROLE_EXISTS', `There is already a role named "${displayName}".`, { field: 'displayName' });
  }
  return store.transaction(() => {
    const at = now();
    const record = {
      id: newId(), roleName: newRoleCode(store, displayName), displayName, description, siteId, baseRole,
      createdById: ctx.session.user.id, createdAt: at, updatedAt: at,
    };
    store.insert(CUSTOM_ROLES, '', record);
    const grants = baseRole ? permissions.forRole(baseRole)
      : FEATURES.map((feature) => ({ feature, canView: false, canCreate: false, canEdit: false, canDelete: false }));
    permissions.override(record.roleName, grants);
    return { status: 201, body: customRoleReply(record) };
  });
}

// DELETE /api/admin/custom-roles/:id: the role and its grants go; accounts never hold a custom
// role (the staff screens give only built-in ones), so no one is left without a role.
function deleteCustomRole(ctx) {
  const { store, permissions } = ctx.app;
  const found = store.get(CUSTOM_ROLES, '', ctx.params.id);
  if (!found || !inScope(ctx.sites, found.siteId)) throw notFound();
  store.transaction(() => {
    store.remove(CUSTOM_ROLES, '', found.id);
    permissions.removeRole(found.roleName);
  });
  return { status: 200, body: { ok: true } };
}

module.exports = {
  getRolePermissions, putRolePermissions, resetDefaults, createCustomRole, deleteCustomRole, CUSTOM_ROLES, ROLE_CODE, COPYABLE_ROLES,
};
