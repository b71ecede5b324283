'use strict';
// An imaging request of one of the clinic's visits. Fixed id: a second run keeps it.

const VISIT = 'demo-visit-demo-patient-48-2';

function seedDemo({ store, at, sites }) {
  const { other } = sites;
  if (!other || !store.get('visits', '', VISIT) || store.get('radiology-orders', '', 'demo-img-clinic')) return [];
  store.insert('radiology-orders', '', { id: 'demo-img-clinic', visitId: VISIT, siteId: other.id, examType: 'Ultrasound',
    bodyPart: 'Abdomen', urgency: 'ROUTINE', status: 'REQUESTED', clinicalIndication: 'Right upper quadrant pain.',
    requestedByName: 'Dr. Okello', reports: [], createdAt: at, updatedAt: at });
  return [];
}

module.exports = { seedDemo };
