'use strict';
// A partner provider's service offerings, its hospital's booking participation, the master
// catalogue and the directory: the administrators' and verification staff's pages only (a nurse
// is refused and nothing is written), prices and terms checked as numbers with their pricing type,
// a live offering's change pending until decided (a rejection brings the approved terms back),
// bulk changes over the named offerings only, and the directory's filters.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld, withRecords } = require('../testkit/world.cjs');
const { openRecords, recordsDigest } = require('../testkit/route-walk.cjs');

const N = '/api/network';

async function world(t) {
  const w = await startWorld(t, { roles: ['NURSE', 'PLATFORM_SUPER_ADMIN'] });
  const db = openRecords(w.dataDir);
  t.after(() => db.close());
  const { org, site } = db.prepare("SELECT data ->> '$.organizationId' AS org, id AS site FROM records WHERE collection = 'sites' ORDER BY seq LIMIT 1").get();
  const at = new Date().toISOString();
  withRecords(w.dataDir, (store) => {
    const provider = (id, extra) => store.insert('network-providers', '', { id, organizationId: org, legalEntityName: id, name: id, providerType: 'HOSPITAL',
      networkStatus: 'ACTIVE', statusHistory: [], createdAt: at, updatedAt: at, ...extra });
    provider('HOSP', { legalEntityName: 'Mbale Hospital', name: 'Mbale Hospital', linkedOrganizationId: org });
    provider('UNIT', { legalEntityName: 'Mbale Ambulance', name: 'Mbale Ambulance', providerType: 'AMBULANCE_SERVICE', parentProviderId: 'HOSP', ownershipType: 'HOSPITAL_OWNED' });
    provider('NEW', { legalEntityName: 'Tororo Clinic', name: 'Tororo Clinic', providerType: 'CLINIC', networkStatus: 'UNDER_REVIEW' });
    store.insert('network-facility-credentials', '', { id: 'LIC', ownerOrganizationId: org, providerId: 'HOSP', credentialType: 'FACILITY_LICENCE',
      verificationStatus: 'VERIFIED', isCurrent: true, expiryDate: '2099-12-31', createdAt: at, updatedAt: at });
    for (const [id, providerId, isActive] of [['L1', 'HOSP', true], ['L2', 'UNIT', true], ['L3', 'HOSP', false]]) {
      store.insert('network-provider-locations', '', { id, organizationId: org, providerId, locationName: `Place ${id}`, cityOrDistrict: id === 'L2' ? 'Tororo' : 'Mbale',
        isPrimary: false, isActive, createdAt: at, updatedAt: at });
    }
    for (const [id, serviceCode, serviceName, serviceCategory, active] of [['C-XRAY', 'XR1', 'Chest X-ray', 'RADIOLOGY', true],
      ['C-AMB', 'AMB', 'Ambulance transfer', 'AMBULANCE', true], ['C-OFF', 'OLD', 'Old test', 'LABORATORY', false]]) {
      store.insert('network-service-catalog', '', { id, organizationId: org, serviceCode, serviceName, serviceType: 'OTHER', serviceCategory, specialty: null,
        description: null, active, internalServiceId: null, createdAt: at, updatedAt: at });
    }
    for (const [id, name, category, price, isActive, serviceCode] of [['OWN-1', 'Malaria smear', 'Laboratory', 5000, true], ['OWN-2', 'Dental filling', 'Dental', 45000.5, true, 'XR1'],
      ['OWN-3', 'Retired scan', 'Radiology', 1, false]]) {
      store.insert('service-catalog', '', { id, name, category, price, siteId: site, isActive, ...(serviceCode ? { serviceCode } : {}), createdAt: at, updatedAt: at });
    }
  });
  return { ...w, org, db, digest: () => recordsDigest(db), admin: w.sending('ORG_ADMIN') };
}

const ok = (res, status = 200) => {
  assert.equal(res.status, status, JSON.stringify(res.body));
  return res.body;
};

const XRAY = { catalogServiceId: 'C-XRAY', locationId: 'L1', pricingType: 'FIXED', cashPrice: 25000, currency: 'ugx', pricingConfig: {} };

