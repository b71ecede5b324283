'use strict';
// What a route asks of the signed-in user before its handler runs. A route
// declares one of
//
//   'signed-in'                                  any signed-in user
//   { feature: 'visits' }                        the role's grant on the feature; the right
//                                                follows the method (GET view, POST create,
//                                                PATCH and PUT edit, DELETE delete)
//   { feature: ['visits', 'queue'], right: 'edit' }  any of the features, this right
//   { roles: ['CASHIER', 'ACCOUNTANT'] }         one of these roles
//   { feature: 'billing', roles: ['ACCOUNTANT'] }    the grant, or one of the roles
//   { feature: 'visits', onlyRoles: ['DOCTOR'] }     the grant, and one of these roles (work
//                                                that the Parts keep to named roles, such as
//                                                ordering from a visit, whatever else is granted)
//
// or `public: true` (sign-in and set-up only). Declarations are checked when
// the route table is built, so a misspelt feature or role stops the backend
// instead of refusing everyone.

const { FEATURE_SET, BUILT_IN_ROLES, DEFAULT_ROLES } = require('./permissions.cjs');

const RIGHTS = { view: 'canView', create: 'canCreate', edit: 'canEdit', delete: 'canDelete' };
const BY_METHOD = { GET: 'view', POST: 'create', PATCH: 'edit', PUT: 'edit', DELETE: 'delete' };
const KNOWN_ROLES = new Set([...BUILT_IN_ROLES, ...DEFAULT_ROLES]);
const SIGNED_IN = 'signed-in';

const list = (v) => (Array.isArray(v) ? v : [v]);

// The declaration in one shape: {signedIn} or {features, right, roles}.
// Throws, naming `where`, when it is missing or malformed.
function normalise(needs, where) {
  if (needs === SIGNED_IN) return { signedIn: true };
  if (needs === undefined || needs === null) throw new Error(`${where} declares no needs (or public: true)`);
  if (typeof needs !== 'object' || Array.isArray(needs)) throw new Error(`${where}: needs must be 'signed-in' or an object`);
  for (const key of Object.keys(needs)) {
    if (!['feature', 'right', 'roles', 'onlyRoles'].includes(key)) throw new Error(`${where}: needs has an unknown key "${key}"`);
  }
  const features = needs.feature === undefined ? [] : list(needs.feature);
  const roles = needs.roles === undefined ? [] : list(needs.roles);
  const onlyRoles = needs.onlyRoles === undefined ? null : list(needs.onlyRoles);
  if (features.length === 0 && roles.length === 0) throw new Error(`${where}: needs names neither a feature nor a role`);
  if (onlyRoles && (onlyRoles.length === 0 || roles.length > 0)) throw new Error(`${where}: onlyRoles needs a feature and no roles`);
  for (const f of features) if (!FEATURE_SET.has(f)) throw new Error(`${where}: needs names an unknown feature "${f}"`);
  for (const r of [...roles, ...(onlyRoles ?? [])]) if (!KNOWN_ROLES.has(r)) throw new Error(`${where}: needs names an unknown role "${r}"`);
  if (needs.right !== undefined && !(needs.right in RIGHTS)) throw new Error(`${where}: needs names an unknown right "${needs.right}"`);
  if (needs.right !== undefined && features.length === 0) throw new Error(`${where}: a right needs a feature`);
  return { signedIn: false, features, right: needs.right ?? null, roles, onlyRoles };
}

// The right a feature needs for `method`.
function rightFor(need, method) {
  return need.right ?? BY_METHOD[method] ?? 'edit';
}

// Whether `user` may call a route of `method` declaring `need` (normalised).
function allows(permissions, user, need, method) {
  if (need.signedIn) return true;
  if (need.onlyRoles && !need.onlyRoles.includes(user.role)) return false;
  if (need.roles.includes(user.role)) return true;
  if (need.features.length === 0) return false;
  const flag = RIGHTS[rightFor(need, method)];
  return permissions.forRole(user.role).some((g) => need.features.includes(g.feature) && g[flag]);
}

// One line of text for the README's table.
function describe(need, method) {
  if (need.public) return 'public';
  if (need.signedIn) return 'any signed-in user';
  const either = (words) => (words.length > 1 ? `${words.slice(0, -1).join(', ')} or ${words.at(-1)}` : words[0]);
  const code = (word) => `\`${word}\``;
  const parts = [];
  if (need.features.length) parts.push(`${rightFor(need, method)} on ${either(need.features.map(code))}`);
  if (need.roles.length) parts.push(`role ${either(need.roles.map(code))}`);
  const text = parts.join('; or ');
  return need.onlyRoles ? `${text}, held by role ${either(need.onlyRoles.map(code))}` : text;
}

module.exports = { SIGNED_IN, normalise, allows, describe, rightFor };
