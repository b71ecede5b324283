'use strict';
// Organisation set-up: the sites (seeded on first open by backend/seed.cjs)
// and their settings, whose feature flags the home screen reads, and the
// service catalogue, departments, bookable providers, and the configuration
// builder's custom forms.

const { siteSettings } = require('./site-settings.cjs');
const { serviceCatalog, addService, editService, deleteService } = require('./service-catalog.cjs');
const prov = require('./providers.cjs');
const { configFormRoutes } = require('./config-forms.cjs');
const { configAdminRoutes } = require('./config-admin.cjs');
const { siteTemplateRoutes } = require('./site-templates.cjs');
const { practiceRoutes } = require('./practice.cjs');
const { siteRoutes } = require('./sites.cjs');
const dept = require('./departments.cjs');
const { ADMIN_ROLES, ADMIN_PORTAL_ROLES } = require('../../permissions.cjs');

const SETUP_WRITERS = { roles: [...ADMIN_PORTAL_ROLES, 'PLATFORM_SUPER_ADMIN'] };
const DEPARTMENT_READERS = { feature: ['patients', 'visits', 'queue', 'appointments', 'referrals'], roles: [...ADMIN_PORTAL_ROLES, 'PLATFORM_SUPER_ADMIN'] };
const PROVIDER_READERS = { feature: ['appointments', 'visits', 'patients', 'referrals'], roles: [...ADMIN_PORTAL_ROLES, 'PLATFORM_SUPER_ADMIN'] };
// The practice's people: its clinical and front-desk staff and its administrators.
const PRACTICE_READERS = { feature: ['appointments', 'patients', 'visits'], roles: [...ADMIN_PORTAL_ROLES, 'PLATFORM_SUPER_ADMIN'] };
const SPECIALTY_READERS = { feature: ['visits', 'appointments'], roles: [...ADMIN_PORTAL_ROLES, 'PLATFORM_SUPER_ADMIN'] };

module.exports = {
  routes: [
    { method: 'GET', path: '/api/sites/:siteId/settings', handler: siteSettings, needs: 'signed-in' },
    { method: 'GET', path: '/api/service-catalog', handler: serviceCatalog, needs: { feature: ['visits', 'billing', 'finance', 'lab-queue', 'self-request'], roles: [...ADMIN_PORTAL_ROLES] } },
    { method: 'POST', path: '/api/service-catalog', handler: addService, needs: SETUP_WRITERS },
    { method: 'PATCH', path: '/api/service-catalog/:id', handler: editService, needs: SETUP_WRITERS },
    { method: 'DELETE', path: '/api/service-catalog/:id', handler: deleteService, needs: SETUP_WRITERS },
    ...siteRoutes,
    { method: 'GET', path: '/api/departments', handler: dept.listDepartments, needs: DEPARTMENT_READERS },
    { method: 'GET', path: '/api/departments/:id', handler: dept.readDepartment, needs: DEPARTMENT_READERS },
    { method: 'POST', path: '/api/departments', handler: dept.createDepartment, needs: SETUP_WRITERS },
    { method: 'PATCH', path: '/api/departments/:id', handler: dept.editDepartment, needs: SETUP_WRITERS },
    { method: 'DELETE', path: '/api/departments/:id', handler: dept.deleteDepartment, needs: SETUP_WRITERS },
    { method: 'GET', path: '/api/departments/:id/users', handler: dept.departmentUsers, needs: SETUP_WRITERS },
    { method: 'GET', path: '/api/users/:uid/departments', handler: dept.userDepartments, needs: SETUP_WRITERS },
    { method: 'PUT', path: '/api/users/:uid/departments', handler: dept.setUserDepartments, needs: SETUP_WRITERS, ids: { 'departmentIds[]': 'departments' } },
    { method: 'GET', path: '/api/specialties', handler: dept.listSpecialties, needs: SPECIALTY_READERS },
    { method: 'POST', path: '/api/specialties', handler: dept.createSpecialty, needs: SETUP_WRITERS },
    { method: 'PATCH', path: '/api/specialties/:id', handler: dept.editSpecialty, needs: SETUP_WRITERS, ids: { departmentId: 'departments' } },
    { method: 'DELETE', path: '/api/specialties/:id', handler: dept.deleteSpecialty, needs: SETUP_WRITERS },
    { method: 'GET', path: '/api/providers', handler: prov.listProviders, needs: PROVIDER_READERS },
    { method: 'GET', path: '/api/providers/:id', handler: prov.readProvider, needs: PROVIDER_READERS },
    { method: 'POST', path: '/api/providers', handler: prov.createProvider, needs: SETUP_WRITERS, ids: { departmentId: 'departments' } },
    { method: 'PATCH', path: '/api/providers/:id', handler: prov.editProvider, needs: SETUP_WRITERS, ids: { departmentId: 'departments' } },
    { method: 'DELETE', path: '/api/providers/:id', handler: prov.deleteProvider, needs: SETUP_WRITERS },
    { method: 'GET', path: '/api/admin/providers', handler: prov.listProviders, needs: SETUP_WRITERS },
    { method: 'POST', path: '/api/admin/providers', handler: prov.createProvider, needs: SETUP_WRITERS, ids: { departmentId: 'departments' } },
    { method: 'DELETE', path: '/api/admin/providers/:id', handler: prov.deleteProvider, needs: SETUP_WRITERS },
    { method: 'GET', path: '/api/admin/providers/:id/schedules', handler: prov.listSchedules, needs: SETUP_WRITERS },
    { method: 'POST', path: '/api/admin/providers/:id/schedules', handler: prov.addSchedule, needs: SETUP_WRITERS },
    { method: 'DELETE', path: '/api/admin/provider-schedules/:id', handler: prov.deleteSchedule, needs: SETUP_WRITERS },
    { method: 'POST', path: '/api/admin/providers/:id/generate-slots', handler: prov.generateSlots, needs: SETUP_WRITERS },
    { method: 'GET', path: '/api/providers/:id/slots', handler: prov.listSlots, needs: PROVIDER_READERS },
    ...configFormRoutes,
    ...configAdminRoutes(SETUP_WRITERS),
    ...siteTemplateRoutes(SETUP_WRITERS),
    ...practiceRoutes({ readers: PRACTICE_READERS, writers: SETUP_WRITERS }),
  ],
  collections: [
    { name: 'procedures-catalog', needs: { view: { feature: ['visits', 'billing'] }, write: { roles: [...ADMIN_ROLES] } } },
    { name: 'extra-charges-catalog', needs: { view: { feature: ['visits', 'billing'] }, write: { roles: [...ADMIN_ROLES] } } },
  ],
};
