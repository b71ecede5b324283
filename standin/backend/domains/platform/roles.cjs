'use strict';
// The platform's defaults of the built-in roles: what each may view, add, edit and delete in each
// of the 36 modules unless a hospital saved its own permissions for it. A change is kept as the
// platform's record of the role and written to every row a hospital has not overridden; a reset
// drops the record and writes the built-in defaults back. Staff change only roles below their own.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { ROLE_GROUPS, DEFAULT_ROLES, MODULE_KEYS, roleLevel, defaultsFor } = require('../../permissions.cjs');
const { ROLE_DEFAULTS, PLATFORM_ROLES } = require('./api.cjs');

const TIER = new Map(ROLE_GROUPS.flatMap(([group, roles]) => roles.map((r) => [r, group])));
const words = (code) => {
  const t = code.toLowerCase().replace(/_/g, ' ');
  return t.charAt(0).toUpperCase() + t.slice(1);
};
const FLAGS = ['canView', 'canCreate', 'canEdit', 'canDelete'];
const moduleGrant = (g) => ({ feature: g.feature, ...Object.fromEntries(FLAGS.map((f) => [f, g[f] === true])) });

function builtIn(role) {
  return defaultsFor(role).filter((g) => MODULE_KEYS.includes(g.feature)).map(moduleGrant);
}

// The role's record as the console lists it.
function roleRow(store, role, callerRole) {
  const held = store.get(ROLE_DEFAULTS, '', role);
  const perms = held ? MODULE_KEYS.map((k) => moduleGrant(held.perms.find((g) => g.feature === k) ?? { feature: k })) : builtIn(role);
  return {
    role, label: words(role), tier: TIER.get(role) ?? 'Other', can: perms.filter((g) => g.canView).map((g) => ({ feature: g.feature })),
    customised: Boolean(held) && JSON.stringify(perms) !== JSON.stringify(builtIn(role)), changedAt: held?.updatedAt ?? null,
    editable: roleLevel(role) < roleLevel(callerRole), perms,
  };
}

// GET /api/platform/roles: {roles}, the built-in roles in their groups' order.
function listRoles(ctx) {
  const { store } = ctx.app;
  return { status: 200, body: { roles: DEFAULT_ROLES.filter((r) => TIER.has(r)).map((r) => roleRow(store, r, ctx.session.user.role)) } };
}

function editableRole(ctx) {
  const role = ctx.params.role;
  if (!DEFAULT_ROLES.includes(role) || !TIER.has(role)) throw notFound();
  if (roleLevel(role) >= roleLevel(ctx.session.user.role)) {
    throw new HttpError(403, 'FORBIDDEN', 'You can only change roles below your own.');
  }
  return role;
}

// PUT /api/platform/roles/:role/permissions {permissions}: all 36 modules, each once.
async function saveRole(ctx) {
  const body = await readJsonObject(ctx.req);
  const role = editableRole(ctx);
  const given = fields.list(body, 'permissions', 'The permissions', { required: true, max: MODULE_KEYS.length });
  const perms = given.map((g, i) => {
    const feature = fields.oneOf(g, 'feature', `Permission ${i + 1}: the module`, MODULE_KEYS);
    return { feature, ...Object.fromEntries(FLAGS.map((f) => [f, fields.flag(g, f, `Permission ${i + 1}: ${f}`)])) };
  });
  const seen = new Set(perms.map((g) => g.feature));
  if (seen.size !== MODULE_KEYS.length || perms.length !== MODULE_KEYS.length) {
    throw new HttpError(400, 'BAD_FIELD', `Send each of the ${MODULE_KEYS.length} modules once.`, { field: 'permissions' });
  }
  const ordered = MODULE_KEYS.map((k) => perms.find((g) => g.feature === k));
  const { store } = ctx.app;
  const at = now();
  store.transaction(() => {
    const held = store.get(ROLE_DEFAULTS, '', role);
    if (held) store.update(ROLE_DEFAULTS, '', { ...held, perms: ordered, updatedAt: at });
    else store.insert(ROLE_DEFAULTS, '', { id: role, perms: ordered, createdAt: at, updatedAt: at });
    ctx.app.permissions.applyDefaults(role, ordered);
  });
  return { status: 200, body: roleRow(store, role, ctx.session.user.role) };
}

// POST /api/platform/roles/:role/reset: back to the built-in defaults.
function resetRole(ctx) {
  const role = editableRole(ctx);
  const { store } = ctx.app;
  store.transaction(() => {
    if (store.get(ROLE_DEFAULTS, '', role)) store.remove(ROLE_DEFAULTS, '', role);
    ctx.app.permissions.applyDefaults(role, null);
  });
  return { status: 200, body: roleRow(store, role, ctx.session.user.role) };
}

const PLATFORM = { roles: [...PLATFORM_ROLES] };

const routes = [
  { method: 'GET', path: '/api/platform/roles', handler: listRoles, needs: PLATFORM },
  { method: 'PUT', path: '/api/platform/roles/:role/permissions', fields: { permissions: { kind: 'list', max: 36 } }, handler: saveRole, needs: PLATFORM },
  { method: 'POST', path: '/api/platform/roles/:role/reset', fields: {}, handler: resetRole, needs: PLATFORM },
];

module.exports = { routes };
