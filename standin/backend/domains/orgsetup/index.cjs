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
// The knowledge base's roles (every administration role) read them too, to file documents under one.
const DEPARTMENT_READERS = { feature: ['patients', 'visits', 'queue', 'appointments', 'referrals'], roles: [...new Set([...ADMIN_PORTAL_ROLES, 'PLATFORM_SUPER_ADMIN', ...ADMIN_ROLES])] };
const PROVIDER_READERS = { feature: ['appointments', 'visits', 'patients', 'referrals'], roles: [...ADMIN_PORTAL_ROLES, 'PLATFORM_SUPER_ADMIN'] };
// The practice's people: its clinical and front-desk staff and its administrators.
const PRACTICE_READERS = { feature: ['appointments', 'patients', 'visits'], roles: [...ADMIN_PORTAL_ROLES, 'PLATFORM_SUPER_ADMIN'] };
const SPECIALTY_READERS = { feature: ['visits', 'appointments'], roles: [...ADMIN_PORTAL_ROLES, 'PLATFORM_SUPER_ADMIN'] };

module.exports = {
  routes: [
    { method: 'GET', path: '/api/sites/:siteId/settings', handler: siteSettings, needs: 'signed-in' },
    { method: 'GET', path: '/api/service-catalog', handler: serviceCatalog, needs: { feature: ['visits', 'billing', 'finance', 'lab-queue', 'self-request'], roles: [...ADMIN_PORTAL_ROLES] } },
    { method: 'POST', path: '/api/service-catalog', fields: { siteId: 'id', name: 'text', category: { kind: 'text', max: 100 }, price: 'amount', serviceCode: { kind: 'text', max: 60 }, costPrice: 'amount', vatPercentage: { kind: 'decimal', min: 0, max: 100 }, specimenType: { kind: 'text', max: 200 }, labDepartment: { kind: 'text', max: 200 }, normalRange: { kind: 'text', max: 200 }, resultDataType: { kind: 'text', max: 200 }, unitMeasure: { kind: 'text', max: 200 }, bookableAppointmentType: { kind: 'text', max: 200 }, isBookable: 'flag', durationMinutes: { kind: 'whole', max: 1440 }, isActive: 'flag' }, handler: addService, needs: SETUP_WRITERS },
    { method: 'PATCH', path: '/api/service-catalog/:id', fields: { name: 'text', category: { kind: 'text', max: 100 }, price: 'amount', serviceCode: { kind: 'text', max: 60 }, costPrice: 'amount', vatPercentage: { kind: 'decimal', min: 0, max: 100 }, specimenType: { kind: 'text', max: 200 }, labDepartment: { kind: 'text', max: 200 }, normalRange: { kind: 'text', max: 200 }, resultDataType: { kind: 'text', max: 200 }, unitMeasure: { kind: 'text', max: 200 }, bookableAppointmentType: { kind: 'text', max: 200 }, siteId: 'id', isBookable: 'flag', durationMinutes: { kind: 'whole', max: 1440 }, isActive: 'flag' }, handler: editService, needs: SETUP_WRITERS },
    { method: 'DELETE', path: '/api/service-catalog/:id', fields: {}, handler: deleteService, needs: SETUP_WRITERS },
    ...siteRoutes,
    { method: 'GET', path: '/api/departments', handler: dept.listDepartments, needs: DEPARTMENT_READERS },
    { method: 'GET', path: '/api/departments/:id', handler: dept.readDepartment, needs: DEPARTMENT_READERS },
    { method: 'POST', path: '/api/departments', fields: { name: 'text', code: { kind: 'text', max: 40 }, siteId: 'id', organizationId: 'id' }, handler: dept.createDepartment, needs: SETUP_WRITERS },
    { method: 'PATCH', path: '/api/departments/:id', fields: { name: 'text', code: { kind: 'text', max: 40 }, isActive: 'flag', organizationId: 'id', siteId: 'id' }, handler: dept.editDepartment, needs: SETUP_WRITERS },
    { method: 'DELETE', path: '/api/departments/:id', fields: {}, handler: dept.deleteDepartment, needs: SETUP_WRITERS },
    { method: 'GET', path: '/api/departments/:id/users', handler: dept.departmentUsers, needs: SETUP_WRITERS },
    { method: 'GET', path: '/api/users/:uid/departments', handler: dept.userDepartments, needs: SETUP_WRITERS },
    { method: 'PUT', path: '/api/users/:uid/departments', fields: { departmentIds: 'list' }, ids: { 'departmentIds[]': 'departments' }, handler: dept.setUserDepartments, needs: SETUP_WRITERS },
    { method: 'GET', path: '/api/specialties', handler: dept.listSpecialties, needs: SPECIALTY_READERS },
    { method: 'POST', path: '/api/specialties', fields: { name: 'text', departmentId: 'id', organizationId: 'id' }, handler: dept.createSpecialty, needs: SETUP_WRITERS },
    { method: 'PATCH', path: '/api/specialties/:id', fields: { name: 'text', departmentId: 'id', isActive: 'flag', organizationId: 'id' }, ids: { departmentId: 'departments' }, handler: dept.editSpecialty, needs: SETUP_WRITERS },
    { method: 'DELETE', path: '/api/specialties/:id', fields: {}, handler: dept.deleteSpecialty, needs: SETUP_WRITERS },
    { method: 'GET', path: '/api/providers', handler: prov.listProviders, needs: PROVIDER_READERS },
    { method: 'GET', path: '/api/providers/:id', handler: prov.readProvider, needs: PROVIDER_READERS },
    { method: 'POST', path: '/api/providers', fields: { displayName: { kind: 'text', max: 200 }, providerType: 'text', siteId: 'id', departmentId: 'id', specialtyId: { kind: 'text', max: 128 } }, ids: { departmentId: 'departments' }, handler: prov.createProvider, needs: SETUP_WRITERS },
    { method: 'PATCH', path: '/api/providers/:id', fields: { displayName: { kind: 'text', max: 200 }, providerType: 'text', isActive: 'flag', departmentId: 'id' }, ids: { departmentId: 'departments' }, handler: prov.editProvider, needs: SETUP_WRITERS },
    { method: 'DELETE', path: '/api/providers/:id', fields: {}, handler: prov.deleteProvider, needs: SETUP_WRITERS },
    { method: 'GET', path: '/api/admin/providers', handler: prov.listProviders, needs: SETUP_WRITERS },
    { method: 'POST', path: '/api/admin/providers', fields: { displayName: { kind: 'text', max: 200 }, providerType: 'text', siteId: 'id', departmentId: 'id', specialtyId: { kind: 'text', max: 128 }, organizationId: 'id' }, ids: { departmentId: 'departments' }, handler: prov.createProvider, needs: SETUP_WRITERS },
    { method: 'DELETE', path: '/api/admin/providers/:id', fields: {}, handler: prov.deleteProvider, needs: SETUP_WRITERS },
    { method: 'GET', path: '/api/admin/providers/:id/schedules', handler: prov.listSchedules, needs: SETUP_WRITERS },
    { method: 'POST', path: '/api/admin/providers/:id/schedules', fields: { dayOfWeek: { kind: 'whole', max: 6 }, startTime: 'text', endTime: 'text', slotMinutes: { kind: 'whole', max: 480 } }, handler: prov.addSchedule, needs: SETUP_WRITERS },
    { method: 'DELETE', path: '/api/admin/provider-schedules/:id', fields: {}, handler: prov.deleteSchedule, needs: SETUP_WRITERS },
    { method: 'POST', path: '/api/admin/providers/:id/generate-slots', fields: { startDate: 'date', endDate: 'date' }, handler: prov.generateSlots, needs: SETUP_WRITERS },
    { method: 'GET', path: '/api/providers/:id/slots', handler: prov.listSlots, needs: PROVIDER_READERS },
    ...configFormRoutes,
    ...configAdminRoutes(SETUP_WRITERS),
    ...siteTemplateRoutes(SETUP_WRITERS),
    ...practiceRoutes({ readers: PRACTICE_READERS, writers: SETUP_WRITERS }),
  ],
  collections: [
    { name: 'procedures-catalog', needs: { view: { feature: ['visits', 'billing'] }, write: { roles: [...ADMIN_ROLES] } },
      fields: { name: 'text', category: 'text', price: 'amount', siteId: 'id' } },
    { name: 'extra-charges-catalog', needs: { view: { feature: ['visits', 'billing'] }, write: { roles: [...ADMIN_ROLES] } },
      fields: { name: 'text', category: 'text', price: 'amount', siteId: 'id' } },
  ],
};
