'use strict';
// The demo's compliance register: the agreements already assigned (their published versions hold
// the wording the assignments carry), a document in each state of a version's life: the data
// processing agreement published and enforced after a retired and a superseded version, the terms
// of service with an open draft, a hand hygiene SOP in review, and a privacy notice approved but
// needing legal review, its counsel review requested. Fixed ids; safe to run again.

const { DOCUMENTS, VERSIONS, REVIEWS, hashOf } = require('./compliance.cjs');

function seedCompliance({ store, at, accounts, sections }) {
  const day = (n) => new Date(Date.parse(at) - n * 86_400_000).toISOString();
  const superAdmin = accounts.PLATFORM_SUPER_ADMIN ?? null;
  const support = accounts.PLATFORM_SUPPORT_ADMIN ?? superAdmin;
  let added = 0;
  const put = (collection, record) => {
    if (store.get(collection, '', record.id)) return;
    store.insert(collection, '', { createdAt: at, updatedAt: at, ...record });
    added += 1;
  };
  const doc = (id, code, title, documentClass, audiences, extra = {}) => put(DOCUMENTS, {
    id, code, title, documentClass, audiences, requiresAcknowledgement: false, requiresAcceptance: true, publiclyVisible: false, jurisdiction: 'Uganda',
    status: 'ACTIVE', legalReviewRequired: false, enforcement: 'DRAFT', createdById: superAdmin?.id ?? null, createdAt: day(200), ...extra,
  });
  const version = (documentId, n, status, wording, extra = {}) => {
    const v = {
      id: `${documentId}-v${n}`, documentId, versionNumber: n, versionLabel: String(n), status, effectiveDate: null, changeClassification: n === 1 ? 'EDITORIAL' : 'MATERIAL_CONTRACTUAL',
      reacceptanceRequired: n > 1, reacknowledgementRequired: false, reconsentRequired: false, sections: wording,
      preparedById: support?.id ?? null, preparedByName: support?.fullName ?? 'Platform support admin', editorIds: [support?.id ?? null],
      history: [{ at: day(100 - n), action: 'CREATED', byId: support?.id ?? null, byName: support?.fullName ?? null }],
      createdAt: day(100 - n), updatedAt: day(90 - n), ...extra,
    };
    if (['APPROVED', 'PUBLISHED', 'SUPERSEDED', 'RETIRED'].includes(status)) Object.assign(v, { approvedAt: day(95 - n), approvedById: superAdmin?.id ?? null, approvedByName: superAdmin?.fullName ?? null });
    if (['PUBLISHED', 'SUPERSEDED', 'RETIRED'].includes(status)) Object.assign(v, { publishedAt: day(94 - n), publishedById: superAdmin?.id ?? null });
    put(VERSIONS, v);
    return v;
  };
  const older = (title) => [{ heading: '1. Purpose', paragraphs: [`This ${title.toLowerCase()} sets out what each party undertakes.`] }];

  doc('demo-cdoc-dpa', 'DPA', 'Data processing agreement', 'DATA_GOVERNANCE_AGREEMENT', ['PROVIDER'], { enforcement: 'ENFORCED' });
  version('demo-cdoc-dpa', 1, 'RETIRED', older('Data processing agreement'), { retiredAt: day(60) });
  version('demo-cdoc-dpa', 2, 'SUPERSEDED', [...older('Data processing agreement'), { heading: '2. Obligations', paragraphs: ['Records are kept accurately.'] }], { supersededAt: day(30) });
  version('demo-cdoc-dpa', 3, 'PUBLISHED', sections('Data processing agreement'));

  doc('demo-cdoc-tos', 'TOS', 'Platform terms of service', 'PUBLIC_LEGAL', ['PUBLIC'], { publiclyVisible: true, enforcement: 'MONITOR_ONLY' });
  version('demo-cdoc-tos', 1, 'SUPERSEDED', older('Platform terms of service'), { supersededAt: day(40) });
  version('demo-cdoc-tos', 2, 'PUBLISHED', sections('Platform terms of service'));
  version('demo-cdoc-tos', 3, 'DRAFT', [...sections('Platform terms of service'), { heading: '3. Fees', paragraphs: ['Subscription fees are invoiced monthly in UGX.'] }]);

  doc('demo-cdoc-teleconsent', 'TELECONSENT', 'Telemedicine patient consent', 'PATIENT_CONSENT', ['PATIENT']);
  version('demo-cdoc-teleconsent', 1, 'PUBLISHED', sections('Telemedicine patient consent'));
  doc('demo-cdoc-conduct', 'CONDUCT', 'Network practitioner code of conduct', 'PRACTITIONER_AGREEMENT', ['PRACTITIONER']);
  version('demo-cdoc-conduct', 1, 'PUBLISHED', sections('Network practitioner code of conduct'));

  doc('demo-cdoc-hygiene', 'SOP_HAND_HYGIENE', 'Hand hygiene standard operating procedure', 'SOP', ['STAFF'], { requiresAcceptance: false, requiresAcknowledgement: true });
  version('demo-cdoc-hygiene', 1, 'IN_REVIEW', [
    { heading: '1. When', paragraphs: ['Before and after every patient contact.', 'After contact with body fluids.'] },
    { heading: '2. How', paragraphs: ['Use alcohol hand rub for 20 seconds, or soap and water for 40 seconds.'] },
  ], { submittedAt: day(2) });

  doc('demo-cdoc-privacy', 'PRIVACY', 'Patient privacy notice', 'PUBLIC_LEGAL', ['PATIENT'], { legalReviewRequired: true, publiclyVisible: true });
  const privacy = version('demo-cdoc-privacy', 1, 'APPROVED', [
    { heading: '1. What we collect', paragraphs: ['Your name, contact details and the care you receive.'] },
    { heading: '2. Who sees it', paragraphs: ['Only the staff caring for you, and the network when you are referred.'] },
  ]);
  put(REVIEWS, {
    id: 'demo-creview-privacy-1', versionId: privacy.id, documentId: 'demo-cdoc-privacy', versionLabel: '1', status: 'REVIEW_REQUESTED',
    assignedReviewerName: 'Counsel Agnes Namara', assignedReviewerOrganisation: 'Namara & Co. Advocates', requestNote: 'Please review before publication.',
    requestedAt: day(1), requestedById: superAdmin?.id ?? null, requestedByName: superAdmin?.fullName ?? null, sections: privacy.sections, contentHash: hashOf(privacy),
  });
  return added;
}

module.exports = { seedCompliance };
