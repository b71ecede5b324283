'use strict';
// What the network documentation's reviews obey: an exception is pending, approved or rejected,
// and a decided one names its reviewer and note; an obligation closed by an exception carries an
// approved one; a case review is under review or closed, for a visit that exists, with its note;
// a reviewed pattern keeps its note; a policy's governance approval keeps its reference.

const { OBLIGATIONS, CASE_REVIEWS, PATTERN_REVIEWS, POLICY_APPROVALS, CASE_REVIEW_STATUSES, CLOSED_EXCEPTION } = require('./network-documentation.cjs');

const EXCEPTION_STATUSES = new Set(['PENDING', 'APPROVED', 'REJECTED']);
const blank = (v) => typeof v !== 'string' || v.trim() === '';

module.exports = [
  {
    name: 'a documentation exception is pending, approved or rejected; a decided one names its reviewer and note; an obligation closed by one carries an approved one',
    check: (records) => records.all(OBLIGATIONS).filter((o) => {
      const e = o.exception;
      if (o.status === CLOSED_EXCEPTION && e?.status !== 'APPROVED') return true;
      if (!e) return false;
      return !EXCEPTION_STATUSES.has(e.status) || (e.status !== 'PENDING' && (blank(e.reviewNote) || !e.reviewedAt));
    }).map((o) => ({ collection: OBLIGATIONS, id: o.id, status: o.status, exception: o.exception?.status ?? null })),
  },
  {
    name: 'a documentation case review is under review or closed, for a visit on record, with its note',
    check: (records) => {
      const visits = new Set(records.all('visits').map((v) => String(v.id)));
      return records.all(CASE_REVIEWS).filter((r) => !CASE_REVIEW_STATUSES.includes(r.status) || blank(r.note) || !visits.has(String(r.id)))
        .map((r) => ({ collection: CASE_REVIEWS, id: r.id, status: r.status }));
    },
  },
  {
    name: 'a reviewed documentation pattern keeps its note and count; a policy\'s governance approval its reference',
    check: (records) => [
      ...records.all(PATTERN_REVIEWS).filter((r) => blank(r.note) || !Number.isInteger(r.occurrences)).map((r) => ({ collection: PATTERN_REVIEWS, id: r.id })),
      ...records.all(POLICY_APPROVALS).filter((r) => blank(r.reference) || !r.approvedAt).map((r) => ({ collection: POLICY_APPROVALS, id: r.id })),
    ],
  },
];
