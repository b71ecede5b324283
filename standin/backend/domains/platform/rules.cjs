'use strict';
// What the platform's records obey: this computer's own organisation (the first on record) is never
// a test hospital; a website enquiry holds one of its three statuses;
// a role default is the platform's for a built-in role and grants each of the 36 modules once; an
// assignment is accepted exactly when it carries its acceptance record; a medicine's code is its own
// and its classification one of four; a decided image says when; an assignment rule is active or
// inactive, an active one from a date.

const { DEFAULT_ROLES, MODULE_KEYS } = require('../../permissions.cjs');
const { ROLE_DEFAULTS } = require('./api.cjs');
const { ENQUIRIES } = require('./console.cjs');
const { ASSIGNMENTS, STATUSES, ROUTES, TARGETS, ACCEPTED } = require('./assignments.cjs');
const { MEDICINES, IMAGES, CLASSIFICATIONS, IMAGE_STATUSES } = require('./medicines.cjs');
const { RULES, ACTIVATIONS } = require('./assignment-rules.cjs');
const C = require('./compliance.cjs');

const ENQUIRY_STATUSES = new Set(['NEW', 'IN_PROGRESS', 'CLOSED']);

const codeKey = (code) => String(code ?? '').trim().toUpperCase();

const perDocument = (versions, pick) => {
  const counts = new Map();
  for (const v of versions.filter(pick)) counts.set(v.documentId, (counts.get(v.documentId) ?? 0) + 1);
  return counts;
};

module.exports = [
  {
    name: 'a compliance document has its own code, a class, an enforcement mode, and at most one published and one open version',
    check: (records) => {
      const versions = records.all(C.VERSIONS);
      const published = perDocument(versions, (v) => v.status === 'PUBLISHED');
      const open = perDocument(versions, (v) => ['DRAFT', 'IN_REVIEW', 'APPROVED'].includes(v.status));
      const codes = new Map();
      return records.all(C.DOCUMENTS).filter((d) => {
        const twice = codes.has(d.code);
        codes.set(d.code, d.id);
        return twice || !d.code || !C.CLASSES.includes(d.documentClass) || !C.ENFORCEMENT.includes(d.enforcement)
          || (published.get(d.id) ?? 0) > 1 || (open.get(d.id) ?? 0) > 1;
      }).map((d) => ({ collection: C.DOCUMENTS, id: d.id, code: d.code }));
    },
  },
  {
    name: 'a compliance version belongs to a document, holds a known status, and once published says when',
    check: (records) => {
      const docs = new Set(records.all(C.DOCUMENTS).map((d) => d.id));
      return records.all(C.VERSIONS).filter((v) => !docs.has(v.documentId) || !C.VERSION_STATUSES.includes(v.status)
        || (['PUBLISHED', 'SUPERSEDED', 'RETIRED'].includes(v.status) && !v.publishedAt) || !Array.isArray(v.sections))
        .map((v) => ({ collection: C.VERSIONS, id: v.id, status: v.status }));
    },
  },
  {
    name: 'a counsel review and an approval decision belong to a version; a recorded result names its reviewer; a withdrawn decision says why',
    check: (records) => {
      const versions = new Set(records.all(C.VERSIONS).map((v) => v.id));
      return [
        ...records.all(C.REVIEWS).filter((r) => !versions.has(r.versionId) || !C.REVIEW_STATUSES.includes(r.status)
          || (['REVIEW_COMPLETED', 'CHANGES_REQUIRED'].includes(r.status) && (!r.recordedAt || !r.reviewerName)))
          .map((r) => ({ collection: C.REVIEWS, id: r.id, status: r.status })),
        ...records.all(C.DECISIONS).filter((a) => !versions.has(a.versionId) || !C.APPROVAL_TYPES.includes(a.approvalType)
          || !C.DECISION_KINDS.includes(a.decision) || !a.contentHash || (a.withdrawnAt && !a.withdrawnReason))
          .map((a) => ({ collection: C.DECISIONS, id: a.id, decision: a.decision })),
      ];
    },
  },
  {
    name: 'an assignment rule names its document, is active or inactive, and an active one says from when it applies',
    check: (records) => records.all(RULES).filter((r) => !String(r.document ?? '').trim() || !ACTIVATIONS.includes(r.activation)
      || (r.activation === 'ACTIVE' && !r.appliesFrom)).map((r) => ({ collection: RULES, id: r.id, activation: r.activation })),
  },
  {
    name: 'a medicine has its own code and generic name, one of the four classifications, a reason while suspended or recalled, and a history',
    check: (records) => {
      const seen = new Map();
      return records.all(MEDICINES).filter((m) => {
        const key = codeKey(m.medicineCode);
        const twice = seen.has(key);
        seen.set(key, m.id);
        return !key || twice || !String(m.genericName ?? '').trim() || !CLASSIFICATIONS.includes(m.classification)
          || (m.active === false && !m.statusReason) || (m.recalledAt && !m.recallReason) || !Array.isArray(m.history) || m.history.length === 0;
      }).map((m) => ({ collection: MEDICINES, id: m.id, medicineCode: m.medicineCode }));
    },
  },
  {
    name: 'a medicine image is pending, approved or rejected; a decided one says when, a rejected one why',
    check: (records) => records.all(IMAGES).filter((s) => !IMAGE_STATUSES.includes(s.status)
      || (s.status !== 'PENDING' && !s.decidedAt) || (s.status === 'REJECTED' && !s.reason))
      .map((s) => ({ collection: IMAGES, id: s.id, status: s.status })),
  },
  {
    name: 'an assignment names its target, holds a known status and route, and is accepted exactly when it carries its acceptance',
    check: (records) => records.all(ASSIGNMENTS).filter((a) => !TARGETS.includes(a.target?.type) || !STATUSES.includes(a.status)
      || !ROUTES.includes(a.acceptanceRoute) || (a.status === ACCEPTED) !== Boolean(a.acceptance?.acceptedAt && a.acceptance?.contentHash))
      .map((a) => ({ collection: ASSIGNMENTS, id: a.id, status: a.status })),
  },
  {
    name: 'this computer\'s own organisation is not a test hospital',
    check: (records) => records.all('organizations').slice(0, 1).filter((o) => o.isTest === true)
      .map((o) => ({ collection: 'organizations', id: o.id, problem: 'this computer\'s organisation marked as a test' })),
  },
  {
    name: 'a website enquiry is new, in progress or closed',
    check: (records) => records.all(ENQUIRIES).filter((e) => !ENQUIRY_STATUSES.has(e.status))
      .map((e) => ({ collection: ENQUIRIES, id: e.id, status: e.status })),
  },
  {
    name: 'a platform role default belongs to a built-in role and grants each module once',
    check: (records) => records.all(ROLE_DEFAULTS).filter((r) => !DEFAULT_ROLES.includes(r.id) || !Array.isArray(r.perms)
      || r.perms.length !== MODULE_KEYS.length || new Set(r.perms.map((g) => g.feature)).size !== MODULE_KEYS.length
      || r.perms.some((g) => !MODULE_KEYS.includes(g.feature)))
      .map((r) => ({ collection: ROLE_DEFAULTS, id: r.id, problem: 'not a built-in role, or not each module once' })),
  },
];
