'use strict';
// What the network's records obey: each belongs to an organisation; a credential and
// a contract name a practitioner of their own organisation; a document is named by the record it
// was uploaded for; statuses are the network's own; a rejection and a termination carry their
// reason; a location's partner provider, a referral's site and a decision's appointment exist; an
// exception that is resolved is no longer active, and an assigned one names its manager. (A
// practitioner's bookable provider may be removed by set-up: the link then shows no provider.)
// The care records: referrals, care transfers, consent and responsibility hold statuses of their
// vocabularies; a scheduled referral has its appointment, a cancelled one its reason and time;
// a work item out of its queue for a transfer names a waiting transfer of it, and no item has
// two; a transfer goes to another doctor than the one it moves from; a wording version is one
// of its type; a pending handover names its doctor; a reassigned record names the one after it;
// every care record of a patient names one who exists, at a site that exists.

const { namesA, namesASite } = require('../../record-links.cjs');
const { ALL_STATUSES: REFERRAL_STATUSES } = require('./referrals.cjs');
const { TRANSFER_STATUSES, WAITING } = require('./continuity.cjs');
const { GRANT_STATUSES, CONSENT_STATUSES, OUTCOMES } = require('./consent.cjs');
const { STATUSES: RESPONSIBILITY_STATUSES } = require('./responsibility.cjs');

const CARE = ['network-care-items', 'network-care-transfers', 'network-access-grants', 'network-consents', 'network-access-events', 'network-responsibilities'];

const ORG_OWNED = ['network-settings', 'network-practitioners', 'network-credentials', 'network-contracts', 'network-documents',
  'network-exceptions', 'network-providers', 'network-provider-locations', 'network-provider-representatives', ...CARE, 'network-consent-templates', 'network-activity', 'network-ai-requests',
  'network-provider-services', 'network-service-catalog', 'network-agreements', 'network-booking-participation'];
const PRACTITIONER_STATUSES = new Set(['DRAFT', 'APPLICATION_SUBMITTED', 'UNDER_REVIEW', 'VERIFIED', 'ACTIVE', 'SUSPENDED', 'EXPIRED', 'REJECTED', 'TERMINATED']);
const CONTRACT_STATUSES = new Set(['DRAFT', 'SENT', 'VIEWED', 'ACCEPTED', 'SIGNED', 'ACTIVE', 'EXPIRED', 'TERMINATED', 'CANCELLED']);
const CREDENTIAL_STATUSES = new Set(['PENDING', 'VERIFIED', 'REJECTED', 'EXPIRED']);
const EXCEPTION_STATUSES = new Set(['OPEN', 'ACKNOWLEDGED', 'ASSIGNED', 'DISMISSED', 'RESOLVED']);

const { PROVIDER_TYPES, NETWORK_STATUSES } = require('./provider-eligibility.cjs');
const FACILITY_CREDENTIAL_STATUSES = new Set(['PENDING', 'VERIFIED', 'REJECTED']);
const OWNERSHIP = new Set(['HOSPITAL_OWNED', 'INDEPENDENT_AFFILIATED']);

