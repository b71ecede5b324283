'use strict';
// The network's rules over its care records name the records that break them: a status outside
// its vocabulary, a cancelled referral without its reason, a work item out of its queue for a
// transfer that no longer waits, a second waiting transfer of one item, a transfer to the doctor
// it moves from, a wording version published twice, a pending handover without its doctor. A
// small sound set breaks none of them.

const test = require('node:test');
const assert = require('node:assert/strict');
const rules = require('../backend/domains/network/rules.cjs');

const ORG = { organizationId: 'o1' };
const SOUND = {
  sites: [{ id: 's1' }],
  patients: [{ id: 'p1', siteId: 's1' }],
  'network-practitioners': [{ id: 'd1', ...ORG, networkStatus: 'ACTIVE' }, { id: 'd2', ...ORG, networkStatus: 'SUSPENDED' }],
  'network-referrals': [{ id: 'r1', siteId: 's1', status: 'CANCELLED', cancelReason: 'Went elsewhere', cancelledAt: '2026-03-02T08:00:00.000Z' },
    { id: 'r2', siteId: 's1', status: 'APPOINTMENT_SCHEDULED', scheduledAt: '2026-03-04T07:30:00.000Z' }],
  'network-care-items': [{ id: 'i1', ...ORG, siteId: 's1', patientId: 'p1', kind: 'FOLLOW_UP', practitionerId: 'd2', transferId: 't1' }],
  'network-care-transfers': [{ id: 't1', ...ORG, siteId: 's1', patientId: 'p1', itemId: 'i1', status: 'AWAITING_PATIENT_CONFIRMATION',
    fromPractitionerId: 'd2', toPractitionerId: 'd1' }],
  'network-consent-templates': [{ id: 'v1', ...ORG, consentType: 'REFERRAL', version: 1 }, { id: 'v2', ...ORG, consentType: 'REFERRAL', version: 2 }],
  'network-responsibilities': [{ id: 'c1', ...ORG, siteId: 's1', patientId: 'p1', status: 'TRANSFER_PENDING', handoverToId: 'd1' }],
};

function broken(change) {
  const data = { ...structuredClone(SOUND), ...change };
  const records = { all: (c) => data[c] ?? [], collections: () => Object.keys(data) };
  return rules.flatMap((rule) => (rule.check(records).length ? [rule.name] : []));
}

test('a sound set of care records breaks no network rule', () => {
  assert.deepEqual(broken({}), []);
});

test('each fault of the care records is named by its rule', () => {
  const item = SOUND['network-care-items'][0];
  const transfer = SOUND['network-care-transfers'][0];
  const cases = [
    ['a referral status of another vocabulary', { 'network-referrals': [{ ...SOUND['network-referrals'][1], status: 'SCHEDULED' }] }, /statuses of their vocabularies/],
    ['a cancelled referral without its reason', { 'network-referrals': [{ ...SOUND['network-referrals'][0], cancelReason: ' ' }] }, /cancelled one its reason/],
    ['an item naming a cancelled transfer', { 'network-care-transfers': [{ ...transfer, status: 'CANCELLED' }] }, /names a waiting transfer/],
    ['a second waiting transfer of one item', { 'network-care-transfers': [transfer, { ...transfer, id: 't2' }] }, /no item has two/],
    ['a waiting transfer its item does not name', { 'network-care-items': [{ ...item, transferId: null }] }, /no item has two/],
    ['a transfer to the doctor it moves from', { 'network-care-transfers': [{ ...transfer, toPractitionerId: 'd2' }] }, /another doctor/],
    ['a wording version twice', { 'network-consent-templates': [...SOUND['network-consent-templates'], { id: 'v3', ...ORG, consentType: 'REFERRAL', version: 2 }] }, /one of its type/],
    ['a pending handover without its doctor', { 'network-responsibilities': [{ ...SOUND['network-responsibilities'][0], handoverToId: null }] }, /pending handover names its doctor/],
    ['a care record of no patient', { 'network-responsibilities': [{ ...SOUND['network-responsibilities'][0], patientId: 'p9' }] }, /patientId names patients/],
  ];
  for (const [what, change, rule] of cases) {
    const names = broken(change);
    assert.equal(names.length, 1, `${what}: ${names.join('; ')}`);
    assert.match(names[0], rule, what);
  }
});
