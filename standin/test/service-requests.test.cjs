'use strict';
// Service requests on the seeded demo: the list with its quotations latest first, a quotation sent
// and revised (the total the exact sum, the open one superseded), a bad charge refused with nothing
// written, confirmation at a fixed price or once the patient accepted, a decline with its reason;
// each from its statuses only (409 otherwise); a nurse is refused and nothing is written.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDemoWorld } = require('../testkit/world.cjs');
const { openRecords, recordsDigest } = require('../testkit/route-walk.cjs');

const PASSWORD = 'demo password for the service requests';
const S = '/api/service-requests';

test('service requests on the demo organisation', async (t) => {
  const { as, dataDir } = await startDemoWorld(t, { password: PASSWORD, who: ['reception', 'nurse'], online: true });
  const db = openRecords(dataDir);
  t.after(() => db.close());
  const reception = as('reception');
  // The demo's reception chooses a password at first sign-in; the session carries on.
  assert.equal((await reception('POST', '/api/auth/change-password', { body: { currentPassword: PASSWORD, newPassword: `${PASSWORD} changed` } })).status, 200);
  const requests = async () => {
    const res = await reception('GET', S);
    assert.equal(res.status, 200, JSON.stringify(res.body));
    return res.body.requests;
  };
  const post = (id, action, body = {}) => reception('POST', `${S}/${id}/${action}`, { body });
  const later = (days) => new Date(Date.now() + days * 86_400_000).toISOString();

  await t.test('the list: every status, the quotations latest first, the second site\'s left out', async () => {
    const all = await requests();
    for (const s of ['PENDING_HOSPITAL_REVIEW', 'QUOTATION_SENT', 'ACCEPTED_BY_PATIENT', 'DECLINED_BY_PATIENT', 'CONFIRMED', 'EXPIRED', 'CANCELLED']) {
      assert.ok(all.some((r) => r.status === s), s);
    }
    const accepted = all.find((r) => r.reference === 'SR-30105');
    assert.deepEqual(accepted.quotations.map((q) => [q.revision, q.status, q.totalAmount]), [[2, 'ACCEPTED', 150000.5], [1, 'SUPERSEDED', 160000]]);
    const transport = all.find((r) => r.reference === 'SR-30101');
    assert.deepEqual([transport.distanceKm, transport.details.pickupAddress, transport.estimate], [30, 'Plot 12, Namakwekwe, Mbale', { amount: 150000, currency: 'UGX' }]);
    assert.equal(all.some((r) => r.reference === 'SR-30110'), false);
    assert.equal('organizationId' in transport || 'history' in transport, false);
  });

  await t.test('a quotation with two charges: the exact total in the request\'s currency; a revision supersedes it', async () => {
    const first = await post('demo-nsr-1', 'quotation', { baseAmount: 150000, additionalCharges: [{ label: 'Night call-out', amount: 20000.1 },
      { label: 'Oxygen', amount: 0.2 }], notes: 'Includes a nurse on board.', expiresAt: later(7) });
    assert.equal(first.status, 200, JSON.stringify(first.body));
    assert.deepEqual([first.body.status, first.body.quotations[0].revision, first.body.quotations[0].totalAmount, first.body.quotations[0].currency],
      ['QUOTATION_SENT', 1, 170000.3, 'UGX']);
    const revised = await post('demo-nsr-1', 'quotation', { baseAmount: '140000.50', additionalCharges: [{ label: 'Waiting time', amount: '' }], notes: '', expiresAt: later(3) });
    assert.equal(revised.status, 200, JSON.stringify(revised.body));
    assert.deepEqual(revised.body.quotations.map((q) => [q.revision, q.status, q.totalAmount]), [[2, 'SENT', 140000.5], [1, 'SUPERSEDED', 170000.3]]);
    assert.deepEqual(revised.body.quotations[0].additionalCharges, [{ label: 'Waiting time', amount: 0 }]);
    const dollars = await post('demo-nsr-8', 'quotation', { baseAmount: 99.99, additionalCharges: [], notes: '', expiresAt: later(1) });
    assert.deepEqual([dollars.body.quotations[0].currency, dollars.body.quotations[0].revision], ['USD', 2]);
  });

  await t.test('bad quotations are refused naming the field, and nothing is written', async () => {
    const before = recordsDigest(db);
    for (const [body, field] of [
      [{ baseAmount: 0, additionalCharges: [], notes: '', expiresAt: later(7) }, 'baseAmount'],
      [{ baseAmount: 'abc', additionalCharges: [], notes: '', expiresAt: later(7) }, 'baseAmount'],
      [{ baseAmount: 1000, additionalCharges: [{ label: 'Fuel', amount: '12,5' }], notes: '', expiresAt: later(7) }, 'additionalCharges[0].amount'],
      [{ baseAmount: 1000, additionalCharges: [{ label: 'Fuel', amount: -5 }], notes: '', expiresAt: later(7) }, 'additionalCharges[0].amount'],
      [{ baseAmount: 1000, additionalCharges: [{ label: 'Fuel', amount: 1, extra: 1 }], notes: '', expiresAt: later(7) }, 'additionalCharges[0].extra'],
      [{ baseAmount: 1000, additionalCharges: [], notes: '', expiresAt: '2020-01-01T00:00:00.000Z' }, 'expiresAt'],
      [{ baseAmount: 1000, additionalCharges: [], notes: '', expiresAt: '2030-01-01 08:00' }, 'expiresAt'],
    ]) {
      const res = await post('demo-nsr-2', 'quotation', body);
      assert.deepEqual([res.status, res.body.field], [400, field], JSON.stringify(body));
    }
    assert.equal(recordsDigest(db), before);
  });

  await t.test('confirm at a fixed price or once accepted; decline with three characters; wrong statuses 409', async () => {
    assert.equal((await post('demo-nsr-2', 'confirm')).status, 409, 'no fixed price: a quotation first');
    assert.equal((await post('demo-nsr-3', 'confirm')).body.status, 'CONFIRMED');
    assert.equal((await post('demo-nsr-5', 'confirm')).body.status, 'CONFIRMED');
    for (const reason of ['', '  ab  ']) assert.deepEqual((await post('demo-nsr-4', 'decline', { reason })).body.field, 'reason', reason);
    const declined = await post('demo-nsr-4', 'decline', { reason: '  Not in our area  ' });
    assert.equal(declined.status, 200, JSON.stringify(declined.body));
    assert.deepEqual([declined.body.status, declined.body.declineReason, declined.body.quotations[0].status], ['CANCELLED', 'Not in our area', 'WITHDRAWN']);
    for (const [id, action, body] of [['demo-nsr-7', 'quotation', { baseAmount: 1000, additionalCharges: [], notes: '', expiresAt: later(7) }],
      ['demo-nsr-7', 'decline', { reason: 'Too late' }], ['demo-nsr-9', 'decline', { reason: 'Again' }], ['demo-nsr-4', 'confirm', {}],
      ['demo-nsr-6', 'confirm', {}], ['demo-nsr-5', 'quotation', { baseAmount: 1000, additionalCharges: [], notes: '', expiresAt: later(7) }]]) {
      const res = await post(id, action, body);
      assert.equal(res.status, 409, `${id} ${action}: ${JSON.stringify(res.body)}`);
    }
    assert.equal((await post('demo-nsr-10', 'confirm')).status, 404, 'the second site\'s request is none to reception');
  });

  await t.test('a nurse is refused on every service-request route and nothing is written', async () => {
    const nurse = as('nurse');
    const before = recordsDigest(db);
    for (const [method, path, body] of [['GET', S], ['POST', `${S}/demo-nsr-2/quotation`, { baseAmount: 1000, additionalCharges: [], notes: '', expiresAt: later(7) }],
      ['POST', `${S}/demo-nsr-6/confirm`, {}], ['POST', `${S}/demo-nsr-6/decline`, { reason: 'Not ours' }]]) {
      assert.equal((await nurse(method, path, body ? { body } : undefined)).status, 403, `${method} ${path}`);
    }
    assert.equal(recordsDigest(db), before);
  });
});