test('a nurse is refused on every offering, participation and catalogue route; nothing is written', async (t) => {
  const { as, admin, digest } = await world(t);
  const x = ok(await admin('POST', `${N}/providers/HOSP/services`, XRAY), 201);
  const nurse = as('NURSE');
  const before = digest();
  for (const [method, path, body] of [
    ['GET', `${N}/providers/HOSP/services`], ['POST', `${N}/providers/HOSP/services`, XRAY],
    ['POST', `${N}/providers/HOSP/services/visibility`, { ids: [x.id], visible: true }], ['POST', `${N}/providers/HOSP/services/remove`, { ids: [x.id] }],
    ['POST', `${N}/providers/HOSP/services/activate-all`, {}], ['POST', `${N}/providers/HOSP/services/add-all`, { locationId: 'L1' }],
    ['GET', `${N}/providers/HOSP/booking-participation`], ['PUT', `${N}/providers/HOSP/booking-participation`, { status: 'ACCEPTED', reason: 'Asked by phone' }],
    ['GET', `${N}/provider-services`], ['PATCH', `${N}/provider-services/${x.id}`, { cashPrice: 1 }],
    ...['approve', 'activate', 'deactivate'].map((a) => ['POST', `${N}/provider-services/${x.id}/${a}`, {}]),
    ['POST', `${N}/provider-services/${x.id}/reject`, { reason: 'no' }], ['GET', `${N}/internal-services?q=`], ['GET', `${N}/service-catalog?q=`],
    ['POST', `${N}/service-catalog`, { serviceCode: 'A', serviceName: 'B' }], ['PATCH', `${N}/service-catalog/C-XRAY`, { active: false }],
    ['POST', `${N}/service-catalog/import-internal`, {}], ['GET', `${N}/institutions/HOSP/overview`],
  ]) {
    assert.equal((await nurse(method, path, body === undefined ? {} : { body })).status, 403, `${method} ${path}`);
  }
  assert.equal(digest(), before);
});

test('adding: a draft of a catalogue service or of an own one; the price, currency and pricing terms checked; nothing stored on a refusal', async (t) => {
  const { admin, digest } = await world(t);
  const x = ok(await admin('POST', `${N}/providers/HOSP/services`, { ...XRAY, cashPrice: '2500.50' }), 201);
  assert.deepEqual([x.status, x.serviceName, x.cashPrice, x.currency, x.locationName, x.hasPendingChanges, x.publicVisible],
    ['DRAFT', 'Chest X-ray', 2500.5, 'UGX', 'Place L1', false, false]);
  assert.deepEqual(x.eligibility, { eligible: false, reasons: [{ code: 'SERVICE_INACTIVE', message: 'The service is draft.' }] });

  const amb = ok(await admin('POST', `${N}/providers/UNIT/services`, { catalogServiceId: 'C-AMB', locationId: 'L2', pricingType: 'PER_KM', cashPrice: 900,
    currency: '', pricingConfig: { baseFee: null, perKm: 3000, minCharge: null, maxDistanceKm: 80.5, waitingPerHour: null,
      surcharge: { label: '', kind: 'PERCENT', value: 25 } } }), 201);
  assert.equal(amb.cashPrice, null, 'a per-kilometre price shows no cash price');
  assert.equal(amb.currency, 'UGX');
  assert.deepEqual(amb.pricingConfig, { baseFee: 0, perKm: 30e2, minCharge: null, maxDistanceKm: 80.5, waitingPerHour: null,
    surcharge: { label: 'Night/emergency surcharge', kind: 'PERCENT', value: 25 } });

  // An own service joins the master catalogue once; offering it twice at one place is refused.
  const own = ok(await admin('POST', `${N}/providers/HOSP/services`, { internalServiceId: 'OWN-1', locationId: 'L1', cashPrice: 5000 }), 201);
  assert.equal(own.serviceName, 'Malaria smear');
  assert.equal(own.serviceCategory, 'LABORATORY');
  const before = digest();
  for (const [body, status, field] of [
    [{ ...XRAY, cashPrice: '25,000' }, 400, 'cashPrice'],
    [{ ...XRAY, cashPrice: 12.345 }, 400, 'cashPrice'],
    [{ ...XRAY, currency: 'shillings' }, 400, 'currency'],
    [{ ...XRAY, estimatedTurnaroundValue: 'soon' }, 400, 'estimatedTurnaroundValue'],
    [{ ...XRAY, pricingType: 'PER_MILE' }, 400, 'pricingType'],
    [{ ...XRAY, availabilityType: 'SOMETIMES' }, 400, 'availabilityType'],
    [{ ...XRAY, pricingConfig: { perKm: 10 } }, 400, 'pricingConfig.perKm'],
    [{ ...XRAY, pricingType: 'PER_KM', pricingConfig: { perKm: 'ten' } }, 400, 'pricingConfig.perKm'],
    [{ ...XRAY, pricingType: 'PER_KM', pricingConfig: { surcharge: { kind: 'DOUBLE', value: 2 } } }, 400, 'pricingConfig.surcharge.kind'],
    [{ ...XRAY, pricingType: 'PER_VISIT', pricingConfig: { minUnits: 4, maxUnits: 2 } }, 400, 'pricingConfig.maxUnits'],
    [{ ...XRAY, locationId: 'L3' }, 400, 'locationId'],
    [{ ...XRAY, locationId: 'L2' }, 400, 'locationId'],
    [{ ...XRAY, catalogServiceId: null }, 400, 'catalogServiceId'],
    [{ internalServiceId: 'OWN-3', locationId: 'L1' }, 400, 'internalServiceId'],
    [{ ...XRAY, catalogServiceId: 'C-OFF' }, 409, undefined],
    [{ ...XRAY }, 409, undefined],
    [{ internalServiceId: 'OWN-1', locationId: 'L1' }, 409, undefined],
  ]) {
    const res = await admin('POST', `${N}/providers/HOSP/services`, body);
    assert.equal(res.status, status, JSON.stringify([body, res.body]));
    assert.equal(res.body.field, field, JSON.stringify(body));
  }
  assert.equal(digest(), before);
});

