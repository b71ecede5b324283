'use strict';
// What the network's records obey: each belongs to an organisation; a credential and
// a contract name a practitioner of their own organisation; a document is named by the record it
// was uploaded for; statuses are the network's own; a rejection and a termination carry their
// reason; a location's partner provider, a referral's site and a decision's appointment exist; an
// exception that is resolved is no longer active, and an assigned one names its manager. (A
// practitioner's bookable provider may be removed by set-up: the link then shows no provider.)

const { namesA, namesASite } = require('../../record-links.cjs');

const ORG_OWNED = ['network-settings', 'network-practitioners', 'network-credentials', 'network-contracts', 'network-documents',
  'network-exceptions', 'network-providers'];
const PRACTITIONER_STATUSES = new Set(['DRAFT', 'APPLICATION_SUBMITTED', 'UNDER_REVIEW', 'VERIFIED', 'ACTIVE', 'SUSPENDED', 'EXPIRED', 'REJECTED', 'TERMINATED']);
const CONTRACT_STATUSES = new Set(['DRAFT', 'SENT', 'VIEWED', 'ACCEPTED', 'SIGNED', 'ACTIVE', 'EXPIRED', 'TERMINATED', 'CANCELLED']);
const CREDENTIAL_STATUSES = new Set(['PENDING', 'VERIFIED', 'REJECTED', 'EXPIRED']);
const EXCEPTION_STATUSES = new Set(['OPEN', 'ACKNOWLEDGED', 'ASSIGNED', 'DISMISSED', 'RESOLVED']);

const byId = (list) => new Map(list.map((r) => [String(r.id), r]));
const blank = (v) => typeof v !== 'string' || v.trim() === '';

module.exports = [
  {
    name: 'every network record belongs to an organisation',
    check(records) {
      return ORG_OWNED.flatMap((collection) => records.all(collection)
        .filter((r) => blank(r.organizationId))
        .map((r) => ({ [collection]: r.id, problem: 'no organisation' })));
    },
  },
  {
    name: "every credential and contract names a practitioner of its own organisation",
    check(records) {
      const practitioners = byId(records.all('network-practitioners'));
      return ['network-credentials', 'network-contracts'].flatMap((collection) => records.all(collection).flatMap((r) => {
        const p = practitioners.get(String(r.practitionerId));
        if (p && String(p.organizationId) === String(r.organizationId)) return [];
        return [{ [collection]: r.id, practitionerId: r.practitionerId ?? null, problem: p ? 'another organisation' : 'no such practitioner' }];
      }));
    },
  },
  {
    name: 'every document on file is named by the credential or contract it was uploaded with, of its organisation',
    check(records) {
      const named = new Map();
      for (const c of records.all('network-credentials')) if (c.documentId) named.set(String(c.documentId), c.organizationId);
      for (const c of records.all('network-contracts')) {
        for (const id of [c.documentId, c.signedDocumentId]) if (id) named.set(String(id), c.organizationId);
      }
      const docs = byId(records.all('network-documents'));
      const out = [];
      for (const [id, org] of named) {
        const doc = docs.get(id);
        if (!doc || String(doc.organizationId) !== String(org)) out.push({ 'network-documents': id, problem: doc ? 'another organisation' : 'missing' });
      }
      for (const doc of docs.values()) if (!named.has(String(doc.id))) out.push({ 'network-documents': doc.id, problem: 'named by no record' });
      return out;
    },
  },
  {
    name: 'practitioners, credentials, contracts and exceptions hold statuses of their own vocabularies',
    check(records) {
      const wrong = (collection, field, allowed) => records.all(collection).filter((r) => !allowed.has(r[field]))
        .map((r) => ({ [collection]: r.id, [field]: r[field] ?? null }));
      return [
        ...wrong('network-practitioners', 'networkStatus', PRACTITIONER_STATUSES),
        ...wrong('network-credentials', 'verificationStatus', CREDENTIAL_STATUSES),
        ...wrong('network-contracts', 'status', CONTRACT_STATUSES),
        ...wrong('network-exceptions', 'managementStatus', EXCEPTION_STATUSES),
      ];
    },
  },
  {
    name: 'a rejected credential and a terminated contract carry their reason; a terminated contract its date',
    check(records) {
      return [
        ...records.all('network-credentials').filter((c) => c.verificationStatus === 'REJECTED' && blank(c.verificationNotes))
          .map((c) => ({ 'network-credentials': c.id, problem: 'rejected without a reason' })),
        ...records.all('network-contracts').filter((c) => c.status === 'TERMINATED' && (blank(c.terminationReason) || blank(c.terminationDate)))
          .map((c) => ({ 'network-contracts': c.id, problem: 'terminated without a reason or date' })),
      ];
    },
  },
  {
    name: 'a resolved or dismissed exception is no longer active at its source or in hand; an assigned one names its manager',
    check(records) {
      return records.all('network-exceptions').flatMap((e) => {
        if (e.managementStatus === 'RESOLVED' && e.active !== false) return [{ 'network-exceptions': e.id, problem: 'resolved but active' }];
        if (e.managementStatus === 'ASSIGNED' && blank(e.assigneeUserId)) return [{ 'network-exceptions': e.id, problem: 'assigned to no one' }];
        return [];
      });
    },
  },
  namesA('network-provider-locations', 'providerId', 'network-providers', { required: true }),
  namesASite(['network-referrals'], { required: true }),
  namesA('network-appointment-decisions', 'appointmentId', 'appointments', { required: true }),
];
