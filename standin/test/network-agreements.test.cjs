'use strict';
// Provider agreements: the administrators' and verification staff's pages only (a nurse is
// refused and nothing is written), the life of an agreement step by step (each refused from a
// wrong status, each kept in its history), its documents by kind, the statuses worked out from
// its dates, the summary and list filters, the policy feeding the providers' eligibility, the
// partner's acceptance played by the tool, and the hospitals overview.

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { startWorld, withRecords } = require('../testkit/world.cjs');
const { openRecords, recordsDigest } = require('../testkit/route-walk.cjs');
const { SMALL_PDF: PDF, form } = require('../testkit/forms.cjs');

const N = '/api/network';
const day = (n) => new Date(Date.now() + n * 86_400_000).toISOString().slice(0, 10);

async function world(t) {
  const w = await startWorld(t, { roles: ['NURSE'] });
  const db = openRecords(w.dataDir);
  t.after(() => db.close());
  const { org } = db.prepare("SELECT data ->> '$.organizationId' AS org FROM records WHERE collection = 'sites' ORDER BY seq LIMIT 1").get();
  const at = new Date().toISOString();
  withRecords(w.dataDir, (store) => {
    for (const [id, name, providerType, networkStatus, extra] of [
      ['HOSP', 'Mbale Hospital', 'HOSPITAL', 'ACTIVE', { linkedOrganizationId: org }],
      ['CLIN', 'Tororo Clinic', 'CLINIC', 'ACTIVE', { parentProviderId: 'HOSP', ownershipType: 'INDEPENDENT_AFFILIATED' }],
      ['LAB', 'Mbale Lab', 'LABORATORY', 'DRAFT', { parentProviderId: 'HOSP', ownershipType: 'HOSPITAL_OWNED' }],
      ['GONE', 'Closed Clinic', 'CLINIC', 'TERMINATED', { statusReason: 'Closed its doors' }],
    ]) {
      store.insert('network-providers', '', { id, organizationId: org, legalEntityName: name, name, providerType, networkStatus, statusHistory: [],
        createdAt: at, updatedAt: at, ...extra });
      store.insert('network-facility-credentials', '', { id: `LIC-${id}`, ownerOrganizationId: org, providerId: id, credentialType: 'FACILITY_LICENCE',
        verificationStatus: 'VERIFIED', isCurrent: true, expiryDate: '2099-12-31', createdAt: at, updatedAt: at });
    }
    store.insert('network-provider-locations', '', { id: 'L-LAB', organizationId: org, providerId: 'LAB', locationName: 'Lab wing', isPrimary: true,
      isActive: true, createdAt: at, updatedAt: at });
    store.insert('network-referrals', '', { id: 'R1', organizationId: org, siteId: store.list('sites')[0].id, providerId: 'CLIN', status: 'SENT',
      createdAt: at, updatedAt: at });
  });
  const admin = w.sending('ORG_ADMIN');
  const upload = (id, kind) => w.as('ORG_ADMIN')('POST', `${N}/provider-agreements/${id}/documents`, form({ kind }, { name: 'a.pdf', type: 'application/pdf', bytes: PDF }));
  return { ...w, org, db, digest: () => recordsDigest(db), admin, upload };
}

const ok = (res, status = 200) => {
  assert.equal(res.status, status, JSON.stringify(res.body));
  return res.body;
};

const DRAFT = { agreementReference: ' NPA-001 ', agreementType: 'NETWORK_PARTICIPATION_AGREEMENT', agreementVersion: 'v1', effectiveDate: day(0),
  commercialModel: 'NO_COMMERCIAL_FEE', dataSharingRequired: true, slaRequired: false, digitalAcceptanceRequired: true };

const accept = (dataDir, id) => execFileSync(process.execPath, [path.join(__dirname, '..', 'tools', 'accept-agreement.cjs'), dataDir, id,
  '--name', 'Dr Auma', '--ip', '196.43.1.2'], { encoding: 'utf8' });

