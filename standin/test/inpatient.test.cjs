'use strict';
// Admissions from a visit: the wards and beds of a site, an admission that
// occupies its bed, and the refusals of a bed no longer free and of a patient
// already admitted. Also the visit workspace's prescription, whose chosen
// stock item the pharmacy bills and dispenses from, and which the visit's
// readers list.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld } = require('../testkit/world.cjs');

test('admissions and prescriptions from a visit', async (t) => {
  const { main, clinic, sending: as } = await startWorld(t, { roles: ['NURSE', 'RECEPTION', 'CASHIER'] });
  const admin = as('ORG_ADMIN');
  const nurse = as('NURSE');

  await admin('POST', '/api/patients', { id: 'P1', firstName: 'Grace', lastName: 'Nakato' });
  await admin('POST', '/api/patients', { id: 'P2', firstName: 'John', lastName: 'Mugisha' });
  const visit = (await admin('POST', '/api/visits', { patientId: 'P1', siteId: main, status: 'IN_CONSULT' })).body;
  const other = (await admin('POST', '/api/visits', { patientId: 'P2', siteId: main })).body;
  await admin('POST', '/api/wards', { id: 'W1', name: 'Medical Ward', wardType: 'GENERAL', dailyRate: 50000, siteId: main });
  await admin('POST', '/api/wards', { id: 'W2', name: 'Surgical Ward', dailyRate: 60000, siteId: main });
  await admin('POST', '/api/wards', { id: 'W9', name: 'Clinic Room', siteId: clinic });
  await admin('POST', '/api/beds', { id: 'B1', bedNumber: 'M-01', wardId: 'W1', siteId: main, status: 'AVAILABLE' });
  await admin('POST', '/api/beds', { id: 'B2', bedNumber: 'M-02', wardId: 'W1', siteId: main, status: 'AVAILABLE' });
  await admin('POST', '/api/beds', { id: 'B3', bedNumber: 'S-01', wardId: 'W2', siteId: main, status: 'MAINTENANCE' });

  await t.test('wards and beds are read by site', async () => {
    const wards = (await nurse('GET', `/api/wards?site_id=${main}`)).body;
    assert.deepEqual(wards.map((w) => w.id).sort(), ['W1', 'W2']);
    const beds = (await nurse('GET', `/api/beds?site_id=${main}`)).body;
    assert.deepEqual(beds.map((b) => [b.id, b.status]).sort(), [['B1', 'AVAILABLE'], ['B2', 'AVAILABLE'], ['B3', 'MAINTENANCE']]);
  });

  const body = (fields) => ({ patientId: 'P1', visitId: visit.id, siteId: main, wardId: 'W1', bedId: 'B1',
    diagnosis: ' Pneumonia ', status: 'ADMITTED', ...fields });

  await t.test('what is wrong with the request is refused before anything changes', async () => {
    const cases = [
      [{ bedId: '' }, 400], [{ diagnosis: '   ' }, 400], [{ bedId: 'nope' }, 400], [{ patientId: 'nope' }, 400],
      [{ wardId: 'W2' }, 400], [{ dailyRate: 'abc' }, 400], [{ patientId: 'P2' }, 400], [{ bedId: 'B3', wardId: 'W2' }, 409],
    ];
    for (const [fields, status] of cases) {
      const res = await nurse('POST', '/api/admissions', body(fields));
      assert.equal(res.status, status, JSON.stringify(fields));
    }
    assert.equal((await as('CASHIER')('POST', '/api/admissions', body({}))).status, 403);
    assert.equal((await nurse('GET', '/api/beds/B1')).body.status, 'AVAILABLE');
    assert.deepEqual((await admin('GET', '/api/patients/P1/active-admission')).body, {});
  });

  await t.test('an admission occupies its bed; the ward gives the rate when none is sent', async () => {
    const res = await nurse('POST', '/api/admissions', body({ wardId: '' }));
    assert.equal(res.status, 201);
    const a = res.body;
    assert.deepEqual([a.status, a.wardId, a.wardName, a.bedNumber, a.diagnosis, a.dailyRate, a.visitId],
      ['ADMITTED', 'W1', 'Medical Ward', 'M-01', ' Pneumonia ', 50000, visit.id]);
    assert.equal(a.doctorName, 'Test nurse');
    const bed = (await nurse('GET', '/api/beds/B1')).body;
    assert.deepEqual([bed.status, bed.patientId, bed.admissionId], ['OCCUPIED', 'P1', a.id]);
    const shown = (await admin('GET', `/api/visits/${visit.id}`)).body;
    assert.equal(shown.isIPD, true);
    assert.equal((await admin('GET', '/api/patients/P1/active-admission')).body.id, a.id);
    const listed = (await admin('GET', '/api/patients/P1/admissions')).body;
    assert.equal((listed.data ?? listed).length, 1);
  });

  await t.test('a bed no longer available and a patient already admitted are refused', async () => {
    const taken = await as('RECEPTION')('POST', '/api/admissions', body({ patientId: 'P2', visitId: other.id, bedId: 'B1' }));
    assert.deepEqual([taken.status, taken.body.code], [409, 'BED_NOT_AVAILABLE']);
    assert.match(taken.body.message, /M-01 is no longer available/);
    const twice = await nurse('POST', '/api/admissions', body({ bedId: 'B2' }));
    assert.deepEqual([twice.status, twice.body.code], [409, 'ALREADY_ADMITTED']);
    assert.equal((await nurse('GET', '/api/beds/B2')).body.status, 'AVAILABLE');
    // The front desk admits too; a typed rate replaces the ward's.
    const desk = await as('RECEPTION')('POST', '/api/admissions', body({ patientId: 'P2', visitId: other.id, bedId: 'B2', dailyRate: '42000' }));
    assert.deepEqual([desk.status, desk.body.dailyRate], [201, 42000]);
  });

  await t.test('a prescription names its stock item for billing and dispensing', async () => {
    const item = (await admin('POST', '/api/items', { name: 'Amoxicillin 500mg', sku: 'AMX', unit: 'cap', itemType: 'DRUG', sellingPrice: 1500 })).body;
    const made = await nurse('POST', '/api/prescription-items', { visitId: visit.id, patientId: 'P1', siteId: main,
      drugName: 'Amoxicillin 500mg', dosage: '500 mg', frequency: '1×3 (TID)', duration: '5 days', quantity: 15,
      unitPrice: '1500', inventoryItemId: item.id });
    assert.equal(made.status, 201);
    assert.deepEqual([made.body.itemId, made.body.inventoryItemId, made.body.status], [item.id, item.id, 'PENDING']);
    const free = await nurse('POST', '/api/prescription-items', { visitId: visit.id, drugName: 'Herbal tea', quantity: 1 });
    assert.equal(free.body.itemId, undefined);
    // The workspace's Rx tab reads the visit's items with the visit's rights; the queue needs the pharmacy's.
    const desk = as('RECEPTION');
    const listed = await desk('GET', `/api/prescription-items?visit_id=${visit.id}`);
    assert.deepEqual(listed.body.data.map((p) => p.drugName).sort(), ['Amoxicillin 500mg', 'Herbal tea']);
    assert.equal((await desk('GET', '/api/prescription-items')).status, 403);
  });
});
