'use strict';
// The online pages inside the online session: a nurse is refused, nothing written; without the
// session every page answers REVIEW_LOCKED; "My Agreements" lists only what is assigned to the
// caller's organisation, role or self; a document is accepted by the tick box only once opened,
// only on its own route, and its copy carries the evidence the platform then finds accepted.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDemoWorld } = require('../testkit/world.cjs');

const PASSWORD = 'demo password 12';
const MY = '/api/desktop/online/any/compliance/my-assignments';

const ok = (res, status = 200) => {
  assert.equal(res.status, status, JSON.stringify(res.body));
  return res.body;
};

test('my agreements: locked outside the online session, the caller\'s own, accepted once read, found accepted by the platform', async (t) => {
  const who = ['org.admin', 'nurse', 'network.practitioner', 'platform.support.admin'];
  const { as } = await startDemoWorld(t, { password: PASSWORD, who, online: true });
  const [admin, nurse, practitioner, support] = who.map((w) => as(w));
  for (const [method, path] of [['GET', MY], ['POST', `${MY}/demo-asg-1/view`], ['GET', `${MY}/demo-asg-2/copy`], ['POST', `${MY}/demo-asg-1/accept`]]) {
    assert.equal((await nurse(method, path, { body: {} })).status, 403, `${method} ${path}`);
    const locked = await admin(method, path, method === 'GET' ? {} : { body: path.endsWith('accept') ? { confirmed: true } : {} });
    assert.equal(locked.body.code, 'REVIEW_LOCKED', `${method} ${path}`);
  }
  const unlocked = ok(await admin('POST', '/api/desktop/review/unlock', { body: { password: PASSWORD } }));
  assert.equal(unlocked.unlocked, true);
  const mine = ok(await admin('GET', MY)).data;
  assert.deepEqual(mine.map((a) => [a.id, a.status, a.canAct]), [['demo-asg-1', 'ASSIGNED', true], ['demo-asg-2', 'COMPLETED', true], ['demo-asg-3', 'ASSIGNED', true]]);
  assert.ok(mine.every((a) => !('sections' in a)));

  assert.equal((await admin('POST', `${MY}/demo-asg-1/accept`, { body: { confirmed: true } })).body.code, 'NOT_VIEWED');
  assert.equal((await admin('GET', `${MY}/demo-asg-1/copy`)).status, 409);
  const doc = ok(await admin('POST', `${MY}/demo-asg-1/view`, { body: {} }));
  assert.deepEqual([doc.acceptanceRoute, doc.sections.length], ['ACCEPTANCE', 2]);
  assert.equal((await admin('POST', `${MY}/demo-asg-1/accept`, { body: { confirmed: false } })).status, 400);
  assert.equal(ok(await admin('POST', `${MY}/demo-asg-1/accept`, { body: { confirmed: true } })).status, 'COMPLETED');
  assert.equal((await admin('POST', `${MY}/demo-asg-1/accept`, { body: { confirmed: true } })).status, 409);
  ok(await admin('POST', `${MY}/demo-asg-3/view`, { body: {} }));
  assert.equal((await admin('POST', `${MY}/demo-asg-3/accept`, { body: { confirmed: true } })).body.code, 'OTHER_ROUTE');
  const copy = ok(await admin('GET', `${MY}/demo-asg-1/copy`));
  assert.equal(copy.evidence.hashMatchesVersion, true);
  assert.match(copy.evidence.contentHash, /^[0-9a-f]{64}$/);
  assert.deepEqual([copy.code, copy.versionLabel, copy.signatory.role, copy.signatory.organisation], ['DPA', '3', 'ORG_ADMIN', 'Demo Health Group']);
  // The practitioner's own assignment is not the organisation's, and theirs is not the organisation's.
  assert.equal((await admin('POST', `${MY}/demo-asg-4/view`, { body: {} })).status, 404);
  ok(await practitioner('POST', '/api/desktop/review/unlock', { body: { password: PASSWORD } }));
  assert.deepEqual(ok(await practitioner('GET', MY)).data.map((a) => a.id), ['demo-asg-4']);

  const seen = ok(await support('GET', '/api/compliance/assignments')).data.find((a) => a.id === 'demo-asg-1');
  assert.deepEqual([seen.status, seen.acceptedBy], ['COMPLETED', 'Demo Org Admin']);
  assert.equal(ok(await support('GET', '/api/compliance/consents')).data.length, 2);
  assert.equal((await admin('GET', '/api/compliance/assignments')).status, 403);
});