test('decisions: a live offering\'s change waits for approval, a rejection brings its approved terms back, a wrong status is refused', async (t) => {
  const { admin, digest } = await world(t);
  const x = ok(await admin('POST', `${N}/providers/HOSP/services`, XRAY), 201);
  const go = (action, body = {}) => admin('POST', `${N}/provider-services/${x.id}/${action}`, body);
  const before = digest();
  for (const action of ['approve', 'deactivate']) assert.equal((await go(action)).status, 409, action);
  assert.equal((await go('reject', { reason: 'Too dear' })).status, 409, 'a draft has nothing to reject');
  assert.equal((await go('reject', { reason: '  ' })).status, 400, 'a blank reason');
  assert.equal(digest(), before);

  // A draft's edit takes effect at once.
  assert.equal(ok(await admin('PATCH', `${N}/provider-services/${x.id}`, { cashPrice: 26000 })).cashPrice, 26000);
  assert.equal(ok(await go('activate')).status, 'ACTIVE');
  const edited = ok(await admin('PATCH', `${N}/provider-services/${x.id}`, { cashPrice: 30000, notes: 'Bring the referral' }));
  assert.deepEqual([edited.status, edited.hasPendingChanges, edited.cashPrice], ['ACTIVE', true, 30000]);
  assert.equal('approvedTerms' in edited, false, 'the approved terms are the stand-in\'s own');
  // A second edit keeps the terms approved first.
  ok(await admin('PATCH', `${N}/provider-services/${x.id}`, { cashPrice: 31000 }));
  const back = ok(await go('reject', { reason: 'Price not agreed' }));
  assert.deepEqual([back.status, back.hasPendingChanges, back.cashPrice, back.notes], ['ACTIVE', false, 26000, null]);
  ok(await admin('PATCH', `${N}/provider-services/${x.id}`, { cashPrice: 27000 }));
  const approved = ok(await go('approve'));
  assert.deepEqual([approved.hasPendingChanges, approved.cashPrice], [false, 27000]);
  assert.equal(ok(await go('deactivate')).status, 'INACTIVE');
  assert.equal((await go('deactivate')).status, 409);
});

