'use strict';
// A network referral received by the clinic. Fixed id: a second run keeps it.

function seedDemo({ store, at, sites }) {
  const { other } = sites;
  if (!other || store.get('network-referrals', '', 'demo-nref-clinic')) return [];
  store.insert('network-referrals', '', {
    id: 'demo-nref-clinic', reference: 'NW-REF-7801', patientName: 'Rose Akiror', siteId: other.id, status: 'ACCEPTED',
    needsBed: false, accessValid: true, urgency: 'ROUTINE', service: 'Antenatal review', scheduledAt: at, createdAt: at, updatedAt: at,
  });
  return [];
}

module.exports = { seedDemo };
