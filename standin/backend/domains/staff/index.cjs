'use strict';
// Staff and roles: the role permissions editor and custom roles (the grants themselves are in
// backend/permissions.cjs, since every sign-in and the dashboard read them), the staff accounts
// and visiting doctors, and the shifts: types, rosters, attendance, handover notes, presence,
// alerts, coverage and the attendance report.

const roles = require('./role-permissions.cjs');
const { listUsers, createUser } = require('./users.cjs');
const accounts = require('./accounts-admin.cjs');
const shifts = require('./shifts.cjs');
const watch = require('./shift-watch.cjs');
const { ADMIN_ROLES, ADMIN_PORTAL_ROLES, ROLE_GROUPS } = require('../../permissions.cjs');

// The clinical staff list doctors to assign (a post-mortem's doctor).
const CLINICAL = ROLE_GROUPS.find(([name]) => name === 'Clinical')[1];
// Who reads the administration lists; who changes accounts and roles.
const ADMIN_READERS = { roles: [...ADMIN_ROLES] };
const ACCOUNT_WRITERS = { roles: [...ADMIN_PORTAL_ROLES, 'PLATFORM_SUPER_ADMIN'] };
const PERMISSION = { kind: 'list', max: 200 };
// Who runs the shifts: types, rosters, the live board, alerts, coverage and the report.
const SHIFT_READERS = ADMIN_READERS;
const SHIFT_WRITERS = { roles: [...ADMIN_PORTAL_ROLES, 'PLATFORM_SUPER_ADMIN', 'MEDICAL_DIRECTOR'] };
const TYPE_FIELDS = { name: { kind: 'text', max: 100 }, code: { kind: 'text', max: 20 }, defaultStartTime: { kind: 'text', max: 5 }, defaultEndTime: { kind: 'text', max: 5 }, isActive: 'flag' };
const CLOCK_FIELDS = { shiftId: 'id', siteId: 'id' };

