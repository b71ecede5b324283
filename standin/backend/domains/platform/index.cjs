'use strict';
// The platform's organisations. This computer's own organisation is the first
// on record (seeded on first open, named by the set-up). An organisation's own
// administrators read them; only the platform's staff create, rename or delete
// one, and only its super administrator deletes.

const PLATFORM = ['PLATFORM_SUPER_ADMIN', 'PLATFORM_SUPPORT_ADMIN'];
// The console's routes: hospitals, platform users, enquiries, its plain reads and the cache page.
const consoleRoutes = require('./console.cjs').routes;
const roleRoutes = require('./roles.cjs').routes;
const assignmentRoutes = require('./assignments.cjs').routes;
const medicineRoutes = require('./medicines.cjs').routes;
const ruleRoutes = require('./assignment-rules.cjs').routes;
const complianceRoutes = require('./compliance.cjs').routes;

module.exports = {
  routes: [...consoleRoutes, ...roleRoutes, ...assignmentRoutes, ...medicineRoutes, ...ruleRoutes, ...complianceRoutes],
  collections: [
    {
      name: 'organizations',
      needs: {
        view: { roles: [...PLATFORM, 'INSTITUTIONAL_OWNER', 'ORG_ADMIN'] },
        write: { roles: PLATFORM },
        delete: { roles: ['PLATFORM_SUPER_ADMIN'] },
      },
      fields: { name: 'text', code: 'text', plan: 'text', staffLimit: 'whole', isActive: 'flag' },
    },
  ],
};
