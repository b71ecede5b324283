'use strict';
// The front desk's requests: today's appointments by local day, the queue's
// filters, booking, check-in (and cancelling through it), the status moves.

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { tempDir, launchAgent, newWrapKey, api } = require('../testkit/harness.cjs');
const { ADMIN, addAccount, runSql, setUpAdmin, signIn, siteIds } = require('../testkit/accounts.cjs');
const { startWorld } = require('../testkit/world.cjs');

test('front desk appointments', async (t) => {
  const { main, clinic, dataDir, sending } = await startWorld(t);
  const call = sending('ORG_ADMIN');

  const patient = (await call('POST', '/api/patients', { firstName: 'Grace', lastName: 'Namubiru', patientCode: 'PT-1' })).body;
  const dep = (await call('POST', '/api/departments', { name: 'Paediatrics', code: 'PAED', siteId: main })).body;
  const provider = (await call('POST', '/api/providers', { displayName: 'Dr Okello', departmentId: dep.id, siteId: main })).body;
  const at = (hour, minute, days = 0) => {
    const d = new Date();
    d.setDate(d.getDate() + days);
    d.setHours(hour, minute, 0, 0);
    return d.toISOString();
  };
  const book = (extra) => call('POST', '/api/appointments', {
    patientId: patient.id, siteId: main, scheduledFor: at(9, 30), appointmentType: 'VIDEO', status: 'PENDING', ...extra,
  });

  await t.test('booking lists under today with the names joined in; another day does not', async () => {
    const created = await book({ providerId: provider.id, notes: 'Review' });
    assert.equal(created.status, 201);
    await book({ scheduledFor: at(9, 30, 1) });
    await book({ siteId: clinic });
    const { body } = await call('GET', `/api/appointments/today?site_id=${main}`);
    assert.equal(body.length, 1);
    assert.equal(body[0].status, 'PENDING');
    assert.equal(body[0].providerName, 'Dr Okello');
    assert.deepEqual(body[0].patient, { id: patient.id, firstName: 'Grace', lastName: 'Namubiru', patientCode: patient.patientCode });
    assert.equal(body[0].department.name, 'Paediatrics');
    const refused = await book({ siteId: null });
    assert.equal(refused.status, 400);
    assert.equal(refused.body.field, 'siteId');
  });

  await t.test('check-in: {} arrives, CANCELLED cancels, both only from PENDING', async () => {
    const first = (await book()).body;
    const second = (await book()).body;
    const arrived = await call('PATCH', `/api/appointments/${first.id}/check-in`, {});
    assert.equal(arrived.body.status, 'ARRIVED');
    assert.ok(arrived.body.arrivedAt);
    const again = await call('PATCH', `/api/appointments/${first.id}/check-in`, {});
    assert.equal(again.status, 409);
    assert.match(again.body.message, /arrived, not pending/);
    const cancelled = await call('PATCH', `/api/appointments/${second.id}/check-in`, { status: 'CANCELLED' });
    assert.equal(cancelled.body.status, 'CANCELLED');
    assert.equal(cancelled.body.arrivedAt, undefined);
  });

  await t.test('the queue filters by site, department and status, and moves by the allowed steps', async () => {
    const requested = (await book({ providerId: provider.id })).body;
    await call('PATCH', `/api/appointments/${requested.id}/check-in`, { status: 'CANCELLED' });
    const list = async (query) => (await call('GET', `/api/appointments?${query}`)).body;
    const all = await list(`site_id=${main}`);
    assert.ok(all.length >= 4);
    assert.ok(all.every((a) => a.siteId === main));
    const byDep = await list(`site_id=${main}&department_id=${dep.id}`);
    assert.ok(byDep.length >= 1 && byDep.every((a) => a.departmentId === dep.id));
    const cancelled = await list(`site_id=${main}&status=CANCELLED`);
    assert.ok(cancelled.every((a) => a.status === 'CANCELLED'));
    assert.equal(cancelled[0].provider?.displayName ?? null, cancelled[0].providerId ? 'Dr Okello' : null);

    const refused = await call('PATCH', `/api/appointments/${requested.id}/status`, { status: 'CONFIRMED' });
    assert.equal(refused.status, 409);
    assert.equal(refused.body.message, 'An appointment that is cancelled cannot be moved to confirmed.');

    // Requests arrive from outside the desk.
    const outside = (id) => runSql(dataDir, 'records.sqlite',
      "INSERT INTO records (collection, id, parent_id, data, created_at, updated_at) VALUES ('appointments', ?, '', ?, ?, ?)",
      id, JSON.stringify({ id, patientId: patient.id, siteId: main, scheduledFor: at(11, 0), status: 'REQUESTED' }), at(0, 0), at(0, 0));
    outside('REQ-1');
    outside('REQ-2');
    const move = async (id, status) => (await call('PATCH', `/api/appointments/${id}/status`, { status }));
    assert.equal((await move('REQ-1', 'CONFIRMED')).body.status, 'CONFIRMED');
    assert.equal((await move('REQ-1', 'NO_SHOW')).body.status, 'NO_SHOW');
    assert.equal((await move('REQ-1', 'COMPLETED')).status, 409);
    assert.equal((await move('REQ-2', 'NO_SHOW')).status, 409);
    assert.equal((await move('REQ-2', 'COMPLETED')).body.status, 'COMPLETED');
  });
});