module.exports = {
  routes: [
    { method: 'GET', path: '/api/admin/role-permissions', handler: roles.getRolePermissions, needs: ADMIN_READERS },
    { method: 'PUT', path: '/api/admin/role-permissions', fields: { role: 'text', roleName: 'text', permissions: PERMISSION }, handler: roles.putRolePermissions, needs: ADMIN_READERS },
    { method: 'POST', path: '/api/admin/role-permissions/reset-defaults', fields: { roleName: 'text' }, handler: roles.resetDefaults, needs: ADMIN_READERS },
    { method: 'POST', path: '/api/admin/custom-roles', fields: { displayName: { kind: 'text', max: 100 }, description: 'text', siteId: 'id', baseRole: 'text' }, handler: roles.createCustomRole, needs: ACCOUNT_WRITERS },
    { method: 'DELETE', path: '/api/admin/custom-roles/:id', fields: {}, handler: roles.deleteCustomRole, needs: ACCOUNT_WRITERS },
    { method: 'GET', path: '/api/users', handler: listUsers, needs: { roles: [...CLINICAL, ...ADMIN_ROLES] } },
    { method: 'POST', path: '/api/users', fields: { firstName: 'text', lastName: 'text', email: 'text', role: 'text', password: 'text', siteIds: 'list' }, handler: createUser, needs: ACCOUNT_WRITERS },
    { method: 'GET', path: '/api/admin/users', handler: accounts.listAdminUsers, needs: ADMIN_READERS },
    { method: 'POST', path: '/api/admin/users', fields: { fullName: { kind: 'text', max: 200 }, email: 'text', role: 'text', password: 'text', siteId: 'id' }, handler: accounts.createAdminUser, needs: ACCOUNT_WRITERS },
    { method: 'PATCH', path: '/api/admin/users/:id', fields: { isActive: 'flag', password: 'text', specialization: { kind: 'text', max: 200 } }, handler: accounts.patchAdminUser, needs: ACCOUNT_WRITERS },
    { method: 'DELETE', path: '/api/admin/users/:id', fields: { reason: 'text' }, handler: accounts.deleteAdminUser, needs: ACCOUNT_WRITERS },
    { method: 'PATCH', path: '/api/admin/users/:id/role', fields: { role: 'text' }, handler: accounts.patchAdminUserRole, needs: ACCOUNT_WRITERS },
    { method: 'PATCH', path: '/api/admin/users/:id/supervisor', fields: { isSupervisor: 'flag' }, handler: accounts.patchAdminUserSupervisor, needs: ACCOUNT_WRITERS },
    { method: 'GET', path: '/api/admin/users/:id/site-access', handler: accounts.listSiteAccess, needs: ADMIN_READERS },
    { method: 'POST', path: '/api/admin/users/:id/site-access', fields: { siteId: 'id' }, handler: accounts.grantSiteAccess, needs: ACCOUNT_WRITERS },
    { method: 'DELETE', path: '/api/admin/users/:id/site-access/:siteId', fields: {}, handler: accounts.revokeSiteAccess, needs: ACCOUNT_WRITERS },
    { method: 'GET', path: '/api/visiting-doctors', handler: accounts.listVisitingDoctors, needs: { feature: ['visits', 'queue'], roles: [...ADMIN_ROLES] } },
    { method: 'POST', path: '/api/visiting-doctors', fields: { firstName: 'text', lastName: 'text', fullName: 'text', specialization: 'text', siteId: 'id' }, handler: accounts.createVisitingDoctor, needs: ACCOUNT_WRITERS },
    { method: 'GET', path: '/api/shifts/types', handler: shifts.listTypes, needs: SHIFT_READERS },
    { method: 'POST', path: '/api/shifts/types', fields: TYPE_FIELDS, handler: shifts.createType, needs: SHIFT_WRITERS },
    { method: 'PATCH', path: '/api/shifts/types/:id', fields: TYPE_FIELDS, handler: shifts.editType, needs: SHIFT_WRITERS },
    { method: 'GET', path: '/api/shifts', handler: shifts.listShifts, needs: SHIFT_READERS },
    { method: 'POST', path: '/api/shifts', fields: { userId: 'id', shiftTypeId: 'id', siteId: 'id', shiftDate: 'date', notes: { kind: 'note', max: 2000 } }, handler: shifts.createShift, needs: SHIFT_WRITERS },
    { method: 'DELETE', path: '/api/shifts/:id', fields: {}, handler: shifts.cancelShift, needs: SHIFT_WRITERS },
    { method: 'GET', path: '/api/shifts/live', handler: shifts.liveBoard, needs: SHIFT_READERS },
    { method: 'GET', path: '/api/shifts/me/today', handler: shifts.myToday, needs: 'signed-in' },
    ...['clock-in', 'clock-out', 'break-start', 'break-end'].map((action) => (
      { method: 'POST', path: `/api/shifts/${action}`, fields: CLOCK_FIELDS, ids: { shiftId: 'shifts' }, handler: shifts.clockAction(action), needs: 'signed-in',
        ignoredSiteId: 'My Shift sends the first site of the list, which need not be the user\'s; the attendance is filed at the shift\'s own site.' })),
    { method: 'GET', path: '/api/shifts/handover', handler: shifts.listNotes, needs: 'signed-in' },
    { method: 'POST', path: '/api/shifts/handover', fields: { siteId: 'id', departmentId: 'id', shiftTypeId: 'id', shiftDate: 'date', notes: 'note' }, ids: { departmentId: 'departments' }, handler: shifts.createNote, needs: 'signed-in' },
    { method: 'POST', path: '/api/presence/heartbeat', fields: { currentModule: { kind: 'text', max: 64 } }, handler: shifts.heartbeat, needs: 'signed-in' },
    { method: 'GET', path: '/api/shifts/alerts', handler: watch.listAlerts, needs: SHIFT_READERS },
    { method: 'POST', path: '/api/shifts/alerts/:id/acknowledge', fields: {}, handler: watch.alertAction('ACKNOWLEDGED'), needs: SHIFT_WRITERS },
    { method: 'POST', path: '/api/shifts/alerts/:id/resolve', fields: {}, handler: watch.alertAction('RESOLVED'), needs: SHIFT_WRITERS },
    { method: 'GET', path: '/api/shifts/coverage-status', handler: watch.coverageStatus, needs: SHIFT_READERS },
    { method: 'GET', path: '/api/shifts/coverage-rules', handler: watch.listRules, needs: SHIFT_READERS },
    { method: 'POST', path: '/api/shifts/coverage-rules', fields: { siteId: 'id', departmentId: 'id', role: 'text', shiftTypeId: 'id', minimumRequired: { kind: 'whole', max: 1000 } }, ids: { departmentId: 'departments' }, handler: watch.createRule, needs: SHIFT_WRITERS },
    { method: 'DELETE', path: '/api/shifts/coverage-rules/:id', fields: {}, handler: watch.deleteRule, needs: SHIFT_WRITERS },
    { method: 'GET', path: '/api/shifts/attendance-report', handler: watch.attendanceReport, needs: SHIFT_READERS },
  ],
};
