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

const routes = Object.entries(STARTS).flatMap(([collection, status]) => collectionRoutes(collection)
  .map((route) => (route.method === 'POST' ? { ...route, handler: startingIn(collection, status, route.handler) } : route)));

module.exports = { routes };
