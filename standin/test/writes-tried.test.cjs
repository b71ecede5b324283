'use strict';
// Writes against the demo organisation that no other test carries through: each sent as the
// desktop client sends it, by a role allowed to make it, and read back for what it changed.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDemoWorld } = require('../testkit/world.cjs');

const PASSWORD = 'demo writes password';

test('writes carried through on the demo organisation', async (t) => {
  const { sending: as } = await startDemoWorld(t, {
    password: PASSWORD, who: ['cashier', 'pharmacist', 'nurse', 'dentist', 'org.admin'],
  });
  const cashier = as('cashier');
  const pharmacist = as('pharmacist');
  const nurse = as('nurse');
  const dentist = as('dentist');
  const admin = as('org.admin');
  const ok = (res, status) => assert.equal(res.status, status, JSON.stringify(res.body));

  await t.test('a cashier reduces a line with an accountant bound to that line', async () => {
    const lineId = 'bill-i011-3';
    const before = (await cashier('GET', '/api/invoices/bill-inv011')).body;
    const line = before.items.find((i) => i.id === lineId);
    assert.equal(Number(line.quantity), 2);
    const verified = (await cashier('POST', '/api/audit/verify-supervisor',
      { supervisorEmail: 'accountant@demo.veltora.test', password: PASSWORD, action: 'REDUCE_LINE', subjectId: lineId })).body;
    assert.equal(verified.verified, true, JSON.stringify(verified));
    const reduced = await cashier('PATCH', `/api/invoice-items/${lineId}/qty`,
      { newQuantity: 1, supervisorToken: verified.verificationToken, reason: 'One dressing used' });
    ok(reduced, 200);
    const after = (await cashier('GET', '/api/invoices/bill-inv011')).body;
    assert.equal(Number(after.items.find((i) => i.id === lineId).quantity), 1);
    assert.equal(Number(after.totalAmount), Number(before.totalAmount) - Number(line.unitPrice));
  });

  await t.test('a nurse enrols a patient in HIV care and starts a regimen from the formulary', async () => {
    const enrolled = await nurse('POST', '/api/hiv/enrollments', {
      patientId: 'demo-pat-6', siteId: null, artNumber: 'ART-2201', enrollmentDate: '2026-03-02', hivDiagnosisDate: '2026-02-20',
      whoStage: 1, entryPoint: 'VCT', tbCoinfection: false, transferInFrom: null, notes: null,
    });
    ok(enrolled, 201);
    const status = (await nurse('GET', '/api/hiv/patient-status/demo-pat-6')).body;
    assert.equal(status.enrollment?.artNumber, 'ART-2201', JSON.stringify(status));

    const [first] = (await nurse('GET', '/api/hiv/formulary')).body.data;
    ok(await nurse('POST', '/api/hiv/regimens', {
      enrollmentId: enrolled.body.id, siteId: enrolled.body.siteId, regimenLine: first.line, regimenName: first.name,
      startDate: '2026-03-02', stopReason: '', drugsJson: first.drugs,
    }), 201);
    const summary = (await nurse('GET', `/api/hiv/enrollments/${enrolled.body.id}`)).body;
    const regimens = summary.regimens ?? summary.enrollment?.regimens;
    assert.deepEqual(regimens.map((r) => [r.regimenName, r.endDate, r.drugsJson]), [[first.name, null, first.drugs]], JSON.stringify(summary));
  });

  await t.test("the pharmacy hands over every pending prescription of its site at once", async () => {
    const main = (await admin('GET', '/api/sites')).body.find((s) => s.type === 'MAIN').id;
    const statusOf = async (id) => (await pharmacist('GET', '/api/prescription-items')).body.data
      .find((i) => i.id === id)?.status;
    assert.equal(await statusOf('demo-rx-pending-1'), 'PENDING');
    const done = await pharmacist('POST', '/api/prescription-items/bulk-dispense', { siteId: main });
    ok(done, 200);
    assert.ok(done.body.count >= 2, JSON.stringify(done.body));
    assert.deepEqual([await statusOf('demo-rx-pending-1'), await statusOf('demo-rx-pending-2')], ['DISPENSED', 'DISPENSED']);
  });

  await t.test('the theatre nurse records an entry and a score and takes a consumable off', async () => {
    const id = 'demo-booking-2';
    ok(await nurse('POST', `/api/theatre/bookings/${id}/intraop`, { entryType: 'BLOOD_LOSS', ml: '150' }), 201);
    ok(await nurse('POST', `/api/theatre/bookings/${id}/recovery-scores`,
      { activity: '2', respiration: '2', circulation: '2', consciousness: '2', oxygenSaturation: '1' }), 201);
    const safety = (await nurse('GET', `/api/theatre/bookings/${id}/safety`)).body;
    assert.ok(safety.intraop.some((e) => e.entry_type === 'BLOOD_LOSS' && e.data_json.ml === '150'), JSON.stringify(safety.intraop));
    assert.ok(safety.recoveryScores.some((s) => s.total === 9), JSON.stringify(safety.recoveryScores));

    ok(await nurse('DELETE', '/api/theatre/consumables/demo-cons-1'), 200);
    const booking = (await nurse('GET', `/api/theatre/bookings/${id}`)).body;
    assert.deepEqual(booking.consumables.map((c) => c.id), ['demo-cons-2']);
  });

  await t.test('a dentist plans a treatment and completes it', async () => {
    const planned = await dentist('POST', '/api/specialty/dental/entries', {
      patientId: 'demo-pat-7', tooth: '36', finding: 'CARIES', planStatus: 'PLANNED', procedureName: 'Composite filling',
      serviceCatalogId: null, visitId: null,
    });
    ok(planned, 201);
    ok(await dentist('POST', `/api/specialty/dental/entries/${planned.body.id}/complete`), 200);
    const record = (await dentist('GET', '/api/specialty/dental/patients/demo-pat-7')).body;
    assert.deepEqual([record.chart['36'].id, record.chart['36'].planStatus], [planned.body.id, 'COMPLETED']);
  });

  await t.test("a nurse books a child's due dose and schedules a home visit", async () => {
    const pid = 'demo-pat-3';
    const due = (await nurse('GET', `/api/specialty/vaccinations/patients/${pid}`)).body.due.find((d) => d.status !== 'GIVEN');
    const tomorrow = new Date(Date.now() + 86400e3).toISOString();
    ok(await nurse('POST', '/api/specialty/vaccinations/book',
      { patientId: pid, vaccineCode: due.vaccineCode, dose: due.dose, scheduledFor: tomorrow }), 201);
    const again = (await nurse('GET', `/api/specialty/vaccinations/patients/${pid}`)).body.due
      .find((d) => d.vaccineCode === due.vaccineCode && d.dose === due.dose);
    assert.equal(typeof again.appointmentId, 'string', JSON.stringify(again));

    const made = await nurse('POST', '/api/specialty/home-visits',
      { patientId: 'demo-pat-6', scheduledFor: tomorrow, address: 'Plot 3, Kira Road', reason: 'Wound review' });
    ok(made, 201);
    const visits = (await nurse('GET', '/api/specialty/home-visits')).body;
    const visit = (visits.rows ?? visits.data ?? visits).find((v) => v.id === made.body.id);
    assert.deepEqual([visit.address, visit.status], ['Plot 3, Kira Road', 'SCHEDULED']);
  });
});