const byId = (list) => new Map(list.map((r) => [String(r.id), r]));
const blank = (v) => typeof v !== 'string' || v.trim() === '';
// The records of `collection` whose `field` is not one of `allowed` (a Set or a list).
const outside = (records, collection, field, allowed) => {
  const has = Array.isArray(allowed) ? (v) => allowed.includes(v) : (v) => allowed.has(v);
  return records.all(collection).filter((r) => !has(r[field])).map((r) => ({ [collection]: r.id, [field]: r[field] ?? null }));
};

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
    name: 'every document on file is named by the credential, contract or agreement it was uploaded with, of its organisation',
    check(records) {
      const named = new Map();
      for (const c of records.all('network-credentials')) if (c.documentId) named.set(String(c.documentId), c.organizationId);
      for (const c of records.all('network-facility-credentials')) if (c.documentId) named.set(String(c.documentId), c.ownerOrganizationId);
      for (const c of records.all('network-contracts')) {
        for (const id of [c.documentId, c.signedDocumentId]) if (id) named.set(String(id), c.organizationId);
      }
      for (const a of records.all('network-agreements')) {
        for (const id of Object.values(a.documents ?? {})) if (id) named.set(String(id), a.organizationId);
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
      const wrong = (collection, field, allowed) => outside(records, collection, field, allowed);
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
  {
    name: 'referrals, care transfers, grants, consents, access events and responsibility records hold statuses of their vocabularies',
    check(records) {
      const wrong = (collection, field, allowed) => outside(records, collection, field, allowed);
      return [
        ...wrong('network-referrals', 'status', REFERRAL_STATUSES),
        ...wrong('network-care-transfers', 'status', TRANSFER_STATUSES),
        ...wrong('network-access-grants', 'status', GRANT_STATUSES),
        ...wrong('network-consents', 'status', CONSENT_STATUSES),
        ...wrong('network-access-events', 'outcome', OUTCOMES),
        ...wrong('network-responsibilities', 'status', RESPONSIBILITY_STATUSES),
      ];
    },
  },
  {
    name: 'a scheduled referral has its appointment; a cancelled one its reason and time',
    check(records) {
      return records.all('network-referrals').flatMap((r) => {
        if (r.status === 'APPOINTMENT_SCHEDULED' && blank(r.scheduledAt)) return [{ 'network-referrals': r.id, problem: 'scheduled without a time' }];
        if (r.status === 'CANCELLED' && (blank(r.cancelReason) || blank(r.cancelledAt))) return [{ 'network-referrals': r.id, problem: 'cancelled without a reason or time' }];
        return [];
      });
    },
  },
  {
    name: 'a care transfer names a work item of its organisation and another doctor; an item taken out of its queue names a waiting transfer of it, and no item has two',
    check(records) {
      const items = byId(records.all('network-care-items'));
      const transfers = byId(records.all('network-care-transfers'));
      const out = [];
      const waitingPerItem = new Map();
      for (const t of transfers.values()) {
        const item = items.get(String(t.itemId));
        if (!item || String(item.organizationId) !== String(t.organizationId)) out.push({ 'network-care-transfers': t.id, problem: 'no such work item' });
        if (String(t.toPractitionerId) === String(t.fromPractitionerId ?? '')) out.push({ 'network-care-transfers': t.id, problem: 'to the doctor it moves from' });
        if (WAITING.has(t.status)) waitingPerItem.set(String(t.itemId), (waitingPerItem.get(String(t.itemId)) ?? 0) + 1);
      }
      for (const item of items.values()) {
        const t = item.transferId ? transfers.get(String(item.transferId)) : null;
        if (item.transferId && (!t || !WAITING.has(t.status) || String(t.itemId) !== String(item.id))) out.push({ 'network-care-items': item.id, problem: 'names no waiting transfer of it' });
        if ((waitingPerItem.get(String(item.id)) ?? 0) > (item.transferId ? 1 : 0)) out.push({ 'network-care-items': item.id, problem: 'a waiting transfer it does not name' });
      }
      return out;
    },
  },
  {
    name: 'each consent wording version is one of its type in its organisation',
    check(records) {
      const seen = new Map();
      const out = [];
      for (const t of records.all('network-consent-templates')) {
        const key = `${t.organizationId}\u0000${t.consentType}\u0000${t.version}`;
        if (seen.has(key)) out.push({ 'network-consent-templates': t.id, problem: `version ${t.version} twice` });
        seen.set(key, t.id);
      }
      return out;
    },
  },
  {
    name: 'a pending handover names its doctor, and only a pending one; a reassigned record names the record after it',
    check(records) {
      const all = byId(records.all('network-responsibilities'));
      return [...all.values()].flatMap((r) => {
        if ((r.status === 'TRANSFER_PENDING') !== !blank(r.handoverToId)) return [{ 'network-responsibilities': r.id, problem: 'handover doctor and status disagree' }];
        if (r.status === 'REASSIGNED' && !all.has(String(r.replacedById))) return [{ 'network-responsibilities': r.id, problem: 'reassigned to no record' }];
        return [];
      });
    },
  },
  {
    name: 'a partner provider is of a type and status of the network\'s, has its legal name, and no two of one organisation share it',
    check(records) {
      const names = new Map();
      return records.all('network-providers').flatMap((p) => {
        const out = [];
        if (!PROVIDER_TYPES.includes(p.providerType)) out.push({ 'network-providers': p.id, providerType: p.providerType ?? null });
        if (!NETWORK_STATUSES.includes(p.networkStatus)) out.push({ 'network-providers': p.id, networkStatus: p.networkStatus ?? null });
        if (blank(p.legalEntityName)) out.push({ 'network-providers': p.id, problem: 'no legal name' });
        const key = `${p.organizationId}\u0000${String(p.legalEntityName ?? '').trim().toLowerCase()}`;
        if (!blank(p.legalEntityName) && names.has(key)) out.push({ 'network-providers': p.id, problem: `the legal name of ${names.get(key)}` });
        names.set(key, p.id);
        return out;
      });
    },
  },
  {
    name: 'a rejected, suspended or terminated provider carries its reason',
    check(records) {
      return records.all('network-providers').filter((p) => ['REJECTED', 'SUSPENDED', 'TERMINATED'].includes(p.networkStatus) && blank(p.statusReason))
        .map((p) => ({ 'network-providers': p.id, problem: `${p.networkStatus} without a reason` }));
    },
  },
  {
    name: 'a provider linked to a hospital names a hospital provider of its organisation, other than itself, and how it relates to it; a hospital is linked to none',
    check(records) {
      const providers = byId(records.all('network-providers'));
      return [...providers.values()].flatMap((p) => {
        if (blank(p.parentProviderId)) return p.ownershipType ? [{ 'network-providers': p.id, problem: 'a relationship without a hospital' }] : [];
        const parent = providers.get(String(p.parentProviderId));
        if (!parent || parent.providerType !== 'HOSPITAL' || String(parent.organizationId) !== String(p.organizationId) || parent.id === p.id) {
          return [{ 'network-providers': p.id, parentProviderId: p.parentProviderId, problem: 'not a hospital of its organisation' }];
        }
        if (!OWNERSHIP.has(p.ownershipType)) return [{ 'network-providers': p.id, ownershipType: p.ownershipType ?? null }];
        if (p.providerType === 'HOSPITAL') return [{ 'network-providers': p.id, problem: 'a hospital linked to a hospital' }];
        return [];
      });
    },
  },
  {
    name: 'a provider\'s location and representative are of its organisation, and a provider has at most one primary location',
    check(records) {
      const providers = byId(records.all('network-providers'));
      const primaries = new Map();
      const out = [];
      for (const collection of ['network-provider-locations', 'network-provider-representatives']) {
        for (const r of records.all(collection)) {
          const p = providers.get(String(r.providerId));
          if (!p || String(p.organizationId) !== String(r.organizationId)) out.push({ [collection]: r.id, problem: p ? 'another organisation' : 'no such provider' });
          if (collection === 'network-provider-locations' && r.isPrimary === true) {
            if (primaries.has(String(r.providerId))) out.push({ [collection]: r.id, problem: 'a second primary location' });
            primaries.set(String(r.providerId), r.id);
          }
        }
      }
      return out;
    },
  },
  {
    name: 'a facility credential belongs to a provider of its owning organisation, holds a status of its own, carries the reason it was rejected for, is current only when verified, and one renewed names its renewal',
    check(records) {
      const providers = byId(records.all('network-providers'));
      const credentials = byId(records.all('network-facility-credentials'));
      const current = new Map();
      return [...credentials.values()].flatMap((c) => {
        const out = [];
        const p = providers.get(String(c.providerId));
        if (blank(c.ownerOrganizationId) || !p || String(p.organizationId) !== String(c.ownerOrganizationId)) {
          out.push({ 'network-facility-credentials': c.id, problem: p ? 'another organisation' : 'no such provider' });
        }
        if (!FACILITY_CREDENTIAL_STATUSES.has(c.verificationStatus)) out.push({ 'network-facility-credentials': c.id, verificationStatus: c.verificationStatus ?? null });
        if (c.verificationStatus === 'REJECTED' && blank(c.verificationNotes)) out.push({ 'network-facility-credentials': c.id, problem: 'rejected without a reason' });
        if (c.isCurrent === true) {
          if (c.verificationStatus !== 'VERIFIED') out.push({ 'network-facility-credentials': c.id, problem: 'current but not verified' });
          const slot = `${c.providerId}\u0000${c.credentialType}\u0000${c.locationId ?? ''}`;
          if (current.has(slot)) out.push({ 'network-facility-credentials': c.id, problem: `current beside ${current.get(slot)}` });
          current.set(slot, c.id);
        }
        if (!blank(c.replacedById)) {
          const renewal = credentials.get(String(c.replacedById));
          if (!renewal || String(renewal.replacesCredentialId) !== String(c.id) || c.isCurrent === true) {
            out.push({ 'network-facility-credentials': c.id, problem: 'replaced by a credential that does not renew it' });
          }
        }
        return out;
      });
    },
  },
  ...require('./service-rules.cjs'),
  ...CARE.map((collection) => namesA(collection, 'patientId', 'patients', { required: collection !== 'network-access-events' })),
  namesASite([...CARE, 'network-activity'], { required: false }),
  namesA('network-provider-locations', 'providerId', 'network-providers', { required: true }),
  namesASite(['network-referrals'], { required: true }),
  namesA('network-appointment-decisions', 'appointmentId', 'appointments', { required: true }),
  ...require('./documentation-rules.cjs'),
];