test('front desk referrals', async (t) => {
  const root = tempDir(t);
  const dataDir = path.join(root, 'data');
  const agent = launchAgent(t, root);
  const ready = await agent.start(newWrapKey());
  await setUpAdmin(ready);
  const [main, clinic] = siteIds(dataDir);
  const admin = (await signIn(ready, ADMIN.email, ADMIN.password)).accessToken;
  await addAccount(dataDir, { email: 'desk@mbale.example', password: 'desk password 1', role: 'RECEPTION' });
  const desk = (await signIn(ready, 'desk@mbale.example', 'desk password 1')).accessToken;
  const as = (bearer) => (method, urlPath, body) => api(ready, method, urlPath, { bearer, body });
  const call = as(admin);
  const patient = (await call('POST', '/api/patients', { firstName: 'Grace', lastName: 'Namubiru' })).body;

  await t.test('internal and cross-site referrals list at their origin, newest first, with the patient name', async () => {
    const internal = await call('POST', '/api/referrals-bookings', {
      organizationId: 'O', createdAtSiteId: main, referredToSiteId: main, patientId: patient.id, bookingType: 'MRI',
      bookingNotes: '', status: 'SENT',
    });
    assert.equal(internal.status, 201);
    const external = await call('POST', '/api/cross-site-bookings', {
      organizationId: 'O', originSiteId: main, destinationSiteId: clinic, patientId: patient.id, bookingNotes: 'Urgent',
    });
    assert.equal(external.status, 201);
    const { body } = await call('GET', `/api/referrals-bookings?site_id=${main}`);
    assert.deepEqual(body.map((r) => [r.status, r.referredToSiteId, r.patientName]),
      [['SENT', clinic, 'Grace Namubiru'], ['SENT', main, 'Grace Namubiru']]);
    assert.equal((await call('GET', `/api/referrals-bookings?site_id=${clinic}`)).body.length, 0);
  });

  await t.test('the flow, outcomes and payments', async () => {
    const [referral] = (await call('GET', `/api/referrals-bookings?site_id=${main}`)).body;
    const move = async (status) => call('PATCH', `/api/referrals-bookings/${referral.id}/status`, { status });
    assert.equal((await move('ARRIVED')).status, 409);
    for (const status of ['RECEIVED', 'SCHEDULED', 'ARRIVED']) assert.equal((await move(status)).body.status, status);
    assert.equal((await call('POST', `/api/referrals-bookings/${referral.id}/outcomes`, { outcome: '  Admitted' })).status, 201);
    const pay = (bearer, amount) => as(bearer)('POST', `/api/referrals-bookings/${referral.id}/booking-payments`, { amount, method: 'CASH' });
    assert.equal((await pay(desk, '1500')).status, 403);
    assert.equal((await pay(admin, '')).status, 400);
    assert.equal((await pay(admin, '0')).status, 400);
    assert.equal((await pay(admin, '1500')).status, 201);
    assert.equal((await move('CLOSED')).body.status, 'CLOSED');
    assert.equal((await move('CANCELLED')).status, 409);
    assert.equal((await pay(admin, '1500')).status, 409);
  });
});