test('a nurse is refused on every agreement route; nothing is written', async (t) => {
  const { as, admin, digest } = await world(t);
  const a = ok(await admin('POST', `${N}/providers/CLIN/agreements`, DRAFT), 201);
  const nurse = as('NURSE');
  const before = digest();
  for (const [method, p, body] of [
    ['GET', `${N}/provider-agreements/summary`], ['GET', `${N}/provider-agreements?`], ['GET', `${N}/providers/CLIN/agreements`],
    ['POST', `${N}/providers/CLIN/agreements`, { ...DRAFT, agreementReference: 'X-2' }], ['GET', `${N}/provider-agreements/${a.id}`],
    ...['send', 'activate'].map((s) => ['POST', `${N}/provider-agreements/${a.id}/${s}`, {}]),
    ['POST', `${N}/provider-agreements/${a.id}/cancel`, { reason: 'Not needed' }],
    ['POST', `${N}/provider-agreements/${a.id}/terminate`, { terminationDate: day(1), reason: 'Not needed' }],
    ['GET', `${N}/provider-agreements/${a.id}/documents/MAIN`], ['PUT', `${N}/provider-agreement-policy`, { providerAgreementRequired: true }],
  ]) assert.equal((await nurse(method, p, body === undefined ? {} : { body })).status, 403, `${method} ${p}`);
  assert.equal((await nurse('POST', `${N}/provider-agreements/${a.id}/documents`, form({ kind: 'MAIN' }, { name: 'a.pdf', type: 'application/pdf', bytes: PDF }))).status, 403);
  assert.equal(digest(), before);
});

test('an agreement\'s life: draft, documents by kind, sent, accepted by the partner, activated, terminated; each step refused from a wrong status', async (t) => {
  const { admin, upload, dataDir, digest } = await world(t);
  const a = ok(await admin('POST', `${N}/providers/CLIN/agreements`, DRAFT), 201);
  assert.deepEqual([a.agreementReference, a.status, a.expiryDate, a.hasMainDocument, a.history.map((h) => h.eventType)], ['NPA-001', 'DRAFT', null, false, ['CREATED']]);
  const act = (step, body = {}) => admin('POST', `${N}/provider-agreements/${a.id}/${step}`, body);
  const before = digest();
  for (const [body, field] of [
    [{ ...DRAFT, agreementReference: 'N' }, 'agreementReference'], [{ ...DRAFT, agreementReference: 'npa-001' }, 'agreementReference'],
    [{ ...DRAFT, agreementReference: 'B', agreementType: 'HANDSHAKE' }, 'agreementType'],
    [{ ...DRAFT, agreementReference: 'B-2', expiryDate: day(-1) }, 'expiryDate'], [{ ...DRAFT, agreementReference: 'B-3', effectiveDate: '2025-02-30' }, 'effectiveDate'],
  ]) assert.equal((await admin('POST', `${N}/providers/CLIN/agreements`, body)).body.field, field, JSON.stringify(body));
  assert.equal((await admin('POST', `${N}/providers/GONE/agreements`, { ...DRAFT, agreementReference: 'C-1' })).status, 409);
  assert.equal((await act('send')).status, 409, 'no main document yet');
  assert.equal((await act('activate')).status, 409);
  assert.equal((await act('terminate', { terminationDate: day(1), reason: 'Ended' })).status, 409);
  assert.equal((await act('cancel', { reason: ' ab ' })).status, 400);
  assert.equal((await upload(a.id, 'SIGNED')).status, 409, 'a signed copy waits until it is sent');
  assert.equal((await upload(a.id, 'LETTER')).body.field, 'kind');
  assert.equal(digest(), before);

  assert.equal(ok(await upload(a.id, 'MAIN'), 201).hasMainDocument, true);
  ok(await upload(a.id, 'MAIN'), 201); // a replacement keeps one document of the kind
  ok(await upload(a.id, 'DATA_SHARING'), 201);
  const sent = ok(await act('send'));
  assert.deepEqual([sent.status, Boolean(sent.sentAt)], ['SENT', true]);
  assert.equal((await upload(a.id, 'MAIN')).status, 409, 'the main agreement is fixed once sent');
  assert.equal((await act('activate')).status, 409, 'the partner has not accepted yet');

  accept(dataDir, a.id);
  const accepted = ok(await admin('GET', `${N}/provider-agreements/${a.id}`));
  assert.deepEqual([accepted.status, accepted.acceptedByName, accepted.acceptedIp, accepted.viewedByName],
    ['ACCEPTED', 'Dr Auma', '196.43.1.2', 'Dr Auma']);
  assert.equal(accepted.acceptedDocumentSha256, require('node:crypto').createHash('sha256').update(PDF).digest('hex'));
  assert.equal('documents' in accepted, false, 'document ids stay the stand-in\'s');
  assert.equal((await act('cancel', { reason: 'Changed our mind' })).status, 409, 'an accepted agreement is not cancelled');
  assert.equal(ok(await act('activate')).status, 'ACTIVE');
  ok(await upload(a.id, 'SIGNED'), 201);
  assert.equal((await act('terminate', { terminationDate: day(1), reason: '  ' })).status, 400);
  const ended = ok(await act('terminate', { terminationDate: day(1), reason: 'Partner closed the unit' }));
  assert.deepEqual([ended.status, ended.terminationDate, ended.terminationReason], ['TERMINATED', day(1), 'Partner closed the unit']);
  assert.deepEqual(ended.history.map((h) => h.eventType), ['CREATED', 'DOCUMENT_UPLOADED', 'DOCUMENT_UPLOADED', 'DOCUMENT_UPLOADED', 'SENT', 'VIEWED',
    'ACCEPTED', 'ACTIVATED', 'DOCUMENT_UPLOADED', 'TERMINATED']);
  const doc = await admin('GET', `${N}/provider-agreements/${a.id}/documents/SIGNED`);
  assert.equal(doc.status, 200);
  assert.equal((await admin('GET', `${N}/provider-agreements/${a.id}/documents/SLA`)).status, 404);
});

