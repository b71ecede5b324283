'use strict';
// Specialty clinics and home-visit requests against the demo organisation: a dental charge posted
// once on the visit's invoice, services switched only by their managers with a named reviewer,
// antenatal rules, assessments with flags, the request actions by status, the settings' checks, and
// roles without the right refused with nothing written.

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { tempDir, launchAgent, newWrapKey, api } = require('../testkit/harness.cjs');
const { seedDemo } = require('../testkit/world.cjs');
const { signIn, addAccount } = require('../testkit/accounts.cjs');

const PASSWORD = 'demo specialty password';

test('specialty clinics and home visits', async (t) => {
  const root = tempDir(t);
  const dataDir = path.join(root, 'data');
  const seeded = seedDemo(dataDir, PASSWORD);
  assert.equal(seeded.status, 0, seeded.stderr);
  await addAccount(dataDir, { email: 'director@specialty.test', password: PASSWORD, role: 'MEDICAL_DIRECTOR' });
  await addAccount(dataDir, { email: 'admin@specialty.test', password: PASSWORD, role: 'SITE_ADMIN' });
  // The demo's receptionist must choose a new password first.
  await addAccount(dataDir, { email: 'reception@specialty.test', password: PASSWORD, role: 'RECEPTION' });
  const agent = launchAgent(t, root);
  const ready = await agent.start(newWrapKey());
  const as = async (who) => {
    const bearer = (await signIn(ready, who.includes('@') ? who : `${who}@demo.veltora.test`, PASSWORD)).accessToken;
    return (method, urlPath, body) => api(ready, method, urlPath, { bearer, ...(body ? { body } : {}) });
  };
  const dentist = await as('dentist');
  const cashier = await as('cashier');
  const midwife = await as('midwife');
  const nurse = await as('nurse');
  const reception = await as('reception@specialty.test');
  const director = await as('director@specialty.test');
  const admin = await as('admin@specialty.test');

  await t.test('status reports services, the role table and who manages', async () => {
    const s = (await dentist('GET', '/api/specialty/status')).body;
    assert.deepEqual(s.enabled.DENTAL, { enabled: true, reviewer: 'Dr. Sarah Namutebi' });
    assert.equal(s.enabled.SPECIALIST.enabled, false);
    assert.deepEqual(s.allowed.DENTAL, { read: true, write: true });
    assert.deepEqual(s.allowed.ANC, { read: false, write: false });
    assert.equal(s.canManage, false);
    assert.equal((await director('GET', '/api/specialty/status')).body.canManage, true);
  });

  await t.test('switching a service needs a manager, a trimmed reviewer and a reason', async () => {
    const body = { specialty: 'SPECIALIST', enabled: true, reviewerName: 'Dr. A', reason: 'Minute 9' };
    assert.equal((await dentist('POST', '/api/specialty/enable', body)).status, 403);
    assert.equal((await director('POST', '/api/specialty/enable', { ...body, reviewerName: '  ' })).status, 400);
    assert.equal((await director('POST', '/api/specialty/enable', { ...body, reason: '' })).status, 400);
    assert.equal((await dentist('GET', '/api/specialty/status')).body.enabled.SPECIALIST.enabled, false, 'nothing written');
    assert.equal((await director('POST', '/api/specialty/enable', body)).status, 200);
    assert.deepEqual((await dentist('GET', '/api/specialty/status')).body.enabled.SPECIALIST, { enabled: true, reviewer: 'Dr. A' });
  });

  await t.test('a dental charge is requested on a completed treatment and posted once to the visit invoice', async () => {
    const record = (await dentist('GET', '/api/specialty/dental/patients/demo-pat-7')).body;
    assert.equal(record.chart['16'].id, 'demo-dent-1');
    assert.deepEqual(record.plan.map((e) => e.id), ['demo-dent-2']);
    const visits = (await dentist('GET', '/api/specialty/patients/demo-pat-7/visits')).body.data;
    assert.ok(visits.some((v) => v.id === 'demo-visit-7' && v.visitCode));
    // A finding cannot be completed; a planned entry can.
    assert.equal((await dentist('POST', '/api/specialty/dental/entries/demo-dent-3/complete')).status, 409);
    assert.equal((await dentist('POST', '/api/specialty/dental/entries/demo-dent-2/request-charge', {})).status, 409, 'not completed');
    // A visit of another patient is refused.
    const other = await dentist('POST', '/api/specialty/dental/entries', { patientId: 'demo-pat-7', tooth: '17', finding: 'CARIES', planStatus: 'FINDING',
      procedureName: null, serviceCatalogId: null, visitId: 'demo-visit-1' });
    assert.equal(other.status, 400);
    assert.equal((await cashier('POST', '/api/specialty/dental/entries/demo-dent-1/request-charge', {})).status, 403);
    assert.equal((await dentist('POST', '/api/specialty/dental/entries/demo-dent-1/request-charge', {})).status, 200);
    assert.equal((await dentist('POST', '/api/specialty/dental/entries/demo-dent-1/request-charge', {})).status, 409, 'once');
    assert.equal((await dentist('GET', '/api/specialty/dental/charges')).status, 403);
    const charges = (await cashier('GET', '/api/specialty/dental/charges')).body.data;
    const mine = charges.find((c) => c.id === 'demo-dent-1');
    assert.deepEqual({ patientName: mine.patientName, serviceName: mine.serviceName, tooth: mine.tooth, price: mine.price },
      { patientName: 'Ruth Nalubega', serviceName: 'Dental filling (composite)', tooth: '16', price: 60000 });
    assert.equal((await dentist('POST', '/api/specialty/dental/entries/demo-dent-1/post-charge')).status, 403);
    const posts = await Promise.all([cashier('POST', '/api/specialty/dental/entries/demo-dent-1/post-charge'),
      cashier('POST', '/api/specialty/dental/entries/demo-dent-1/post-charge')]);
    assert.deepEqual(posts.map((p) => p.status).sort(), [200, 409]);
    const id = (await cashier('GET', '/api/invoices')).body.find((i) => i.visitId === 'demo-visit-7').id;
    const invoice = (await cashier('GET', `/api/invoices/${id}`)).body;
    const lines = invoice.items.filter((l) => l.sourceRef === 'dental-entry:demo-dent-1');
    assert.equal(lines.length, 1);
    assert.equal((await cashier('GET', '/api/specialty/dental/charges')).body.data.some((c) => c.id === 'demo-dent-1'), false);
  });

  await t.test('antenatal: registration, one active pregnancy, booking, raised pressure, delivery', async () => {
    const r = (await midwife('GET', '/api/specialty/anc/patients/demo-pat-5')).body;
    assert.equal(r.pregnancies[0].status, 'ACTIVE');
    assert.equal((await midwife('POST', '/api/specialty/anc/pregnancies', { patientId: 'demo-pat-5', lmp: new Date(Date.now() - 30 * 86400000).toISOString().slice(0, 10) })).status, 409);
    assert.equal((await midwife('POST', '/api/specialty/anc/pregnancies', { patientId: 'demo-pat-9', lmp: '' })).status, 400);
    assert.equal((await midwife('POST', '/api/specialty/anc/pregnancies', { patientId: 'demo-pat-9', lmp: '2999-01-01' })).status, 400);
    assert.equal((await dentist('POST', '/api/specialty/anc/visits/demo-anc-3/book', {})).status, 403);
    const booked = await midwife('POST', '/api/specialty/anc/visits/demo-anc-3/book', {});
    assert.equal(booked.status, 200);
    assert.ok(booked.body.appointmentId);
    const attended = await midwife('POST', '/api/specialty/anc/visits/demo-anc-3/attend', { findings: { systolic: 150, diastolic: null }, dangerSigns: [] });
    assert.equal(attended.body.referralAdvised, true);
    const lmp = new Date(Date.now() - 200 * 86400000).toISOString().slice(0, 10);
    const made = await midwife('POST', '/api/specialty/anc/pregnancies', { patientId: 'demo-pat-9', lmp });
    assert.equal(made.status, 201);
    const today = new Date().toISOString().slice(0, 10);
    assert.equal((await midwife('POST', `/api/specialty/anc/pregnancies/${made.body.id}/deliver`, { deliveredOn: today })).status, 200);
    const after = (await midwife('GET', '/api/specialty/anc/patients/demo-pat-9')).body;
    assert.equal(after.pregnancies[0].status, 'DELIVERED');
    assert.equal(after.visits.filter((v) => v.visitType === 'POSTNATAL').length, 4);
  });

  await t.test('assessments: required fields, unknown templates, flags', async () => {
    const doctor = director;
    const base = { patientId: 'demo-pat-1', templateKey: 'phq4', status: 'FINAL' };
    assert.equal((await doctor('POST', '/api/specialty/records', { ...base, data: { q1: '0 Not at all' } })).status, 400);
    assert.equal((await doctor('POST', '/api/specialty/records', { ...base, templateKey: 'nope', data: {} })).status, 400);
    const saved = await doctor('POST', '/api/specialty/records', { ...base,
      data: { q1: '3 Nearly every day', q2: '2 More than half the days', q3: '1 Several days', q4: '0 Not at all', selfHarm: true } });
    assert.equal(saved.status, 201, JSON.stringify(saved.body));
    assert.equal(saved.body.flags.length, 2);
  });

  await t.test('vaccinations: a dose given twice is refused', async () => {
    const due = (await nurse('GET', '/api/specialty/vaccinations/patients/demo-pat-3')).body.due;
    assert.ok(due.find((d) => d.vaccineCode === 'BCG').status === 'GIVEN');
    const body = { patientId: 'demo-pat-3', vaccineCode: 'MR', dose: 1, batchNumber: 'MR-77', administeredOn: new Date().toISOString().slice(0, 10) };
    assert.equal((await nurse('POST', '/api/specialty/vaccinations', body)).status, 201);
    assert.equal((await nurse('POST', '/api/specialty/vaccinations', body)).status, 409);
  });

  await t.test('reminder consent needs an e-mail address', async () => {
    const r = (await nurse('GET', '/api/patients/demo-pat-1/reminder-consent')).body;
    assert.equal(r.email.hasAddress, false);
    assert.equal((await nurse('POST', '/api/patients/demo-pat-1/reminder-consent', { channel: 'EMAIL', granted: true })).status, 409);
    assert.equal((await nurse('POST', '/api/patients/demo-pat-1/reminder-consent', { channel: 'EMAIL', granted: false })).status, 200);
  });

  await t.test('home-visit requests: actions by status, details after acceptance, the visit completes the request', async () => {
    const fresh = (await reception('GET', '/api/home-visit-requests/demo-hvr-1')).body;
    assert.deepEqual(fresh.patient, { firstName: 'Harriet', detailsReleased: false });
    // Actions only from the statuses that offer them.
    const table = [['demo-hvr-6', 'accept'], ['demo-hvr-1', 'cancel'], ['demo-hvr-1', 'reschedule'], ['demo-hvr-1', 'payment'],
      ['demo-hvr-4', 'decline-reschedule'], ['demo-hvr-8', 'decline']];
    for (const [id, action] of table) {
      const got = await reception('POST', `/api/home-visit-requests/${id}/${action}`, { reason: 'Because', scheduledFor: new Date(Date.now() + 86400000).toISOString(),
        assignedUserId: 'x', paymentState: 'COLLECTED', paymentNote: '' });
      assert.equal(got.status, 409, `${id} ${action}`);
    }
    assert.equal((await reception('POST', '/api/home-visit-requests/demo-hvr-2/decline', { reason: ' ab ' })).status, 400);
    assert.equal((await cashier('POST', '/api/home-visit-requests/demo-hvr-2/decline', { reason: 'Too far' })).status, 403);
    assert.equal((await reception('GET', '/api/home-visit-requests/demo-hvr-2')).body.status, 'REQUESTED');
    const clinicians = (await reception('GET', '/api/home-visit-requests/demo-hvr-1/clinicians')).body.clinicians;
    const nurseRow = clinicians.find((c) => c.role === 'NURSE');
    assert.ok(nurseRow && !('passwordHash' in nurseRow));
    const when = new Date(Date.now() + 2 * 86400000).toISOString();
    const accepted = await reception('POST', '/api/home-visit-requests/demo-hvr-1/accept', { scheduledFor: when, assignedUserId: nurseRow.id });
    assert.equal(accepted.status, 200, JSON.stringify(accepted.body));
    assert.equal(accepted.body.patient.detailsReleased, true);
    assert.ok(accepted.body.patient.phone);
    assert.equal(accepted.body.visitStatus, 'SCHEDULED');
    const visit = (await nurse('GET', '/api/specialty/home-visits')).body.data.find((v) => v.requestId === 'demo-hvr-1');
    for (const action of ['START', 'ARRIVE']) assert.equal((await nurse('POST', `/api/specialty/home-visits/${visit.id}/status`, { action })).status, 200);
    assert.equal((await nurse('POST', `/api/specialty/home-visits/${visit.id}/status`, { action: 'COMPLETE' })).status, 400, 'documentation');
    const doc = { vitals: 'ok', findings: 'ok', careGiven: 'ok', followUp: 'none' };
    assert.equal((await nurse('POST', `/api/specialty/home-visits/${visit.id}/status`, { action: 'COMPLETE', documentation: doc })).status, 200);
    assert.equal((await reception('GET', '/api/home-visit-requests/demo-hvr-1')).body.status, 'COMPLETED');
  });

  await t.test('settings: the PUT checks hours, fees and the daily limit; only administrators write', async () => {
    const got = (await admin('GET', '/api/home-visit-requests/settings')).body;
    assert.equal(got.canEdit, true);
    assert.equal((await reception('GET', '/api/home-visit-requests/settings')).body.canEdit, false);
    const body = { ...got.settings, fees: { NURSING_CARE: '45000', WOUND_CARE: '' }, maxPerDay: 4 };
    const cases = [[{ windowStart: '8:00' }, 400], [{ windowStart: '', windowEnd: '' }, 200], [{ windowStart: '20:00', windowEnd: '06:00' }, 200],
      [{ fees: { NURSING_CARE: '-1' } }, 400], [{ fees: { NURSING_CARE: 'abc' } }, 400], [{ maxPerDay: 0 }, 400], [{ maxPerDay: 2.5 }, 400],
      [{ maxPerDay: null }, 200]];
    for (const [change, status] of cases) {
      assert.equal((await admin('PUT', '/api/home-visit-requests/settings', { ...body, ...change })).status, status, JSON.stringify(change));
    }
    assert.equal((await reception('PUT', '/api/home-visit-requests/settings', { ...body, accepting: false })).status, 403);
    assert.equal((await admin('GET', '/api/home-visit-requests/settings')).body.settings.accepting, true, 'nothing written');
    const off = await admin('PUT', '/api/home-visit-requests/settings', { ...body, accepting: false });
    assert.ok(off.body.readiness.reasons.length > 0);
  });
});
