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

// The platform console's document reviews: every organisation's facility credentials of a
// status (and type), matching `q` in their provider's or number's text, oldest first, each with
// its provider's name and its owner kept (`ownerOrganizationId`); no document bytes.
module.exports.credentialsForReview = (store, { status = '', type = '', q = '' } = {}) => {
  const { credentialRow } = require('./provider-credentials.cjs');
  const filters = [];
  if (status) filters.push({ names: ['verificationStatus'], values: [status === 'EXPIRED' ? 'VERIFIED' : status] });
  if (type) filters.push({ names: ['credentialType'], values: [type] });
  const providers = new Map(store.list('network-providers').map((p) => [String(p.id), p]));
  const nowMs = Date.now();
  const needle = q.trim().toLowerCase();
  return store.query('network-facility-credentials', '', { filters }).map((c) => credentialRow(c, nowMs))
    .filter((c) => !status || c.verificationStatus === status)
    .map((c) => {
      const p = providers.get(String(c.providerId));
      return { ...c, providerName: p?.legalEntityName ?? p?.name ?? null };
    })
    .filter((c) => !needle || [c.providerName, c.credentialNumber, c.credentialType, c.issuingAuthority]
      .some((v) => typeof v === 'string' && v.toLowerCase().includes(needle)));
};
