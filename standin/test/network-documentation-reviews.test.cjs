'use strict';
// The network's reviewers on the seeded demo: exceptions approved (closing the obligation, as the
// visit's documentation panel then shows) or rejected (the obligation back where it stood); cases
// taken under review and closed with a note of 5 or more characters; a lapsing pattern marked
// reviewed once; a policy's governance approval recorded once, by the super admin alone. An
// organisation administrator decides none of it and nothing is written.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDemoWorld } = require('../testkit/world.cjs');
const { openRecords, recordsDigest } = require('../testkit/route-walk.cjs');

const PASSWORD = 'reviews demo password';
const D = '/api/network-documentation';

const ok = (res, status = 200) => {
  assert.equal(res.status, status, JSON.stringify(res.body));
  return res.body;
};

test('network documentation reviews', async (t) => {
  const w = await startDemoWorld(t, { password: PASSWORD, who: ['platform.super.admin', 'platform.support.admin', 'org.admin', 'nurse'] });
  const [platform, support, admin, nurse] = ['platform.super.admin', 'platform.support.admin', 'org.admin', 'nurse'].map((who) => w.sending(who));
  const db = openRecords(w.dataDir);
  t.after(() => db.close());
  const digest = () => recordsDigest(db);
  const panel = async () => ok(await nurse('GET', `${D}/visits/demo-visit-network-1`)).obligations;

  await t.test('an organisation administrator decides nothing, the support admin records no governance approval; nothing is written', async () => {
    const before = digest();
    const writes = [
      ['POST', `${D}/exceptions/demo-nwo-5/review`, { decision: 'APPROVE', note: 'Looks right' }],
      ['POST', `${D}/cases/demo-visit-network-1/review`, { status: 'CLOSED_REVIEWED', note: 'All done' }],
      ['POST', `${D}/pattern-reviews/pattern-inpatient/review`, { note: 'Reviewed by management' }],
      ['POST', `${D}/config/IMAGING/approve`, { reference: 'CGC-1' }],
    ];
    for (const [method, path, body] of writes) assert.equal((await admin(method, path, body)).status, 403, path);
    assert.equal((await support(...writes[3])).status, 403);
    assert.equal(digest(), before);
  });

  await t.test('an exception approved closes its obligation, as the visit\'s panel shows; decided once; a note of 4 characters refused', async () => {
    const before = digest();
    assert.equal(ok(await platform('POST', `${D}/exceptions/demo-nwo-5/review`, { decision: 'APPROVE', note: ' abcd ' }), 400).field, 'note');
    assert.equal(ok(await platform('POST', `${D}/exceptions/demo-nwo-5/review`, { decision: 'MAYBE', note: 'Looks right' }), 400).field, 'decision');
    assert.equal(digest(), before);
    const approved = ok(await platform('POST', `${D}/exceptions/demo-nwo-5/review`, { decision: 'APPROVE', note: 'abcde' }));
    assert.deepEqual([approved.status, approved.exception.status, approved.exception.reviewNote], ['CLOSED_EXCEPTION', 'APPROVED', 'abcde']);
    assert.equal((await panel()).find((o) => o.id === 'demo-nwo-5').status, 'CLOSED_EXCEPTION');
    assert.equal((await platform('POST', `${D}/exceptions/demo-nwo-5/review`, { decision: 'REJECT', note: 'Changed my mind' })).status, 409);
    assert.equal((await platform('POST', `${D}/exceptions/demo-nwo-1/review`, { decision: 'APPROVE', note: 'Nothing asked' })).status, 409);
    assert.equal((await platform('POST', `${D}/exceptions/no-such/review`, { decision: 'APPROVE', note: 'Nothing asked' })).status, 404);
    const row = ok(await support('GET', `${D}/exceptions`)).exceptions.find((e) => e.id === 'demo-nwo-5');
    assert.deepEqual([row.status, row.obligationStatus], ['APPROVED', 'CLOSED_EXCEPTION']);
  });

  await t.test('a rejected exception returns the obligation to where it stood, and another may be asked', async () => {
    ok(await nurse('POST', `${D}/obligations/demo-nwo-3/exceptions`, { reasonType: 'SYSTEM_OUTAGE', explanation: 'The dispensing system was down all day.' }), 201);
    assert.equal((await panel()).find((o) => o.id === 'demo-nwo-3').status, 'EXCEPTION_REVIEW');
    const rejected = ok(await support('POST', `${D}/exceptions/demo-nwo-3/review`, { decision: 'REJECT', note: 'The record can be entered now.' }));
    assert.deepEqual([rejected.status, rejected.exception.status], ['OVERDUE', 'REJECTED']);
    ok(await nurse('POST', `${D}/obligations/demo-nwo-3/exceptions`, { reasonType: 'OTHER', explanation: 'The pharmacist is away until Monday.' }), 201);
  });

  await t.test('a case: under review, then closed once with its note', async () => {
    const path = `${D}/cases/demo-visit-network-1/review`;
    assert.equal(ok(await support('GET', `${D}/cases`)).cases[0].status, 'UNDER_REVIEW');
    assert.equal(ok(await platform('POST', path, { status: 'CLOSED', note: 'All done here' }), 400).field, 'status');
    assert.equal(ok(await platform('POST', path, { status: 'UNDER_REVIEW', note: 'Still chasing the pharmacy' })).status, 'UNDER_REVIEW');
    const closed = ok(await platform('POST', path, { status: 'CLOSED_REVIEWED', note: 'Documentation complete.' }));
    assert.deepEqual([closed.status, closed.reviewNote], ['CLOSED_REVIEWED', 'Documentation complete.']);
    assert.equal((await platform('POST', path, { status: 'UNDER_REVIEW', note: 'Reopen please' })).status, 409);
    assert.equal((await platform('POST', `${D}/cases/demo-visit-7/review`, { status: 'UNDER_REVIEW', note: 'Not a network visit' })).status, 404);
    assert.equal(ok(await support('GET', `${D}/cases`)).cases[0].status, 'CLOSED_REVIEWED');
  });

  await t.test('a pattern marked reviewed once; the seeded pharmacy pattern already is', async () => {
    const before = ok(await support('GET', `${D}/cases`)).patternReviews;
    assert.deepEqual(Object.fromEntries(before.map((p) => [p.id, p.status])), { 'pattern-pharmacy': 'REVIEWED', 'pattern-inpatient': 'OPEN' });
    const reviewed = ok(await platform('POST', `${D}/pattern-reviews/pattern-inpatient/review`, { note: 'Reviewed by management' }));
    assert.deepEqual([reviewed.status, reviewed.reviewNote], ['REVIEWED', 'Reviewed by management']);
    assert.equal((await platform('POST', `${D}/pattern-reviews/pattern-inpatient/review`, { note: 'Reviewed by management' })).status, 409);
    assert.equal((await platform('POST', `${D}/pattern-reviews/pattern-nothing/review`, { note: 'Reviewed by management' })).status, 404);
  });

  await t.test('a policy\'s governance approval: the reference trimmed, recorded once', async () => {
    assert.equal(ok(await platform('POST', `${D}/config/IMAGING/approve`, { reference: '   ' }), 400).field, 'reference');
    const approved = ok(await platform('POST', `${D}/config/IMAGING/approve`, { reference: '  CGC-2025-031 ' }));
    assert.deepEqual([approved.governanceApproved, approved.governanceReference], [true, 'CGC-2025-031']);
    assert.equal((await platform('POST', `${D}/config/IMAGING/approve`, { reference: 'CGC-2' })).status, 409);
    assert.equal((await platform('POST', `${D}/config/LABORATORY/approve`, { reference: 'CGC-2' })).status, 409);
    assert.equal((await platform('POST', `${D}/config/DENTAL/approve`, { reference: 'CGC-2' })).status, 404);
    const policies = ok(await admin('GET', `${D}/config`)).policies;
    assert.deepEqual(policies.filter((p) => p.governanceApproved).map((p) => p.serviceType).sort(), ['IMAGING', 'LABORATORY']);
  });
});