test('bulk: visibility and booking over the named offerings, removal keeping those a referral uses, activate-all and add-all', async (t) => {
  const { admin, dataDir, org, digest } = await world(t);
  const a = ok(await admin('POST', `${N}/providers/HOSP/services`, XRAY), 201);
  const b = ok(await admin('POST', `${N}/providers/HOSP/services`, { internalServiceId: 'OWN-2', locationId: 'L1' }), 201);
  const c = ok(await admin('POST', `${N}/providers/UNIT/services`, { catalogServiceId: 'C-AMB', locationId: 'L2', pricingType: 'QUOTE_ONLY' }), 201);
  assert.deepEqual(ok(await admin('POST', `${N}/providers/HOSP/services/visibility`, { ids: [a.id, b.id], visible: true })), { updated: 2 });
  assert.deepEqual(ok(await admin('POST', `${N}/providers/HOSP/services/visibility`, { ids: [a.id], acceptsRequests: false })), { updated: 1 });
  const rows = ok(await admin('GET', `${N}/providers/HOSP/services`)).data;
  assert.deepEqual(rows.map((r) => [r.id, r.publicVisible, r.acceptsRequests]), [[a.id, true, false], [b.id, true, true]]);
  const before = digest();
  for (const [path, body] of [
    ['visibility', { ids: [a.id, c.id], visible: true }], ['visibility', { ids: [a.id] }], ['visibility', { ids: [a.id], visible: true, acceptsRequests: true }],
    ['remove', { ids: [c.id] }], ['add-all', { locationId: 'L3' }],
  ]) assert.equal((await admin('POST', `${N}/providers/HOSP/services/${path}`, body)).status, 400, `${path} ${JSON.stringify(body)}`);
  assert.equal(digest(), before);

  withRecords(dataDir, (store) => store.insert('network-referrals', '', { id: 'REF-1', organizationId: org, siteId: store.list('sites')[0].id, providerId: 'HOSP',
    providerServiceId: b.id, status: 'SENT', createdAt: 'x', updatedAt: 'x' }));
  assert.deepEqual(ok(await admin('POST', `${N}/providers/HOSP/services/remove`, { ids: [a.id, b.id] })), { removed: 1, kept: 1 });
  // Add-all offers the own services not there yet at their own price; a second run adds nothing.
  assert.deepEqual(ok(await admin('POST', `${N}/providers/HOSP/services/add-all`, { locationId: 'L1' })), { offered: 1 });
  assert.deepEqual(ok(await admin('POST', `${N}/providers/HOSP/services/add-all`, { locationId: 'L1' })), { offered: 0 });
  const after = ok(await admin('GET', `${N}/providers/HOSP/services`)).data;
  assert.deepEqual(after.map((r) => [r.serviceName, r.cashPrice, r.status]), [['Dental filling', null, 'DRAFT'], ['Malaria smear', 5000, 'DRAFT']]);
  assert.deepEqual(ok(await admin('POST', `${N}/providers/HOSP/services/activate-all`, {})), { activated: 2 });
  assert.deepEqual(ok(await admin('POST', `${N}/providers/HOSP/services/activate-all`, {})), { activated: 0 });
  assert.equal(ok(await admin('GET', `${N}/providers/UNIT/services`)).data[0].status, 'DRAFT', 'another provider\'s offerings stay');
});

test('booking participation: one record per hospital shared by its units, accepted only when enabled and verified, each reason kept', async (t) => {
  const { admin, as, digest } = await world(t);
  const read = async (id) => ok(await admin('GET', `${N}/providers/${id}/booking-participation`));
  const first = await read('UNIT');
  assert.deepEqual([first.hospitalProviderId, first.status, first.acceptingBookings, first.networkEnabled, first.verified],
    ['HOSP', 'NOT_ACCEPTED', false, false, true]);
  const before = digest();
  assert.equal((await admin('PUT', `${N}/providers/HOSP/booking-participation`, { status: 'ACCEPTED', reason: 'Asked by the director' })).status, 409,
    'the network is off');
  assert.equal((await admin('PUT', `${N}/providers/HOSP/booking-participation`, { status: 'ACCEPTED', reason: ' abc ' })).status, 400);
  assert.equal((await admin('PUT', `${N}/providers/HOSP/booking-participation`, { status: 'WITHDRAWN', reason: 'Asked by the director' })).status, 400);
  assert.equal(digest(), before);
  ok(await as('ORG_ADMIN')('PUT', `${N}/flag`, { body: { enabled: true } }));
  const pending = await read('NEW');
  assert.deepEqual([pending.verified, pending.verificationBlocker], [false, 'its network status is under review']);
  assert.equal((await admin('PUT', `${N}/providers/NEW/booking-participation`, { status: 'ACCEPTED', reason: 'Asked by the owner' })).status, 409);
  const accepted = ok(await admin('PUT', `${N}/providers/UNIT/booking-participation`, { status: 'ACCEPTED', reason: 'Asked by the director' }));
  assert.deepEqual([accepted.hospitalProviderId, accepted.status, accepted.acceptingBookings], ['HOSP', 'ACCEPTED', true]);
  assert.equal((await read('HOSP')).acceptingBookings, true);
  const paused = ok(await admin('PUT', `${N}/providers/HOSP/booking-participation`, { status: 'SUSPENDED', reason: 'Generator repairs' }));
  assert.deepEqual([paused.status, paused.acceptingBookings, paused.reason], ['SUSPENDED', false, 'Generator repairs']);
});