test('statuses by date, the summary, the list filters and the policy feeding the providers\' eligibility', async (t) => {
  const { admin, dataDir, org } = await world(t);
  // Agreements made as their steps would leave them: active for years, ending in 10 days, ended, sent, cancelled.
  const at = new Date().toISOString();
  withRecords(dataDir, (store) => {
    for (const [id, providerId, status, expiryDate, agreementType] of [
      ['A-LONG', 'HOSP', 'ACTIVE', day(400), 'HOSPITAL_PARTNERSHIP_AGREEMENT'], ['A-SOON', 'CLIN', 'ACTIVE', day(10), 'REFERRAL_PARTNER_AGREEMENT'],
      ['A-OVER', 'LAB', 'ACTIVE', day(-3), 'DIAGNOSTIC_SERVICES_AGREEMENT'], ['A-SENT', 'LAB', 'SENT', null, 'DIAGNOSTIC_SERVICES_AGREEMENT'],
      ['A-OFF', 'CLIN', 'CANCELLED', null, 'OTHER'],
    ]) {
      store.insert('network-agreements', '', { id, organizationId: org, providerId, agreementReference: id, agreementType, status, effectiveDate: day(-30),
        expiryDate, commercialModel: 'NO_COMMERCIAL_FEE', documents: {}, history: [], createdAt: at, updatedAt: at });
    }
  });
  const list = async (query) => ok(await admin('GET', `${N}/provider-agreements?${query}`)).map((a) => a.id);
  assert.deepEqual(ok(await admin('GET', `${N}/provider-agreements?`)).map((a) => [a.id, a.status, a.providerName]), [
    ['A-LONG', 'ACTIVE', 'Mbale Hospital'], ['A-SOON', 'EXPIRING', 'Tororo Clinic'], ['A-OVER', 'EXPIRED', 'Mbale Lab'], ['A-SENT', 'SENT', 'Mbale Lab'],
    ['A-OFF', 'CANCELLED', 'Tororo Clinic']]);
  for (const [query, expected] of [
    ['status=EXPIRING', ['A-SOON']], ['status=ACTIVE', ['A-LONG']], ['expiryDays=14', ['A-SOON']], ['providerType=LABORATORY', ['A-OVER', 'A-SENT']],
    ['providerId=CLIN&type=OTHER', ['A-OFF']], ['type=REFERRAL_PARTNER_AGREEMENT&status=EXPIRING&providerId=CLIN&providerType=CLINIC&expiryDays=30', ['A-SOON']],
  ]) assert.deepEqual(await list(query), expected, query);
  for (const query of ['status=LIVE', 'expiryDays=soon', 'type=HANDSHAKE']) assert.equal((await admin('GET', `${N}/provider-agreements?${query}`)).status, 400, query);
  // Terminating an agreement past its end is refused: it has expired.
  assert.equal((await admin('POST', `${N}/provider-agreements/A-OVER/terminate`, { terminationDate: day(0), reason: 'Late notice' })).status, 409);

  const summary = ok(await admin('GET', `${N}/provider-agreements/summary`));
  assert.deepEqual(summary, { active: 2, awaitingPartner: 1, expiring60: 1, expiring30: 1, expiring14: 1, expiring7: 0, expired: 1, terminated: 0,
    missingRequiredAgreement: 0, policyRequired: false });
  const eligibility = async () => Object.fromEntries(ok(await admin('GET', `${N}/providers`)).map((p) => [p.id, p.eligibilityStatus]));
  assert.deepEqual(await eligibility(), { HOSP: 'ELIGIBLE', CLIN: 'ELIGIBLE', LAB: 'NOT_ACTIVE', GONE: 'TERMINATED' });

  assert.equal((await admin('PUT', `${N}/provider-agreement-policy`, { providerAgreementRequired: 'yes' })).body.field, 'providerAgreementRequired');
  assert.deepEqual(ok(await admin('PUT', `${N}/provider-agreement-policy`, { providerAgreementRequired: true })), { providerAgreementRequired: true });
  assert.deepEqual(await eligibility(), { HOSP: 'ELIGIBLE', CLIN: 'ELIGIBLE', LAB: 'INELIGIBLE_AGREEMENT_EXPIRED', GONE: 'TERMINATED' });
  const after = ok(await admin('GET', `${N}/provider-agreements/summary`));
  assert.deepEqual([after.policyRequired, after.missingRequiredAgreement], [true, 1]);
  const lab = ok(await admin('GET', `${N}/providers/LAB/agreements`));
  assert.deepEqual([lab.agreements.map((a) => a.id), lab.agreementEligibility.required, lab.agreementEligibility.ok], [['A-OVER', 'A-SENT'], true, false]);
  assert.deepEqual(ok(await admin('GET', `${N}/providers/GONE/agreements`)).agreementEligibility.required, false, 'a closed provider is out of the policy');
  // Without any agreement the provider needs one.
  withRecords(dataDir, (store) => { store.remove('network-agreements', '', 'A-OVER'); store.remove('network-agreements', '', 'A-SENT'); });
  assert.equal((await eligibility()).LAB, 'INELIGIBLE_AGREEMENT_REQUIRED');
});

