'use strict';
// Staff and roles: the role permissions editor (the grants themselves are in
// backend/permissions.cjs, since every sign-in and the dashboard read them).

const { getRolePermissions, putRolePermissions } = require('./role-permissions.cjs');
const { listUsers, createUser } = require('./users.cjs');
const { ADMIN_ROLES, ADMIN_PORTAL_ROLES, ROLE_GROUPS } = require('../../permissions.cjs');

// The clinical staff list doctors to assign (a post-mortem's doctor).
const CLINICAL = ROLE_GROUPS.find(([name]) => name === 'Clinical')[1];

module.exports = {
  routes: [
    { method: 'GET', path: '/api/admin/role-permissions', handler: getRolePermissions, needs: { roles: [...ADMIN_ROLES] } },
    { method: 'PUT', path: '/api/admin/role-permissions', fields: { role: 'text', permissions: 'list' }, handler: putRolePermissions, needs: { roles: [...ADMIN_ROLES] } },
    { method: 'GET', path: '/api/users', handler: listUsers, needs: { roles: [...CLINICAL, ...ADMIN_ROLES] } },
    { method: 'POST', path: '/api/users', fields: { firstName: 'text', lastName: 'text', email: 'text', role: 'text', password: 'text', siteIds: 'list' }, handler: createUser, needs: { roles: [...ADMIN_PORTAL_ROLES, 'PLATFORM_SUPER_ADMIN'] } },
  ],
};
