'use strict';
// The clinic's own stock and a prescription waiting at its counter: an item kept only there,
// its batch, and a pending prescription item of one of its visits. Fixed ids: a second run keeps
// what is there.

const PATIENT = 'demo-patient-12';
const VISIT = `demo-visit-${PATIENT}-2`;

function seedDemo({ store, at, sites }) {
  const { other } = sites;
  if (!other || !store.get('visits', '', VISIT) || store.get('items', '', 'demo-item-clinic-ors')) return [];
  store.insert('items', '', { id: 'demo-item-clinic-ors', sku: 'CL-ORS', name: 'ORS sachets', baseUnit: 'Sachet', reorderLevel: 50,
    categoryName: 'Rehydration', itemType: 'DRUG', siteId: other.id, createdAt: at, updatedAt: at });
  store.insert('inventory', '', { id: 'demo-item-clinic-ors-b1', itemId: 'demo-item-clinic-ors', batchNo: 'ORS-2501', qtyOnHand: 200,
    expiryDate: '2028-06-30', siteId: other.id, createdAt: at, updatedAt: at });
  store.insert('prescription-items', '', {
    id: 'demo-rx-clinic-1', visitId: VISIT, patientId: PATIENT, siteId: other.id, itemId: 'demo-item-clinic-ors', drugName: 'ORS sachets',
    dosage: '1 sachet', frequency: 'After each loose stool', duration: '3 days', quantity: 10, prescriberName: 'Dr. Okello',
    unitPrice: 500, status: 'PENDING', createdAt: at, updatedAt: at,
  });
  return [];
}

module.exports = { seedDemo };