test('the hospitals overview: departments of a linked hospital, owned units and affiliates with their referrals', async (t) => {
  const { admin, dataDir } = await world(t);
  const [dept] = (() => { let d; withRecords(dataDir, (store) => { d = store.list('departments').filter((x) => x.isActive !== false); }); return d; })();
  const o = ok(await admin('GET', `${N}/institutions/HOSP/overview`));
  assert.deepEqual([o.hospital.name, o.hospital.networkStatus, Boolean(o.hospital.linkedOrganizationId)], ['Mbale Hospital', 'ACTIVE', true]);
  if (dept) assert.ok(o.departments.some((d) => d.name === dept.name));
  assert.deepEqual(o.hospitalOwned, [{ id: 'LAB', name: 'Mbale Lab', providerType: 'LABORATORY', ownershipType: 'HOSPITAL_OWNED', locationName: 'Lab wing',
    networkStatus: 'DRAFT', referralsReceived: 0 }]);
  assert.deepEqual(o.independentAffiliated.map((u) => [u.id, u.locationName, u.referralsReceived]), [['CLIN', null, 1]]);
  const clinic = ok(await admin('GET', `${N}/institutions/CLIN/overview`));
  assert.deepEqual([clinic.hospital.linkedOrganizationId, clinic.departments, clinic.hospitalOwned], [null, [], []]);
  assert.equal((await admin('GET', `${N}/institutions/NOPE/overview`)).status, 404);

  // A second site of the organisation with its own "Outpatients": the organisation's hospital
  // names it once; a hospital linked to that site lists that site's departments alone.
  const at = new Date().toISOString();
  withRecords(dataDir, (store) => {
    const first = store.list('sites')[0].id;
    store.insert('sites', '', { id: 'SITE-2', name: 'Tororo site', code: 'TOR', organizationId: o.hospital.linkedOrganizationId, type: 'MAIN', isActive: true,
      createdAt: at, updatedAt: at });
    for (const [id, siteId, name] of [['D-OPD-1', first, 'Outpatients'], ['D-OPD-2', 'SITE-2', 'Outpatients'], ['D-MAT-2', 'SITE-2', 'Maternity']]) {
      store.insert('departments', '', { id, siteId, name, code: id, isActive: true, createdAt: at, updatedAt: at });
    }
  });
  const names = (ov) => ov.departments.map((d) => d.name);
  const wide = names(ok(await admin('GET', `${N}/institutions/HOSP/overview`)));
  assert.equal(wide.filter((n) => n === 'Outpatients').length, 1);
  assert.equal(new Set(wide).size, wide.length);
  assert.ok(wide.includes('Maternity'));
  withRecords(dataDir, (store) => store.update('network-providers', '', { ...store.get('network-providers', '', 'HOSP'), linkedSiteId: 'SITE-2' }));
  assert.deepEqual(names(ok(await admin('GET', `${N}/institutions/HOSP/overview`))), ['Maternity', 'Outpatients']);
});

