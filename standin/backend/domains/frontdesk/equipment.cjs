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

// The generic create, then the starting status: a new record starts there
// whoever files it (the create takes no status).
function startingIn(collection, status, create) {
  return async (ctx) => {
    const out = await create(ctx);
    if (status) out.body = ctx.app.store.update(collection, '', { ...out.body, status });
    return out;
  };
}

// What the screen writes; the status moves only on a change (approving a
// request, completing an entry), by the managers.
const FIELDS = {
  equipment: { name: 'text', model: 'text', serialNumber: 'text', department: 'text', location: 'text', status: 'text', notes: 'note', siteId: 'id' },
  'equipment-maintenance': { equipmentId: 'id', maintenanceType: 'text', scheduledDate: 'date', frequency: 'text', notes: 'note', status: 'text', completedDate: 'date', siteId: 'id' },
  'shift-reports': { shiftType: { kind: 'text', required: true }, shiftDate: { kind: 'date', required: true }, reportData: 'list', notes: 'note', siteId: 'id' },
  'equipment-requests': { equipmentName: 'text', requestType: 'text', priority: 'text', justification: 'note', status: ['PENDING', 'APPROVED', 'REJECTED'], siteId: 'id' },
};
const withoutStatus = ({ status, ...rest }) => rest;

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

const routes = Object.entries(STARTS).flatMap(([collection, status]) => collectionRoutes(collection, NEEDS[collection], { fields: FIELDS[collection] })
  .map((route) => (route.method === 'POST'
    ? { ...route, fields: withoutStatus(route.fields), handler: startingIn(collection, status, route.handler) } : route))
  .map((route) => (IDS[collection] && route.method !== 'GET' ? { ...route, ids: IDS[collection] } : route)));

module.exports = { routes };
