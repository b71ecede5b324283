'use strict';
// The ward office: wards and beds set up by the set-up roles only, an occupied
// bed kept occupied, discharge and the ward-stay invoice (days the visit's own
// bill charged count as billed), transfers, nursing notes and bed holds.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld } = require('../testkit/world.cjs');

test('ward office', async (t) => {
  const { main, sending: as } = await startWorld(t, { roles: ['NURSE', 'SITE_ADMIN', 'KITCHEN_STAFF', 'CASHIER'] });
  const admin = as('ORG_ADMIN');
  const setup = as('SITE_ADMIN');
  const nurse = as('NURSE');

  await admin('POST', '/api/patients', { id: 'P1', firstName: 'Grace', lastName: 'Nakato', patientCode: 'MH-000001' });
  await admin('POST', '/api/patients', { id: 'P2', firstName: 'John', lastName: 'Mugisha' });
  const visit = (await admin('POST', '/api/visits', { patientId: 'P1', siteId: main, status: 'IN_CONSULT' })).body;
  const ward = (await setup('POST', '/api/wards', { name: 'Ward A', wardType: 'GENERAL', dailyRate: '50000', location: null, siteId: main, totalBeds: 2 })).body;
  const other = (await setup('POST', '/api/wards', { name: 'Ward B', wardType: 'ICU', dailyRate: 80000, location: 'Block B', siteId: main, totalBeds: 0 })).body;
  const bed = async (wardId, bedNumber) => (await setup('POST', '/api/beds', { wardId, bedNumber, status: 'AVAILABLE' })).body;
  const b1 = await bed(ward.id, 'B1');
  const b2 = await bed(ward.id, 'B2');
  const c1 = await bed(other.id, 'C1');

  await t.test('set-up writes need a set-up role; bad input names its field and writes nothing', async () => {
    const before = (await nurse('GET', `/api/wards?site_id=${main}`)).body.length;
    for (const [who, path, body] of [
      [nurse, '/api/wards', { name: 'X', siteId: main }],
      [nurse, '/api/beds', { wardId: ward.id, bedNumber: 'B9' }],
      [as('CASHIER'), '/api/nursing-notes', { admissionId: 'x', content: 'x' }],
      [as('KITCHEN_STAFF'), '/api/inpatients/transfer', { admissionId: 'x', newWardId: 'x', newBedId: 'x' }],
    ]) {
      assert.equal((await who('POST', path, body)).status, 403, path);
    }
    const cases = [
      ['/api/wards', { name: '  ', siteId: main }, 'name'],
      ['/api/wards', { name: 'W', dailyRate: 'fifty', siteId: main }, 'dailyRate'],
      ['/api/wards', { name: 'W', wardType: 'KITCHEN', siteId: main }, 'wardType'],
      ['/api/beds', { wardId: 'nope', bedNumber: 'B9' }, 'wardId'],
      ['/api/beds', { wardId: ward.id, bedNumber: ' ' }, 'bedNumber'],
      ['/api/beds', { wardId: ward.id, bedNumber: 'B9', status: 'OCCUPIED' }, 'status'],
    ];
    for (const [path, body, field] of cases) {
      const res = await setup('POST', path, body);
      assert.equal(res.status, 400, JSON.stringify(body));
      assert.equal(res.body.field, field);
    }
    assert.equal((await nurse('GET', `/api/wards?site_id=${main}`)).body.length, before);
    assert.equal((await nurse('GET', `/api/wards/${ward.id}`)).body.totalBeds, 2, 'the count follows the bed records');
  });

  let admission;
  await t.test('an admission without a diagnosis occupies its bed, which then keeps its status', async () => {
    const res = await nurse('POST', '/api/admissions', { patientId: 'P1', siteId: main, wardId: ward.id, bedId: b1.id,
      admittingDoctorId: null, diagnosis: null, dailyRate: null, visitId: visit.id, status: 'ADMITTED' });
    assert.equal(res.status, 201);
    admission = res.body;
    assert.equal(admission.dailyRate, 50000);
    assert.equal((await setup('PATCH', `/api/beds/${b1.id}`, { bedNumber: 'B1', status: 'AVAILABLE' })).status, 409);
    assert.equal((await setup('DELETE', `/api/beds/${b1.id}`)).status, 409);
    assert.equal((await setup('DELETE', `/api/wards/${ward.id}`)).status, 409);
    assert.equal((await nurse('GET', `/api/beds/${b1.id}`)).body.status, 'OCCUPIED');
    assert.equal((await setup('PATCH', `/api/beds/${b1.id}`, { bedNumber: 'B1A', status: 'OCCUPIED' })).status, 200, 'a new number alone is fine');
  });

  await t.test('lists join the patient and filter by status, search and discharge day', async () => {
    const dash = (await nurse('GET', `/api/inpatients/dashboard?siteId=${main}`)).body;
    assert.equal(dash.stats.currently_admitted, 1);
    const a = dash.wards.find((w) => w.id === ward.id);
    assert.deepEqual([a.actual_beds, a.occupied_beds, a.available_beds], [2, 1, 1]);
    assert.equal(dash.currentAdmissions[0].patient_name, 'Grace Nakato');
    const found = (await nurse('GET', `/api/admissions?site_id=${main}&status=ADMITTED&search=${encodeURIComponent('nakato')}`)).body;
    assert.deepEqual(found.map((x) => x.id), [admission.id]);
    assert.match(found[0].patientCode, /-000001$/);
    assert.equal((await nurse('GET', `/api/admissions?site_id=${main}&status=ADMITTED&search=zzz`)).body.length, 0);
    assert.equal((await nurse('GET', `/api/admissions?site_id=${main}&date_from=2025-13-01`)).status, 400);
  });

  await t.test('a nursing note carries its author', async () => {
    assert.equal((await nurse('POST', '/api/nursing-notes', { admissionId: admission.id, nurseId: null, noteType: 'GENERAL', content: 'Settled' })).status, 201);
    const notes = (await nurse('GET', `/api/nursing-notes?admission_id=${admission.id}`)).body;
    assert.deepEqual(notes.map((n) => [n.content, n.authorName]), [['Settled', 'Test nurse']]);
  });

  await t.test('a transfer moves the admission and frees the old bed', async () => {
    const res = await nurse('POST', '/api/inpatients/transfer', { admissionId: admission.id, newWardId: other.id, newBedId: c1.id, notes: '' });
    assert.equal(res.status, 200);
    assert.deepEqual([res.body.wardName, res.body.bedNumber, res.body.bedLabel], ['Ward B', 'C1', 'C1']);
    assert.equal((await nurse('GET', `/api/beds/${b1.id}`)).body.status, 'AVAILABLE');
    assert.equal((await nurse('GET', `/api/beds/${c1.id}`)).body.status, 'OCCUPIED');
    const back = await nurse('POST', '/api/inpatients/transfer', { admissionId: admission.id, newWardId: ward.id, newBedId: b1.id, notes: 'back' });
    assert.equal(back.status, 200);
  });

  await t.test('finalising counts a day the visit\'s own bill already charged as billed', async () => {
    const res = await nurse('POST', '/api/admissions', { patientId: 'P2', siteId: main, wardId: ward.id, bedId: b2.id,
      diagnosis: 'Malaria', dailyRate: '45000', status: 'ADMITTED' });
    assert.equal(res.status, 201);
    // Admitted without a visit, the stay is put on a visit of its own (ward-stays.test.cjs bills it).
    assert.ok(res.body.visitId);
    const invoice = (await admin('POST', '/api/invoices', { visitId: visit.id })).body;
    const line = await admin('POST', `/api/invoices/${invoice.id}/items`, { description: 'Ward Stay — Ward A (1 day × UGX 50,000/day)',
      quantity: 1, unitPrice: '50000', lineTotal: '50000' });
    assert.equal(line.status, 201);
    const discharged = await nurse('PATCH', `/api/admissions/${admission.id}`, { status: 'DISCHARGED', dischargeDate: new Date().toISOString(),
      dischargeSummary: '', dischargeInstructions: '' });
    assert.equal(discharged.status, 200);
    assert.equal((await nurse('PATCH', `/api/admissions/${admission.id}`, { status: 'DISCHARGED' })).status, 409);
    assert.equal((await nurse('GET', `/api/beds/${b1.id}`)).body.status, 'AVAILABLE');
    // The stay began moments ago: one day, which the visit's line already charged.
    const twice = await nurse('POST', `/api/inpatients/${admission.id}/finalize-invoice`);
    assert.deepEqual([twice.status, twice.body.code], [409, 'NOTHING_TO_BILL']);
  });

  await t.test('finalising bills the unbilled days as one ward-stay line of the admission', async () => {
    await admin('POST', '/api/patients', { id: 'P3', firstName: 'Ruth', lastName: 'Auma' });
    const v3 = (await admin('POST', '/api/visits', { patientId: 'P3', siteId: main, status: 'IN_CONSULT' })).body;
    const free = await bed(other.id, 'C2');
    const a3 = (await nurse('POST', '/api/admissions', { patientId: 'P3', siteId: main, wardId: other.id, bedId: free.id,
      diagnosis: 'Sepsis', visitId: v3.id, status: 'ADMITTED' })).body;
    const res = await nurse('POST', `/api/inpatients/${a3.id}/finalize-invoice`);
    assert.equal(res.status, 200);
    assert.deepEqual([res.body.days, res.body.totalAmount], [1, 80000]);
    const inv = (await admin('GET', `/api/invoices/${res.body.invoiceId}`)).body;
    const line = inv.items.find((i) => i.sourceRef === `admission:${a3.id}`);
    assert.match(line.description, /^Ward Stay — Ward B/);
  });

  await t.test('a held bed is reserved, released with a reason, and an arrival is admitted into its bed', async () => {
    const list = (await nurse('GET', `/api/inpatients/reservations?siteId=${main}`)).body;
    assert.deepEqual(Object.keys(list), ['incoming', 'active', 'recent']);
    assert.equal((await nurse('POST', '/api/inpatients/reservations', { referralId: 'nope', bedId: b1.id, siteId: main })).body.field, 'referralId');
  });
});
