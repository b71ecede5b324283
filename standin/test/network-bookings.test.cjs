'use strict';
// Network bookings on the seeded demo: the list by status and local day, one booking with its
// history, every step from its statuses only (409 otherwise) with the history growing, matching a
// booking to a patient on the register or a new provisional one, check-in opening today's network
// visit, the participation of the user's hospital, the documentation gaps; a nurse is refused on
// every route and nothing is written.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDemoWorld } = require('../testkit/world.cjs');
const { openRecords, recordsDigest } = require('../testkit/route-walk.cjs');

const PASSWORD = 'demo password for the network bookings';
const B = '/api/network-bookings';

test('network bookings on the demo organisation', async (t) => {
  const { as, dataDir } = await startDemoWorld(t, { password: PASSWORD, who: ['reception', 'org.admin', 'nurse', 'site.admin'], online: true });
  const db = openRecords(dataDir);
  t.after(() => db.close());
  const reception = as('reception');
  // The demo's reception chooses a password at first sign-in; the session carries on.
  assert.equal((await reception('POST', '/api/auth/change-password', { body: { currentPassword: PASSWORD, newPassword: `${PASSWORD} changed` } })).status, 200);
  const admin = as('org.admin');
  const get = async (path, who = reception) => {
    const res = await who('GET', path);
    assert.equal(res.status, 200, `${path}: ${JSON.stringify(res.body)}`);
    return res.body;
  };
  const post = (id, action, body = {}, who = reception) => who('POST', `${B}/${id}/${action}`, { body });
  const stored = (id) => JSON.parse(db.prepare("SELECT data FROM records WHERE collection = 'network-bookings' AND id = ?").get(id).data);

  await t.test('the list: every status this week, by status and by the local day of the appointment', async () => {
    const { bookings } = await get(B);
    for (const s of ['REQUESTED', 'ACCEPTED', 'CHECKED_IN', 'CANCELLED', 'NO_SHOW']) assert.ok(bookings.some((b) => b.bookingStatus === s), s);
    const first = bookings.find((b) => b.reference === 'NW-BK-20431');
    assert.deepEqual([first.status, first.visitId, first.hospitalPatientId, first.identityMatch, first.practitioner.name],
      ['CHECKED_IN', 'demo-visit-network-1', 'demo-pat-5', 'CONFIRMED', 'Dr. Mary Achieng']);
    const done = bookings.find((b) => b.reference === 'NW-BK-20441');
    assert.deepEqual([done.status, done.bookingStatus], ['COMPLETED', 'CHECKED_IN'], 'a closed visit shows the booking completed');
    assert.equal(bookings.some((b) => b.reference === 'NW-BK-20442'), false, 'the other site\'s booking is not reception\'s');
    const requested = (await get(`${B}?status=REQUESTED`)).bookings;
    assert.ok(requested.length >= 2 && requested.every((b) => b.bookingStatus === 'REQUESTED'));
    const at = new Date(Date.parse(first.scheduledFor));
    const pad = (n) => String(n).padStart(2, '0');
    const day = `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`;
    const onDay = (await get(`${B}?status=CHECKED_IN&date=${day}`)).bookings.map((b) => b.reference);
    assert.ok(onDay.includes('NW-BK-20431'));
    assert.deepEqual((await get(`${B}?date=2020-01-01`)).bookings, []);
    for (const q of ['status=SCHEDULED', 'date=2025-02-30', 'date=tomorrow']) assert.equal((await reception('GET', `${B}?${q}`)).status, 400, q);
  });

  await t.test('one booking with its history; another site\'s booking is none to reception', async () => {
    const one = await get(`${B}/demo-nbk-7`);
    assert.equal(one.rescheduleCount, 1);
    assert.deepEqual(one.history.map((h) => h.type), ['REQUESTED', 'ACCEPTED', 'PATIENT_MATCHED', 'RESCHEDULED']);
    assert.equal((await reception('GET', `${B}/demo-nbk-12`)).status, 404);
    assert.equal((await post('demo-nbk-12', 'accept')).status, 404);
    assert.equal((await reception('GET', `${B}/no-such`)).status, 404);
  });

  await t.test('accept, match an existing record from the candidates, check in: today\'s network visit with its documentation', async () => {
    assert.equal((await post('demo-nbk-5', 'check-in')).status, 409, 'not accepted yet');
    const accepted = await post('demo-nbk-5', 'accept');
    assert.equal(accepted.status, 200, JSON.stringify(accepted.body));
    assert.deepEqual([accepted.body.status, accepted.body.history.at(-1).type], ['ACCEPTED', 'ACCEPTED']);
    assert.equal((await post('demo-nbk-5', 'accept')).status, 409, 'accepted once');
    assert.equal((await post('demo-nbk-5', 'check-in')).status, 409, 'no patient linked yet');
    const { candidates } = await get(`${B}/demo-nbk-5/candidates`);
    assert.deepEqual(candidates[0], { patientId: 'demo-patient-1', name: 'Grace Okello', patientCode: candidates[0].patientCode, dateOfBirth: '1960-01-15',
      phone: candidates[0].phone });
    for (const body of [{}, { patientId: 'demo-patient-1', createProvisional: true }, { createProvisional: false }]) {
      assert.equal((await post('demo-nbk-5', 'associate-patient', body)).status, 400, JSON.stringify(body));
    }
    assert.equal(stored('demo-nbk-5').hospitalPatientId, undefined, 'nothing linked by a refused body');
    const matched = await post('demo-nbk-5', 'associate-patient', { patientId: 'demo-patient-1' });
    assert.equal(matched.status, 200, JSON.stringify(matched.body));
    assert.deepEqual([matched.body.hospitalPatientId, matched.body.associationBasis], ['demo-patient-1', 'EXISTING_RECORD']);
    assert.equal((await post('demo-nbk-5', 'associate-patient', { createProvisional: true })).status, 409, 'linked once: no second patient');
    const checked = await post('demo-nbk-5', 'check-in');
    assert.equal(checked.status, 200, JSON.stringify(checked.body));
    assert.equal(checked.body.bookingStatus, 'CHECKED_IN');
    const visit = (await get(`/api/visits/${checked.body.visitId}`));
    assert.deepEqual([visit.patientId, visit.origin, visit.status], ['demo-patient-1', 'VELTORA_NETWORK', 'REGISTERED']);
    const doc = await get(`/api/network-documentation/visits/${checked.body.visitId}`, as('site.admin'));
    assert.equal(doc.network, true);
    assert.deepEqual(doc.obligations.map((o) => [o.serviceType, o.status, o.bookingReference]), [['DOCTOR_CONSULTATION', 'AWAITING', 'NW-BK-20435']]);
    assert.equal((await post('demo-nbk-5', 'check-in')).status, 409, 'checked in once');
  });

  await t.test('a provisional patient: registered once at the booking\'s site; an emergency check-in makes one when none is linked', async () => {
    const before = db.prepare("SELECT COUNT(*) AS n FROM records WHERE collection = 'patients'").get().n;
    const linked = await post('demo-nbk-4', 'associate-patient', { createProvisional: true });
    assert.equal(linked.status, 200, JSON.stringify(linked.body));
    assert.deepEqual([linked.body.associationBasis, linked.body.identityMatch], ['PROVISIONAL_CREATED', 'UNCONFIRMED']);
    const emergency = await post('demo-nbk-8', 'check-in', { emergency: true });
    assert.equal(emergency.status, 200, JSON.stringify(emergency.body));
    assert.deepEqual([emergency.body.bookingStatus, emergency.body.associationBasis, emergency.body.emergency], ['CHECKED_IN', 'PROVISIONAL_CREATED', true]);
    assert.equal(db.prepare("SELECT COUNT(*) AS n FROM records WHERE collection = 'patients'").get().n, before + 2);
    const patient = JSON.parse(db.prepare("SELECT data FROM records WHERE collection = 'patients' AND id = ?").get(emergency.body.hospitalPatientId).data);
    assert.deepEqual([patient.firstName, patient.lastName, patient.provisional, patient.siteId], ['Patrick', 'Okot', true, stored('demo-nbk-8').siteId]);
  });

  await t.test('reschedule to a future instant, counted; cancel with or without a reason; no-show only once the time has passed', async () => {
    for (const scheduledFor of ['2030-03-05 09:00', '2030-03-05T09:00:00', '2020-03-05T06:00:00.000Z']) {
      assert.equal((await post('demo-nbk-6', 'reschedule', { scheduledFor })).status, 400, scheduledFor);
    }
    const moved = await post('demo-nbk-6', 'reschedule', { scheduledFor: '2030-03-05T09:00:00+03:00' });
    assert.equal(moved.status, 200, JSON.stringify(moved.body));
    assert.deepEqual([moved.body.scheduledFor, moved.body.rescheduleCount, moved.body.history.at(-1).to],
      ['2030-03-05T06:00:00.000Z', 1, '2030-03-05T06:00:00.000Z']);
    assert.equal((await post('demo-nbk-7', 'no-show')).status, 409, 'its time has not come');
    const noShow = await post('demo-nbk-3', 'no-show');
    assert.equal(noShow.body.status, 'NO_SHOW', JSON.stringify(noShow.body));
    const cancelled = await post('demo-nbk-6', 'cancel', { reason: '' });
    assert.equal(cancelled.status, 200, JSON.stringify(cancelled.body));
    assert.deepEqual([cancelled.body.status, cancelled.body.cancelledBy, cancelled.body.cancelReason], ['CANCELLED', 'HOSPITAL', null]);
    const withReason = await post('demo-nbk-7', 'cancel', { reason: 'The doctor is away that day.' });
    assert.equal(withReason.body.cancelReason, 'The doctor is away that day.');
    for (const [id, action, body] of [['demo-nbk-6', 'cancel', {}], ['demo-nbk-6', 'reschedule', { scheduledFor: '2030-03-06T06:00:00.000Z' }],
      ['demo-nbk-9', 'accept', {}], ['demo-nbk-10', 'no-show', {}], ['demo-nbk-1', 'cancel', { reason: 'x' }], ['demo-nbk-1', 'check-in', { emergency: true }]]) {
      const res = await post(id, action, body);
      assert.deepEqual([res.status, res.body.code], [409, 'WRONG_STATUS'], `${id} ${action}`);
      assert.match(res.body.message, /cannot be/);
    }
  });

  await t.test('participation of the user\'s hospital: read by reception, changed by the managers only', async () => {
    const read = await get(`${B}/participation`);
    assert.deepEqual([read.hospitalProviderId, read.status, read.acceptingBookings], ['demo-npp-main', 'NOT_ACCEPTED', false]);
    assert.equal((await reception('PUT', `${B}/participation`, { body: { status: 'SUSPENDED' } })).status, 403);
    for (const status of ['WITHDRAWN', 'SUSPENDED', 'NOT_ACCEPTED']) {
      const res = await admin('PUT', `${B}/participation`, { body: { status } });
      assert.equal(res.status, status === 'NOT_ACCEPTED' ? 400 : 409, `${status} before joining: ${JSON.stringify(res.body)}`);
    }
    assert.equal((await admin('PUT', `${B}/participation`, { body: { status: 'PAUSED' } })).status, 400);
    assert.equal((await admin('PUT', '/api/network/flag', { body: { enabled: true } })).status, 200);
    const joined = await admin('PUT', `${B}/participation`, { body: { status: 'ACCEPTED' } });
    assert.equal(joined.status, 200, JSON.stringify(joined.body));
    assert.deepEqual([joined.body.status, joined.body.networkEnabled, joined.body.acceptingBookings], ['ACCEPTED', true, true]);
    const paused = await admin('PUT', `${B}/participation`, { body: { status: 'SUSPENDED' } });
    assert.deepEqual([paused.body.status, paused.body.acceptingBookings], ['SUSPENDED', false]);
    assert.equal((await get(`${B}/participation`)).status, 'SUSPENDED');
    assert.equal((await admin('PUT', `${B}/participation`, { body: { status: 'WITHDRAWN' } })).body.status, 'WITHDRAWN');
  });

  await t.test('documentation gaps: the network visits\' open documentation, for reception and the administrators', async () => {
    const { gaps } = await get(`${B}/documentation-gaps`);
    const first = gaps.find((g) => g.visitId === 'demo-visit-network-1');
    assert.equal(first.bookingReference, 'NW-BK-20431');
    assert.ok(first.gaps.includes('PHARMACY_OVERDUE') && !first.gaps.some((g) => g.startsWith('IMAGING')), JSON.stringify(first.gaps));
  });

  await t.test('a nurse is refused on every bookings route and nothing is written', async () => {
    const nurse = as('nurse');
    const before = recordsDigest(db);
    for (const [method, path, body] of [
      ['GET', B], ['GET', `${B}/participation`], ['PUT', `${B}/participation`, { status: 'SUSPENDED' }], ['GET', `${B}/documentation-gaps`],
      ['GET', `${B}/demo-nbk-6`], ['GET', `${B}/demo-nbk-6/candidates`], ['POST', `${B}/demo-nbk-6/accept`, {}],
      ['POST', `${B}/demo-nbk-6/associate-patient`, { createProvisional: true }], ['POST', `${B}/demo-nbk-6/check-in`, { emergency: true }],
      ['POST', `${B}/demo-nbk-6/reschedule`, { scheduledFor: '2030-03-06T06:00:00.000Z' }], ['POST', `${B}/demo-nbk-6/cancel`, { reason: 'x' }],
      ['POST', `${B}/demo-nbk-3/no-show`, {}],
    ]) {
      assert.equal((await nurse(method, path, body ? { body } : undefined)).status, 403, `${method} ${path}`);
    }
    assert.equal(recordsDigest(db), before);
  });
});
