'use strict';
// Licence monitoring: credential rows by expiry band and the four filters; the eligibility
// policy; the licence check; and the appointments of practitioners found ineligible, moved,
// cancelled or left through the front desk's records, each leaving the list.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld, withRecords } = require('../testkit/world.cjs');

const DAY = 86_400_000;
const inDays = (n) => new Date(Date.now() + n * DAY).toISOString().slice(0, 10);

// A practitioner with credentials as given ([type, status, expiry in days or null]), filed as the
// register holds them, linked to a bookable provider when `providerId` is given.
function file(store, org, { id, name, specialty, status = 'ACTIVE', providerId = null, credentials = [] }) {
  const at = new Date().toISOString();
  store.insert('network-practitioners', '', { id, organizationId: org, legalName: name, email: `${id}@example.org`, specialty,
    networkStatus: status, accountStatus: 'NONE', providerId, languages: [], createdAt: at, updatedAt: at });
  credentials.forEach(([type, verificationStatus, days], i) => store.insert('network-credentials', '', {
    id: `${id}-c${i}`, organizationId: org, practitionerId: id, credentialType: type, credentialNumber: `${type.slice(0, 3)}-${i}`,
    expiryDate: days === null ? null : inDays(days), verificationStatus, verificationNotes: null, createdAt: at, updatedAt: at,
  }));
}

