'use strict';
// Compliance assignment rules, renewals and the search console's connection on the seeded demo:
// the platform's staff alone (an organisation administrator gets 403 and nothing is written); a
// rule activated or deactivated once, deleted only while off; renewals remind the open
// assignments of an active rule's document once a day; the connection removed once.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDemoWorld } = require('../testkit/world.cjs');
const { openRecords, recordsDigest } = require('../testkit/route-walk.cjs');

const PASSWORD = 'rules demo password';
const R = '/api/compliance/assignment-rules';

const ok = (res, status = 200) => {
  assert.equal(res.status, status, JSON.stringify(res.body));
  return res.body;
};

test('assignment rules, renewals and the search console connection', async (t) => {
  const w = await startDemoWorld(t, { password: PASSWORD, who: ['platform.support.admin', 'org.admin'] });
  const [support, admin] = ['platform.support.admin', 'org.admin'].map((who) => w.sending(who));
  const db = openRecords(w.dataDir);
  t.after(() => db.close());
  const digest = () => recordsDigest(db);
  const rules = async () => Object.fromEntries(ok(await support('GET', R)).data.map((r) => [r.id, r.activation]));

  await t.test('an organisation administrator reaches none of it and writes nothing', async () => {
    const before = digest();
    for (const [method, path] of [['GET', R], ['POST', `${R}/demo-rule-2/activate`], ['POST', `${R}/demo-rule-1/deactivate`], ['DELETE', `${R}/demo-rule-3`],
      ['POST', '/api/compliance/assignment-renewals/process'], ['DELETE', '/api/platform/seo/gsc/connection']]) {
      assert.equal((await admin(method, path, method === 'DELETE' ? undefined : {})).status, 403, `${method} ${path}`);
    }
    assert.equal(digest(), before);
  });

  await t.test('a rule switched on and off once each; deleted only while off', async () => {
    assert.deepEqual(await rules(), { 'demo-rule-1': 'ACTIVE', 'demo-rule-2': 'INACTIVE', 'demo-rule-3': 'INACTIVE' });
    const on = ok(await support('POST', `${R}/demo-rule-2/activate`, {}));
    assert.deepEqual([on.activation, on.active, Boolean(on.appliesFrom)], ['ACTIVE', true, true]);
    assert.equal((await support('POST', `${R}/demo-rule-2/activate`, {})).status, 409);
    assert.equal((await support('DELETE', `${R}/demo-rule-2`)).status, 409);
    assert.equal(ok(await support('POST', `${R}/demo-rule-2/deactivate`, {})).activation, 'INACTIVE');
    assert.equal((await support('POST', `${R}/demo-rule-2/deactivate`, {})).status, 409);
    assert.deepEqual(ok(await support('DELETE', `${R}/demo-rule-3`)), { deleted: true });
    assert.equal((await support('DELETE', `${R}/demo-rule-3`)).status, 404);
    assert.deepEqual(await rules(), { 'demo-rule-1': 'ACTIVE', 'demo-rule-2': 'INACTIVE' });
  });

  await t.test('renewals remind the open assignments of an active rule\'s document, once a day', async () => {
    // The active rule is the data processing agreement's, assigned once to the organisation and still open.
    const first = ok(await support('POST', '/api/compliance/assignment-renewals/process', {}));
    assert.deepEqual([first.reminded, first.rules], [1, 1]);
    assert.equal(ok(await support('POST', '/api/compliance/assignment-renewals/process', {})).reminded, 0);
  });

  await t.test('the search console disconnected once; the intelligence then shows no connection', async () => {
    assert.equal(ok(await support('GET', '/api/platform/seo/intelligence')).connected, true);
    assert.equal(ok(await support('DELETE', '/api/platform/seo/gsc/connection')).connected, false);
    const after = ok(await support('GET', '/api/platform/seo/intelligence'));
    assert.deepEqual([after.connected, after.connection], [false, null]);
    assert.equal((await support('DELETE', '/api/platform/seo/gsc/connection')).status, 409);
  });
});
