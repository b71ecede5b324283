'use strict';
// Network referrals on the seeded demo: the list with its counts and filters, one referral with
// its timeline, scheduling an accepted one, and cancelling one, which gives back the ward bed
// held for it through inpatient care; a nurse is refused on every care route group of the
// network and nothing is written.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDemoWorld } = require('../testkit/world.cjs');
const { openRecords, recordsDigest } = require('../testkit/route-walk.cjs');

const PASSWORD = 'demo password for the network referrals';

test('network referrals on the demo organisation', async (t) => {
  const { as, dataDir } = await startDemoWorld(t, { password: PASSWORD, who: ['org.admin', 'site.admin', 'nurse'] });
  const db = openRecords(dataDir);
  t.after(() => db.close());
  const admin = as('org.admin');
  const get = async (path, who = admin) => {
    const res = await who('GET', path);
    assert.equal(res.status, 200, `${path}: ${JSON.stringify(res.body)}`);
    return res.body;
  };

  await t.test('the list: every status of the demo counted; filters narrow the rows, not the status counts', async () => {
    const all = await get('/api/network/referrals');
    for (const status of ['PATIENT_SELECTION_REQUIRED', 'PATIENT_CONSENT_REQUIRED', 'SENT', 'RECEIVED', 'ACCEPTED', 'APPOINTMENT_SCHEDULED',
      'PATIENT_ARRIVED', 'SERVICE_IN_PROGRESS', 'RESULT_PENDING', 'SERVICE_COMPLETED', 'DECLINED', 'CANCELLED', 'CLOSED']) {
      assert.ok(all.counts[status] >= 1, status);
    }
    assert.equal(all.referrals.length, Object.values(all.counts).reduce((a, b) => a + b, 0));
    const row = all.referrals.find((r) => r.id === 'demo-nref-21');
    assert.deepEqual([row.service, row.patient, row.actionRequired, row.schedule, row.destination.providerName],
      [{ name: 'Physiotherapy review' }, { name: 'Lucy Adongo' }, 'SCHEDULE', null, 'Kapchorwa Maternity Home']);
    assert.equal(all.referrals.find((r) => r.id === 'demo-nref-13').destination, null);

    const sent = await get('/api/network/referrals?status=SENT&actionRequired=true');
    assert.deepEqual(sent.referrals, [], 'a sent referral waits on the facility, not the clinic');
    assert.deepEqual(sent.counts, all.counts);
    const declined = await get('/api/network/referrals?status=DECLINED&actionRequired=true');
    assert.deepEqual(declined.referrals.map((r) => r.id), ['demo-nref-19']);
    assert.deepEqual((await get('/api/network/referrals?q=%20adongo%20')).referrals.map((r) => r.id), ['demo-nref-21']);
    assert.deepEqual((await get('/api/network/referrals?q=NW-REF-7776')).referrals.map((r) => r.id), ['demo-nref-19']);
    const urgent = await get('/api/network/referrals?urgency=EMERGENCY');
    assert.ok(urgent.referrals.every((r) => r.urgency === 'EMERGENCY'));
    for (const query of ['status=SCHEDULED', 'urgency=LOW', 'actionRequired=yes']) {
      assert.equal((await admin('GET', `/api/network/referrals?${query}`)).status, 400, query);
    }
  });

  await t.test('schedule: only an accepted referral, at an instant with its zone; the timeline and the list follow', async () => {
    const send = (id, body) => admin('POST', `/api/network/referrals/${id}/schedule`, { body });
    for (const scheduledAt of ['2030-03-04 10:30', '2030-03-04T10:30:00', 'tomorrow']) {
      const res = await send('demo-nref-21', { scheduledAt });
      assert.deepEqual([res.status, res.body.field], [400, 'scheduledAt'], scheduledAt);
    }
    assert.equal((await send('demo-nref-15', { scheduledAt: '2030-03-04T07:30:00.000Z' })).status, 409, 'received, not accepted');
    const done = await send('demo-nref-21', { scheduledAt: '2030-03-04T07:30:00.000Z', location: 'Kapchorwa ward', instructions: 'Bring the referral letter' });
    assert.equal(done.status, 200, JSON.stringify(done.body));
    assert.deepEqual([done.body.status, done.body.schedule.at, done.body.schedule.location, done.body.schedule.contact, 'actionRequired' in done.body],
      ['APPOINTMENT_SCHEDULED', '2030-03-04T07:30:00.000Z', 'Kapchorwa ward', null, false]);
    const detail = await get('/api/network/referrals/demo-nref-21');
    assert.deepEqual(detail.events.at(-1).eventType, 'APPOINTMENT_SCHEDULED');
    assert.match(detail.events.at(-1).notes, /Where to go: Kapchorwa ward/);
    assert.equal((await send('demo-nref-21', { scheduledAt: '2030-03-05T07:30:00.000Z' })).status, 409, 'scheduled once');
  });

  await t.test('cancel: a reason required, refused once the service is done; a held bed is released and free again', async () => {
    const cancel = (id, body) => admin('POST', `/api/network/referrals/${id}/cancel`, { body });
    const nurse = as('nurse');
    const holdsBefore = (await get('/api/inpatients/reservations', nurse)).active;
    const held = holdsBefore.find((h) => h.reference === 'NW-REF-7702');
    assert.ok(held, 'the demo holds a bed for NW-REF-7702');
    for (const body of [{}, { reason: '   ' }]) assert.deepEqual((await cancel('demo-nref-2', body)).body.field, 'reason');
    for (const id of ['demo-nref-18', 'demo-nref-8', 'demo-nref-20', 'demo-nref-11']) {
      assert.equal((await cancel(id, { reason: 'Not needed' })).status, 409, id);
    }
    const done = await cancel('demo-nref-2', { reason: 'The family took her to Mulago.' });
    assert.equal(done.status, 200, JSON.stringify(done.body));
    assert.deepEqual([done.body.status, done.body.cancelReason, done.body.events.at(-1).eventType], ['CANCELLED', 'The family took her to Mulago.', 'CANCELLED']);
    assert.match(done.body.events.at(-1).notes, new RegExp(`Bed ${held.bedNumber} released`));
    const after = await get('/api/inpatients/reservations', nurse);
    assert.equal(after.active.some((h) => h.id === held.id), false);
    const released = after.recent.find((h) => h.id === held.id);
    assert.deepEqual([released.status, released.reason], ['RELEASED', 'Referral cancelled: The family took her to Mulago.']);
    const bed = db.prepare("SELECT data FROM records WHERE collection = 'beds' AND json_extract(data, '$.bedNumber') = ?").all(held.bedNumber)
      .map((r) => JSON.parse(r.data)).find((b) => !b.holdId);
    assert.equal(bed.status, 'AVAILABLE');
    // A referral with no bed held is cancelled all the same.
    assert.equal((await cancel('demo-nref-19', { reason: 'Redirected to another facility' })).body.status, 'CANCELLED');
  });

  await t.test('a site administrator reads the referrals of their sites only: another site\'s is none to them', async () => {
    const siteAdmin = as('site.admin');
    assert.ok((await get('/api/network/referrals')).referrals.some((r) => r.id === 'demo-nref-clinic'));
    assert.equal((await get('/api/network/referrals', siteAdmin)).referrals.some((r) => r.id === 'demo-nref-clinic'), false);
    assert.equal((await siteAdmin('GET', '/api/network/referrals/demo-nref-clinic')).status, 404);
    assert.equal((await siteAdmin('POST', '/api/network/referrals/demo-nref-clinic/cancel', { body: { reason: 'Not ours' } })).status, 404);
    assert.equal((await admin('GET', '/api/network/referrals/no-such')).status, 404);
  });

  await t.test('a nurse is refused on every care route group and nothing is written', async () => {
    const nurse = as('nurse');
    const before = recordsDigest(db);
    for (const [method, path, body] of [
      ['GET', '/api/network/referrals'], ['GET', '/api/network/referrals/demo-nref-6'],
      ['POST', '/api/network/referrals/demo-nref-6/schedule', { scheduledAt: '2030-01-01T08:00:00.000Z' }],
      ['POST', '/api/network/referrals/demo-nref-6/cancel', { reason: 'x' }],
      ['GET', '/api/network/care-continuity'], ['GET', '/api/network/care-continuity/doctors'],
      ['PUT', '/api/network/care-continuity/policy', { practitionerTransferAcceptanceRequired: true }],
      ['POST', '/api/network/care-transfers', { patientId: 'demo-patient-1', toPractitionerId: 'demo-np-2', transferType: 'FOLLOW_UP_TRANSFER', followUpId: 'demo-nci-1' }],
      ['POST', '/api/network/care-transfers/demo-nct-care-1/reassign', { toPractitionerId: 'demo-np-3' }],
      ['POST', '/api/network/care-transfers/demo-nct-care-1/cancel', {}],
      ['GET', '/api/network/consent-summary'], ['GET', '/api/network/access-grants'], ['GET', '/api/network/access-grants/demo-nag-1'],
      ['GET', '/api/network/consents'], ['GET', '/api/network/access-history'], ['GET', '/api/network/consent-templates'],
      ['POST', '/api/network/consent-templates', { consentType: 'REFERRAL', title: 'T', summary: 'S', body: 'B' }],
      ['PATCH', '/api/network/consent-templates/demo-nctp-1', { active: true }],
      ['GET', '/api/network/responsibility/summary'], ['GET', '/api/network/responsibility?page=1&limit=25'], ['GET', '/api/network/responsibility/demo-nrs-1'],
      ['GET', '/api/network/responsibility/demo-nrs-3/coordination-candidates'],
      ['POST', '/api/network/responsibility/demo-nrs-1/handover', { toPractitionerId: 'demo-np-3', reason: 'x' }],
      ['POST', '/api/network/responsibility/demo-nrs-5/cancel-handover', {}],
      ['POST', '/api/network/responsibility/demo-nrs-3/reassign-coordination', { toPractitionerId: 'demo-np-1', reason: 'x' }],
      ['GET', '/api/network/ai/operations'],
      ['GET', '/api/network/command/flow'], ['GET', '/api/network/command/providers'], ['GET', '/api/network/command/practitioners/demo-np-2'],
      ['GET', '/api/network/command/metrics'], ['GET', '/api/network/command/compliance'], ['GET', '/api/network/command/finance'],
      ['GET', '/api/network/command/finance/exceptions'], ['GET', '/api/network/command/activity'],
    ]) {
      const res = await nurse(method, path, body === undefined ? {} : { body });
      assert.equal(res.status, 403, `${method} ${path}`);
    }
    assert.equal(recordsDigest(db), before);
  });
});
