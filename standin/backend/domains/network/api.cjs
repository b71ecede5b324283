'use strict';
// What other areas may ask of the healthcare network. It owns partner
// providers, facility credentials, network referrals and their documentation.

// The network referrals accepted at a site that still wait for a ward bed, in arrival order.
function referralsAwaitingBed(store, siteId) {
  return store.query('network-referrals', '', { filters: [{ names: ['status'], values: ['ACCEPTED'] }] })
    .filter((r) => r.needsBed && (!siteId || String(r.siteId) === String(siteId)));
}

// One network referral, or null.
function referralById(store, id) {
  if (id === undefined || id === null || id === '') return null;
  return store.get('network-referrals', '', String(id));
}

// The referral's patient has arrived and lies in a ward bed.
function markReferralAdmitted(store, id, admissionId, at) {
  const r = referralById(store, id);
  if (r) store.update('network-referrals', '', { ...r, status: 'ADMITTED', admissionId, updatedAt: at });
}

module.exports = { referralsAwaitingBed, referralById, markReferralAdmitted };
