'use strict';
// A stay's ward days as the invoice bills them: a readmission on the same visit is a stay of its
// own, each part of a stay split by a transfer is billed at its own ward's rate under its name, and
// a discharged stay takes no new charges while what was pending can still be finalised.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld, withRecords } = require('../testkit/world.cjs');

const HOUR = 3_600_000;
const ago = (hours) => new Date(Date.now() - hours * HOUR).toISOString();

test('ward stays', async (t) => {
  const { main, dataDir, sending: as } = await startWorld(t, { roles: ['NURSE', 'SITE_ADMIN'] });
  const admin = as('ORG_ADMIN');
  const nurse = as('NURSE');
  const setup = as('SITE_ADMIN');
  const medical = (await setup('POST', '/api/wards', { name: 'Medical Ward', dailyRate: '50000', siteId: main, totalBeds: 0 })).body;
  const surgical = (await setup('POST', '/api/wards', { name: 'Surgical Ward', dailyRate: '60000', siteId: main, totalBeds: 0 })).body;
  const bed = async (ward, bedNumber) => (await setup('POST', '/api/beds', { wardId: ward.id, bedNumber, status: 'AVAILABLE' })).body;
  const [m1, m2, s1] = [await bed(medical, 'M1'), await bed(medical, 'M2'), await bed(surgical, 'S1')];
  let n = 0;
  const patientWithVisit = async () => {
    n += 1;
    await admin('POST', '/api/patients', { id: `P${n}`, firstName: 'Patient', lastName: String(n) });
    return (await admin('POST', '/api/visits', { patientId: `P${n}`, siteId: main, status: 'IN_CONSULT' })).body;
  };
  const admit = async (visit, b) => {
    const res = await nurse('POST', '/api/admissions', { patientId: visit.patientId, siteId: main, wardId: b.wardId, bedId: b.id,
      visitId: visit.id, diagnosis: 'Malaria', dailyRate: null, status: 'ADMITTED' });
    assert.equal(res.status, 201, JSON.stringify(res.body));
    return res.body;
  };
  const discharge = (a) => nurse('PATCH', `/api/admissions/${a.id}`, { status: 'DISCHARGED', dischargeDate: new Date().toISOString(),
    dischargeSummary: '', dischargeInstructions: '' });
  // Moves a stay's clock back: the admission `hours` ago, and each of its transfers as given.
  const backdate = (id, hours, transfersAgo = []) => withRecords(dataDir, (store) => {
    const a = store.get('admissions', '', id);
    store.update('admissions', '', { ...a, admissionDate: ago(hours),
      transfers: (a.transfers ?? []).map((m, i) => ({ ...m, at: ago(transfersAgo[i]) })) });
  });
  const wardLines = async (invoiceId, admissionId) => (await admin('GET', `/api/invoices/${invoiceId}`)).body.items
    .filter((l) => l.sourceRef === `admission:${admissionId}`).map((l) => [l.description, l.quantity, Number(l.unitPrice)]);

  await t.test("a readmission on the same visit bills its own days, not the earlier stay's", async () => {
    const visit = await patientWithVisit();
    const first = await admit(visit, m1);
    backdate(first.id, 3 * 24 + 1); // four days begun
    const billed = await nurse('POST', `/api/inpatients/${first.id}/finalize-invoice`);
    assert.deepEqual([billed.status, billed.body.days], [200, 4]);
    assert.equal((await discharge(first)).status, 200);

    const again = await admit(visit, m1);
    const res = await nurse('POST', `/api/inpatients/${again.id}/finalize-invoice`);
    assert.equal(res.status, 200, JSON.stringify(res.body));
    assert.equal(res.body.days, 1);
    assert.deepEqual(await wardLines(res.body.invoiceId, again.id), [['Ward Stay — Medical Ward (1 day)', 1, 50000]]);
    assert.deepEqual(await wardLines(res.body.invoiceId, first.id), [['Ward Stay — Medical Ward (4 days)', 4, 50000]]);
  });

  await t.test("each part of a transferred stay is billed at its own ward's rate under its own ward's name", async () => {
    const visit = await patientWithVisit();
    const a = await admit(visit, m2);
    assert.equal((await nurse('POST', '/api/inpatients/transfer', { admissionId: a.id, newWardId: surgical.id, newBedId: s1.id, notes: '' })).status, 200);
    // Admitted 50 hours ago, moved 30 hours ago: the first day on the medical ward, two on the surgical.
    backdate(a.id, 50, [30]);
    const bill = (await nurse('GET', `/api/inpatients/${a.id}/bill`)).body;
    assert.deepEqual(bill.wardCharges, { dailyRate: 60000, daysAdmitted: 3, total: 50000 + 2 * 60000 });
    const res = await nurse('POST', `/api/inpatients/${a.id}/finalize-invoice`);
    assert.deepEqual([res.status, res.body.days], [200, 3]);
    assert.deepEqual(await wardLines(res.body.invoiceId, a.id), [
      ['Ward Stay — Medical Ward (1 day)', 1, 50000], ['Ward Stay — Surgical Ward (2 days)', 2, 60000]]);
    assert.equal((await nurse('POST', `/api/inpatients/${a.id}/finalize-invoice`)).body.code, 'NOTHING_TO_BILL');
  });

  await t.test('a discharged stay refuses new charges; its pending ones are still finalised', async () => {
    const visit = await patientWithVisit();
    const a = await admit(visit, m2);
    const charge = { chargeType: 'CONSUMABLE', description: 'Gloves', qty: '2', unitPrice: '500' };
    assert.equal((await nurse('POST', `/api/inpatients/${a.id}/charges`, charge)).status, 201);
    assert.equal((await discharge(a)).status, 200);
    const refused = await nurse('POST', `/api/inpatients/${a.id}/charges`, charge);
    assert.deepEqual([refused.status, refused.body.code], [409, 'DISCHARGED']);
    assert.equal((await nurse('GET', `/api/inpatients/${a.id}/charges`)).body.data.length, 1);
    const res = await nurse('POST', `/api/inpatients/${a.id}/finalize-invoice`);
    assert.equal(res.status, 200);
    assert.deepEqual([res.body.days, res.body.charges], [1, 1]);
    assert.equal((await nurse('GET', `/api/inpatients/${a.id}/charges`)).body.data.length, 0);
  });

  await t.test('an admission without a visit is put on a visit of its own patient, which its bill goes on', async () => {
    await admin('POST', '/api/patients', { id: 'PX', firstName: 'No', lastName: 'Visit' });
    const free = await bed(medical, 'M3');
    const res = await nurse('POST', '/api/admissions', { patientId: 'PX', siteId: main, wardId: medical.id, bedId: free.id,
      visitId: null, diagnosis: null, dailyRate: null, status: 'ADMITTED' });
    assert.equal(res.status, 201);
    const visit = (await admin('GET', `/api/visits/${res.body.visitId}`)).body;
    assert.deepEqual([visit.patientId, visit.siteId], ['PX', main]);
    assert.equal((await nurse('POST', `/api/inpatients/${res.body.id}/finalize-invoice`)).status, 200);
  });
});
