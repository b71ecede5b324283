'use strict';
// What other areas may ask of the platform: its organisations. This computer's own organisation
// is the first on record; the platform's verification staff also work for the others.

const ORGANIZATIONS = 'organizations';

// The roles of the platform's own staff, who act for an organisation rather than belong to one.
const PLATFORM_ROLES = ['PLATFORM_SUPER_ADMIN', 'PLATFORM_SUPPORT_ADMIN'];
const isPlatformRole = (role) => PLATFORM_ROLES.includes(role);

// The organisation with this id, or null.
function organisationById(store, id) {
  if (id === undefined || id === null || id === '') return null;
  return store.get(ORGANIZATIONS, '', String(id));
}

// Every organisation in the order made, as {id, name}.
function organisationList(store) {
  return store.list(ORGANIZATIONS).map((o) => ({ id: o.id, name: o.name ?? '' }));
}

// Adds the organisation unless one with its id is there (another area's demo data, which seeds
// before the platform's own); answers whether it was added.
function ensureOrganisation(store, { id, name, code = null }, at) {
  if (organisationById(store, id)) return false;
  store.insert(ORGANIZATIONS, '', { id: String(id), name, code, isActive: true, createdAt: at, updatedAt: at });
  return true;
}

module.exports = { PLATFORM_ROLES, isPlatformRole, organisationById, organisationList, ensureOrganisation };

// The platform's own defaults of the built-in roles (the console's roles page): role -> its
// module grants, for the roles the platform changed.
const ROLE_DEFAULTS = 'platform-role-defaults';
module.exports.ROLE_DEFAULTS = ROLE_DEFAULTS;
module.exports.platformRoleDefaults = (store) => Object.fromEntries(store.list(ROLE_DEFAULTS).map((r) => [r.id, r.perms]));
