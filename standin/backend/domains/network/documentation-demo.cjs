'use strict';
// The demo's network documentation reviews: the network visit's case taken under review, the
// pharmacy's lapsing pattern reviewed, and the laboratory policy's governance approval on record;
// the visit's pending exception is left for a reviewer. Safe to run again.

const { CASE_REVIEWS, PATTERN_REVIEWS, POLICY_APPROVALS } = require('./network-documentation.cjs');

function seedDocumentationReviews({ store, at, accounts }) {
  const superAdmin = accounts.PLATFORM_SUPER_ADMIN ?? null;
  const support = accounts.PLATFORM_SUPPORT_ADMIN ?? superAdmin;
  const by = (a) => ({ reviewedById: a?.id ?? null, reviewedByName: a?.fullName ?? 'Platform reviewer' });
  let added = 0;
  const put = (collection, record) => {
    if (store.get(collection, '', record.id)) return;
    store.insert(collection, '', { createdAt: at, updatedAt: at, ...record });
    added += 1;
  };
  if (store.get('visits', '', 'demo-visit-network-1')) {
    const note = 'Pharmacy record overdue; following up with the dispensary.';
    put(CASE_REVIEWS, { id: 'demo-visit-network-1', status: 'UNDER_REVIEW', note, reviewedAt: at, ...by(support),
      history: [{ status: 'UNDER_REVIEW', note, at, ...by(support) }] });
    put(PATTERN_REVIEWS, { id: 'pattern-pharmacy', serviceType: 'PHARMACY', occurrences: 1, note: 'Dispensing records entered after the shift; reminded the team.',
      reviewedAt: at, ...by(support) });
  }
  put(POLICY_APPROVALS, { id: 'policy-laboratory', serviceType: 'LABORATORY', reference: 'CGC-2025-014', approvedAt: at,
    approvedById: superAdmin?.id ?? null, approvedByName: superAdmin?.fullName ?? 'Platform super admin' });
  return added ? 'Network documentation: the network visit\'s case under review, the pharmacy pattern reviewed, the laboratory policy approved; the inpatient exception pending.' : null;
}

module.exports = { seedDocumentationReviews };