test('the master catalogue and own services: search, the offering count, a duplicate code, publishing once; the directory\'s filters', async (t) => {
  const { admin, digest } = await world(t);
  const own = ok(await admin('GET', `${N}/internal-services?q=SMEAR`)).data;
  assert.deepEqual(own, [{ id: 'OWN-1', name: 'Malaria smear', category: 'Laboratory', serviceCode: null, price: 5000 }]);
  assert.equal(ok(await admin('GET', `${N}/internal-services?q=`)).data.length, 2, 'a switched-off own service is not offered');
  const x = ok(await admin('POST', `${N}/providers/HOSP/services`, { ...XRAY, estimatedTurnaroundValue: 2, estimatedTurnaroundUnit: 'DAYS' }), 201);
  ok(await admin('POST', `${N}/provider-services/${x.id}/activate`, {}));
  const amb = ok(await admin('POST', `${N}/providers/UNIT/services`, { catalogServiceId: 'C-AMB', locationId: 'L2', pricingType: 'FIXED', cashPrice: 80000,
    availabilityType: 'EMERGENCY_24_7' }), 201);

  assert.deepEqual(ok(await admin('GET', `${N}/service-catalog?q=x-RAY`)).map((e) => [e.serviceCode, e.offeringCount]), [['XR1', 1]]);
  const made = ok(await admin('POST', `${N}/service-catalog`, { serviceCode: 'US1', serviceName: 'Obstetric ultrasound', serviceType: 'IMAGING',
    serviceCategory: 'RADIOLOGY', specialty: null, description: null }), 201);
  assert.equal(made.active, true);
  const before = digest();
  assert.equal((await admin('POST', `${N}/service-catalog`, { serviceCode: 'us1', serviceName: 'Again' })).status, 409);
  assert.equal((await admin('POST', `${N}/service-catalog`, { serviceCode: 'US2', serviceName: 'x', serviceCategory: 'NOPE' })).body.field, 'serviceCategory');
  assert.equal((await admin('PATCH', `${N}/service-catalog/${made.id}`, { serviceName: '  ' })).body.field, 'serviceName');
  assert.equal(digest(), before);
  assert.equal(ok(await admin('PATCH', `${N}/service-catalog/${made.id}`, { active: false })).active, false);
  assert.deepEqual(ok(await admin('POST', `${N}/service-catalog/import-internal`, {})), { imported: 2 });
  // An own service whose code the catalogue already has comes in under a code of its own, and stays editable.
  const filling = ok(await admin('GET', `${N}/service-catalog?q=filling`))[0];
  assert.equal(filling.serviceCode, 'XR1-2');
  ok(await admin('PATCH', `${N}/service-catalog/${filling.id}`, { serviceCode: filling.serviceCode, serviceName: 'Dental filling (one surface)' }));
  assert.deepEqual(ok(await admin('POST', `${N}/service-catalog/import-internal`, {})), { imported: 0 });

  const ids = async (query) => ok(await admin('GET', `${N}/provider-services?${query}`)).map((r) => r.id);
  for (const [query, expected] of [
    ['', [x.id, amb.id]], ['status=ACTIVE', [x.id]], ['providerType=AMBULANCE_SERVICE', [amb.id]], ['q=mbale+amb', [amb.id]],
    ['location=tororo', [amb.id]], ['maxPrice=50000', [x.id]], ['availability=EMERGENCY_24_7', [amb.id]], ['serviceId=C-XRAY', [x.id]],
    ['category=AMBULANCE', [amb.id]], ['providerId=HOSP', [x.id]], ['eligibility=ELIGIBLE', [x.id]], ['eligibility=INELIGIBLE&status=DRAFT', [amb.id]],
  ]) assert.deepEqual(await ids(query), expected, query);
  const [row] = ok(await admin('GET', `${N}/provider-services?serviceId=C-XRAY`));
  assert.deepEqual([row.providerName, row.locationName, row.estimatedTurnaroundValue, row.estimatedTurnaroundUnit], ['Mbale Hospital', 'Place L1', 2, 'DAYS']);
  for (const query of ['status=LIVE', 'maxPrice=1e5', 'eligibility=MAYBE']) assert.equal((await admin('GET', `${N}/provider-services?${query}`)).status, 400, query);
});