test('licensing: rows and cards by expiry band, the filters, the policy, the check, and affected appointments decided', async (t) => {
  const { dataDir, main, clinic, sending, as } = await startWorld(t, { roles: ['RECEPTION', 'SITE_ADMIN'] });
  const admin = sending('ORG_ADMIN');
  const read = as('ORG_ADMIN');
  // Two bookable providers at the main site and one at the clinic; two patients; appointments.
  const provider = (id, displayName, siteId) => withRecords(dataDir, (store) => {
    const at = new Date().toISOString();
    store.insert('providers', '', { id, displayName, providerType: 'DOCTOR', siteId, isActive: true, createdAt: at, updatedAt: at });
    return id;
  });
  const lapsedDoc = provider('prov-lapsed', 'Dr. Lapsed', main);
  const okDoc = provider('prov-current', 'Dr. Current', main);
  const clinicDoc = provider('prov-clinic', 'Dr. Clinic', clinic);
  const patient = async (id, siteId) => { await admin('POST', '/api/patients', { id, firstName: 'Amina', lastName: id, siteId }); return id; };
  const p1 = await patient('PL1', main);
  const p2 = await patient('PL2', clinic);
  const book = async (patientId, siteId, providerId, days) => (await admin('POST', '/api/appointments',
    { patientId, siteId, providerId, scheduledFor: new Date(Date.now() + days * DAY).toISOString() })).body.id;
  const soon = await book(p1, main, lapsedDoc, 2);
  const later = await book(p1, main, lapsedDoc, 5);
  const third = await book(p1, main, lapsedDoc, 7);
  const past = await book(p1, main, lapsedDoc, -2);
  const atClinic = await book(p2, clinic, clinicDoc, 3);
  const withCurrent = await book(p1, main, okDoc, 1);

  const org = withRecords(dataDir, (store) => {
    const o = store.list('sites')[0].organizationId;
    file(store, o, { id: 'np-lapsed', name: 'Dr. Lapsed', specialty: 'Surgery & Trauma', providerId: lapsedDoc, credentials: [
      ['PROFESSIONAL_REGISTRATION', 'VERIFIED', 400], ['ANNUAL_PRACTISING_LICENCE', 'VERIFIED', -3], ['PROFESSIONAL_INDEMNITY', 'VERIFIED', 12]] });
    file(store, o, { id: 'np-current', name: 'Dr. Current', specialty: 'Paediatrics', providerId: okDoc, credentials: [
      ['PROFESSIONAL_REGISTRATION', 'VERIFIED', null], ['ANNUAL_PRACTISING_LICENCE', 'VERIFIED', 0], ['ANNUAL_PRACTISING_LICENCE', 'PENDING', 365],
      ['PROFESSIONAL_INDEMNITY', 'VERIFIED', 200]] });
    file(store, o, { id: 'np-clinic', name: 'Dr. Clinic', specialty: 'Paediatrics', providerId: clinicDoc, credentials: [['PROFESSIONAL_REGISTRATION', 'VERIFIED', 90]] });
    file(store, o, { id: 'np-gone', name: 'Dr. Gone', specialty: 'Dentistry', status: 'TERMINATED', credentials: [] });
    return o;
  });
  assert.ok(org);

  const summary = async (query = '') => {
    const res = await read('GET', `/api/network/licensing/summary${query}`);
    assert.equal(res.status, 200, JSON.stringify(res.body));
    return res.body;
  };
  const all = await summary();
  const rowOf = (who, type) => all.rows.find((r) => r.practitionerId === who && r.credentialType === type);
  assert.deepEqual([rowOf('np-lapsed', 'ANNUAL_PRACTISING_LICENCE').daysRemaining, rowOf('np-lapsed', 'ANNUAL_PRACTISING_LICENCE').state], [-3, 'EXPIRED']);
  assert.deepEqual([rowOf('np-current', 'ANNUAL_PRACTISING_LICENCE').state, rowOf('np-current', 'ANNUAL_PRACTISING_LICENCE').renewalPending], ['RENEWAL_PENDING', true]);
  assert.deepEqual([rowOf('np-current', 'PROFESSIONAL_REGISTRATION').daysRemaining, rowOf('np-current', 'PROFESSIONAL_REGISTRATION').state], [null, 'VALID']);
  assert.equal(rowOf('np-clinic', 'ANNUAL_PRACTISING_LICENCE').state, 'MISSING');
  assert.equal(all.rows.some((r) => r.practitionerId === 'np-gone'), false, 'a terminated practitioner is not watched');
  assert.equal(rowOf('np-lapsed', 'ANNUAL_PRACTISING_LICENCE').eligibilityStatus, 'INELIGIBLE');
  assert.equal(rowOf('np-current', 'ANNUAL_PRACTISING_LICENCE').eligibilityStatus, 'ELIGIBLE_WITH_WARNINGS');
  assert.deepEqual(all.cards, { eligible: 1, expiring60: 2, expiring30: 2, expiring14: 2, expiring7: 1, expired: 1, missingRequired: 2, renewalPending: 1 });
  assert.deepEqual(all.specialties, ['Dentistry', 'Paediatrics', 'Surgery & Trauma']);

  const pairs = (body) => body.rows.map((r) => `${r.practitionerId} ${r.credentialType}`);
  assert.deepEqual(pairs(await summary('?specialty=Surgery+%26+Trauma&status=EXPIRED')), ['np-lapsed ANNUAL_PRACTISING_LICENCE']);
  assert.deepEqual(pairs(await summary('?credentialType=PROFESSIONAL_INDEMNITY&expiryWindow=14')), ['np-lapsed PROFESSIONAL_INDEMNITY']);
  assert.deepEqual(pairs(await summary('?status=MISSING')), ['np-clinic ANNUAL_PRACTISING_LICENCE', 'np-clinic PROFESSIONAL_INDEMNITY']);
  for (const query of ['?status=LATE', '?expiryWindow=10', '?credentialType=licence']) assert.equal((await read('GET', `/api/network/licensing/summary${query}`)).status, 400, query);

  // The policy: the default requirements; requiring a contract makes every practitioner without one ineligible.
  const policy = (await read('GET', '/api/network/policy')).body;
  assert.equal(policy.contractRequired, false);
  assert.deepEqual(policy.requirements.filter((r) => r.active).map((r) => r.credentialType), ['PROFESSIONAL_REGISTRATION', 'ANNUAL_PRACTISING_LICENCE', 'PROFESSIONAL_INDEMNITY']);
  assert.equal((await sending('SITE_ADMIN')('PUT', '/api/network/policy', { contractRequired: true })).status, 403);

  // Affected: the lapsed practitioner's future appointments at the user's sites, soonest first.
  const affected = async (who = 'ORG_ADMIN') => (await as(who)('GET', '/api/network/affected-appointments')).body;
  const first = await affected();
  // The clinic's practitioner lacks the practising licence: ineligible too.
  assert.deepEqual(first.map((a) => a.id), [soon, atClinic, later, third]);
  assert.deepEqual([first[0].patientName, first[0].practitionerName, first[0].appointmentType], ['Amina PL1', 'Dr. Lapsed', 'IN_PERSON']);
  assert.ok(!first.some((a) => [past, withCurrent].includes(a.id)));
  assert.deepEqual((await affected('SITE_ADMIN')).map((a) => a.id), [soon, later, third], 'a main-site administrator sees the main site\'s');
  const options = (await read('GET', '/api/network/reassign-options')).body;
  assert.deepEqual(options.map((o) => o.id), [okDoc], 'a provider of an ineligible practitioner takes nothing over');

  const resolve = (id, body) => admin('POST', `/api/network/affected-appointments/${id}/resolve`, body);
  for (const [body, field] of [[{ action: 'REASSIGN' }, 'newProviderId'], [{ action: 'REASSIGN', newProviderId: lapsedDoc }, 'newProviderId'],
    [{ action: 'REASSIGN', newProviderId: clinicDoc }, 'newProviderId'], [{ action: 'MOVE' }, 'action'], [{ action: 'CANCEL', newProviderId: okDoc }, 'newProviderId']]) {
    const res = await resolve(soon, body);
    assert.deepEqual([res.status, res.body.field], [400, field], JSON.stringify(body));
  }
  // A main-site administrator cannot decide on the clinic's appointment, nor move one to the clinic's provider.
  assert.equal((await sending('SITE_ADMIN')('POST', `/api/network/affected-appointments/${atClinic}/resolve`, { action: 'CANCEL' })).status, 404);
  assert.equal((await sending('SITE_ADMIN')('POST', `/api/network/affected-appointments/${soon}/resolve`, { action: 'REASSIGN', newProviderId: clinicDoc })).status, 404);
  const moved = await resolve(soon, { action: 'REASSIGN', newProviderId: okDoc });
  assert.equal(moved.status, 200, JSON.stringify(moved.body));
  assert.equal((await resolve(later, { action: 'CANCEL' })).status, 200);
  assert.equal((await resolve(third, { action: 'LEAVE_PENDING' })).status, 200);
  assert.deepEqual((await affected()).map((a) => a.id), [atClinic]);
  assert.equal((await resolve(soon, { action: 'CANCEL' })).status, 409, 'a decided appointment needs no second decision');
  // The front desk sees the moves: the queue lists the appointment under the new provider, the cancelled one cancelled.
  const queue = (await as('ORG_ADMIN')('GET', `/api/appointments?site_id=${main}`)).body;
  const byId = new Map(queue.map((a) => [a.id, a]));
  assert.deepEqual([byId.get(soon).providerName, byId.get(soon).status], ['Dr. Current', 'PENDING']);
  assert.match(byId.get(soon).sourceRef, /^network-decision:/);
  assert.equal(byId.get(later).status, 'CANCELLED');
  assert.deepEqual([byId.get(third).providerId, byId.get(third).status], [lapsedDoc, 'PENDING']);

  // The check marks the lapsed licence and the practitioner expired and raises one exception.
  const check = (await admin('POST', '/api/network/licensing/run-check', {})).body;
  assert.deepEqual([check.credentialsExpired, check.practitionersExpired], [1, 1]);
  assert.equal((await admin('POST', '/api/network/licensing/run-check', {})).body.credentialsExpired, 0);
  const reminded = await admin('POST', '/api/network/practitioners/np-lapsed/notify-licensing', {});
  assert.deepEqual([reminded.status, reminded.body.emailStatus], [200, 'SENT']);
  assert.equal((await sending('RECEPTION')('POST', '/api/network/practitioners/np-lapsed/notify-licensing', {})).status, 403);
  const lapsed = (await read('GET', '/api/network/practitioners/np-lapsed')).body;
  assert.equal(lapsed.licensingReminders, 1);
  assert.equal(lapsed.networkStatus, 'EXPIRED');
  const exceptions = withRecords(dataDir, (store) => store.list('network-exceptions'));
  assert.deepEqual(exceptions.map((e) => [e.type, e.subjectId, e.active, e.managementStatus]), [['CREDENTIAL_LAPSED', 'np-lapsed', true, 'OPEN']]);

  // Requiring a contract: every linked practitioner without an active one now affects its appointments.
  assert.equal((await admin('PUT', '/api/network/policy', { contractRequired: true })).body.contractRequired, true);
  // (the appointment moved to Dr. Current needs a decision again; the one left stays left)
  assert.deepEqual((await affected()).map((a) => a.id), [withCurrent, soon, atClinic]);
  assert.deepEqual((await affected('SITE_ADMIN')).map((a) => a.id), [withCurrent, soon]);
});
