'use strict';
// The equipment register, its maintenance schedule, the staff's shift reports
// and the equipment requests: the generic store's collections, with the one
// thing it cannot give them, the status a new record starts in.

const { collectionRoutes } = require('../../record-store.cjs');

const STARTS = {
  equipment: 'OPERATIONAL',
  'equipment-maintenance': 'SCHEDULED',
  'shift-reports': null,
  'equipment-requests': 'PENDING',
};

// The generic create, then the starting status when the body gave none.
function startingIn(collection, status, create) {
  return async (ctx) => {
    const out = await create(ctx);
    const record = out.body;
    if (status && (record.status === undefined || record.status === null || record.status === '')) {
      out.body = ctx.app.store.update(collection, '', { ...record, status });
    }
    return out;
  };
}

// The register and its maintenance are kept by the managers the screen shows
// their buttons to; any user of the screen files a shift report or a request.
const MANAGERS = ['SITE_ADMIN', 'ORG_ADMIN', 'INSTITUTIONAL_OWNER', 'PLATFORM_SUPER_ADMIN', 'PLATFORM_SUPPORT_ADMIN'];
const NEEDS = {
  equipment: { view: { feature: 'equipment' }, write: { roles: MANAGERS } },
  'equipment-maintenance': { view: { feature: 'equipment' }, write: { roles: MANAGERS } },
  'shift-reports': { view: { feature: 'equipment' }, create: { feature: 'equipment', right: 'view' }, write: { roles: MANAGERS } },
  'equipment-requests': { view: { feature: 'equipment' }, create: { feature: 'equipment', right: 'view' }, write: { roles: MANAGERS } },
};

// A maintenance entry names its machine, read within the user's sites like the entry itself.
const IDS = { 'equipment-maintenance': { equipmentId: 'equipment' } };

const routes = Object.entries(STARTS).flatMap(([collection, status]) => collectionRoutes(collection, NEEDS[collection])
  .map((route) => (route.method === 'POST' ? { ...route, handler: startingIn(collection, status, route.handler) } : route))
  .map((route) => (IDS[collection] && route.method !== 'GET' ? { ...route, ids: IDS[collection] } : route)));

module.exports = { routes };
