'use strict';
// The platform's organisations. This computer's own organisation is the first
// on record (seeded on first open, named by the set-up).

module.exports = {
  collections: [
    { name: 'organizations', needs: { view: { roles: ['PLATFORM_SUPER_ADMIN', 'PLATFORM_SUPPORT_ADMIN', 'INSTITUTIONAL_OWNER', 'ORG_ADMIN'] }, write: { roles: ['PLATFORM_SUPER_ADMIN', 'INSTITUTIONAL_OWNER', 'ORG_ADMIN'] } },
      fields: { name: 'text', code: 'text', plan: 'text', staffLimit: 'whole', isActive: 'flag' } },
  ],
};
