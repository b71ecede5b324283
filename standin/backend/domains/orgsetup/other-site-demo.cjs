'use strict';
// A service of the clinic's own catalogue. Fixed id: a second run keeps it.

function seedDemo({ store, at, sites }) {
  const { other } = sites;
  if (!other || store.get('service-catalog', '', 'demo-svc-clinic-dressing')) return [];
  store.insert('service-catalog', '', { id: 'demo-svc-clinic-dressing', serviceCode: 'CL-DRS', name: 'Wound dressing (clinic)',
    category: 'Procedure', price: '15000', siteId: other.id, createdAt: at, updatedAt: at });
  return [];
}

module.exports = { seedDemo };