test('the demo: offerings in every status and pricing type, the main hospital not accepting bookings, agreements in every status feeding the policy', async (t) => {
  const { startDemoWorld } = require('../testkit/world.cjs');
  const { as } = await startDemoWorld(t, { password: 'demo services password', who: ['org.admin'] });
  const admin = as('org.admin');
  const read = async (p) => ok(await admin('GET', p));
  const offerings = await read(`${N}/provider-services?`);
  assert.deepEqual([...new Set(offerings.map((o) => o.status))].sort(), ['ACTIVE', 'DRAFT', 'INACTIVE', 'PENDING_APPROVAL', 'REJECTED']);
  assert.deepEqual([...new Set(offerings.map((o) => o.pricingType))].sort(), ['FIXED', 'FROM', 'PER_DAY', 'PER_KM', 'PER_VISIT', 'QUOTE_ONLY']);
  const ambulance = offerings.find((o) => o.pricingType === 'PER_KM');
  assert.deepEqual([ambulance.cashPrice, ambulance.pricingConfig.surcharge.kind], [null, 'PERCENT']);
  assert.equal(offerings.filter((o) => o.hasPendingChanges).length, 1);
  assert.equal((await read(`${N}/providers/demo-npp-main/services`)).data.some((o) => o.serviceName === 'Chest X-ray'), false, 'left to be added by hand');
  assert.deepEqual((await read(`${N}/service-catalog?q=`)).filter((e) => !e.active).map((e) => e.serviceName), ['Tooth extraction']);
  const participation = await read(`${N}/providers/demo-npp-main/booking-participation`);
  assert.deepEqual([participation.status, participation.verified, participation.acceptingBookings], ['NOT_ACCEPTED', true, false]);
  // The network itself starts off, as everywhere; switched on, the hospital reads it on and still
  // not accepted, so "Accept Veltora bookings" is what its services panel offers.
  ok(await admin('PUT', `${N}/flag`, { body: { enabled: true } }));
  const on = await read(`${N}/providers/demo-npp-main/booking-participation`);
  assert.deepEqual([on.networkEnabled, on.verified, on.status, on.acceptingBookings], [true, true, 'NOT_ACCEPTED', false]);

  const agreements = await read(`${N}/provider-agreements?`);
  assert.deepEqual([...new Set(agreements.map((a) => a.status))].sort(), ['ACCEPTED', 'ACTIVE', 'CANCELLED', 'DRAFT', 'EXPIRED', 'EXPIRING', 'SENT', 'SIGNED',
    'TERMINATED', 'VIEWED']);
  ok(await admin('PUT', `${N}/provider-agreement-policy`, { body: { providerAgreementRequired: true } }));
  const status = Object.fromEntries((await read(`${N}/providers`)).map((p) => [p.id, p.eligibilityStatus]));
  assert.deepEqual([status['demo-npp-main'], status['demo-npp-2'], status['demo-npp-4']], ['ELIGIBLE', 'INELIGIBLE_AGREEMENT_REQUIRED', 'INELIGIBLE_AGREEMENT_EXPIRED']);
  ok(await admin('POST', `${N}/provider-agreements/demo-nagr-5/activate`, { body: {} }));
  assert.equal((await read(`${N}/providers/demo-npp-2`)).eligibilityStatus, 'EXPIRING', 'its licence runs out within the warning days');
});