test('front desk visitor passes', async (t) => {
  const { main, clinic, sending } = await startWorld(t);
  const call = sending('ORG_ADMIN');
  const patient = (await call('POST', '/api/patients', { firstName: 'Grace', lastName: 'Namubiru' })).body;
  const until = new Date(Date.now() + 3600 * 1000).toISOString();
  const issue = (extra) => call('POST', '/api/visitor-passes', {
    patientId: patient.id, visitorName: ' Joseph ', visitorPhone: '', visitorNationalId: '', relationship: 'Spouse',
    purpose: 'Visit Patient', siteId: main, validFrom: new Date().toISOString(), validUntil: until, ...extra,
  });

  const issued = await issue();
  assert.equal(issued.status, 201);
  assert.equal(issued.body.status, 'ACTIVE');
  assert.equal(issued.body.visitorName, 'Joseph');
  assert.deepEqual(issued.body.issuer, { id: issued.body.issuer.id, fullName: ADMIN.fullName ?? issued.body.issuer.fullName, role: 'ORG_ADMIN' });
  assert.equal((await issue({ validUntil: 'never' })).status, 400);
  assert.equal((await issue({ visitorName: '  ' })).status, 400);
  await issue({ siteId: clinic });
  const listed = (await call('GET', `/api/visitor-passes?site_id=${main}`)).body;
  assert.equal(listed.length, 1);
  assert.deepEqual(listed[0].patient, { id: patient.id, firstName: 'Grace', lastName: 'Namubiru' });
  const done = await call('PATCH', `/api/visitor-passes/${issued.body.id}`, { status: 'COMPLETED' });
  assert.equal(done.body.status, 'COMPLETED');
  assert.equal((await call('PATCH', `/api/visitor-passes/${issued.body.id}`, { status: 'COMPLETED' })).status, 409);
});

test('front desk shift summary', async (t) => {
  const { main, sending } = await startWorld(t);
  const call = sending('ORG_ADMIN');
  const day = (offset) => {
    const d = new Date();
    d.setDate(d.getDate() + offset);
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  };
  await call('POST', '/api/patients', { firstName: 'Grace', lastName: 'N', siteId: main });
  const patient = (await call('POST', '/api/patients', { firstName: 'John', lastName: 'M', siteId: main })).body;
  const referral = (await call('POST', '/api/referrals-bookings', {
    createdAtSiteId: main, referredToSiteId: main, patientId: patient.id, bookingType: 'MRI', status: 'SENT',
  })).body;
  await call('POST', `/api/referrals-bookings/${referral.id}/booking-payments`, { amount: '1500.10', method: 'CASH' });
  await call('POST', `/api/referrals-bookings/${referral.id}/booking-payments`, { amount: '0.20', method: 'CASH' });

  // Yesterday's whole day: an end at its start runs to the next midnight, before these records.
  const whole = (await call('GET', `/api/reception/shift-summary?site_id=${main}&date=${day(-1)}&shiftStart=00:00&shiftEnd=00:00`)).body;
  assert.deepEqual(whole.summary, { patientsRegistered: 0, visitsCreated: 0, referralsMade: 0, paymentsCollected: '0.00', incidentsReported: 0 });
  const today = (await call('GET', `/api/reception/shift-summary?site_id=${main}&date=${day(0)}&shiftStart=00:00&shiftEnd=23:59`)).body;
  assert.equal(today.summary.patientsRegistered, 2);
  assert.equal(today.summary.referralsMade, 1);
  assert.equal(today.summary.paymentsCollected, '1500.30');
  assert.deepEqual(today.breakdowns.paymentsByMethod, [{ method: 'CASH', amount: '1500.30' }]);
  assert.deepEqual(today.breakdowns.referralsByStatus, [{ status: 'SENT', count: 1 }]);
  // A shift whose end is before its start runs past midnight: yesterday 23:59 to an hour from now.
  const soon = new Date(Date.now() + 3600 * 1000);
  const endClock = soon.getDate() === new Date().getDate()
    ? `${String(soon.getHours()).padStart(2, '0')}:${String(soon.getMinutes()).padStart(2, '0')}` : '23:58';
  const night = (await call('GET', `/api/reception/shift-summary?site_id=${main}&date=${day(-1)}&shiftStart=23:59&shiftEnd=${endClock}`)).body;
  assert.equal(night.summary.patientsRegistered, 2);
  const bad = await call('GET', `/api/reception/shift-summary?site_id=${main}&date=today&shiftStart=7&shiftEnd=14:00`);
  assert.equal(bad.status, 400);
});
