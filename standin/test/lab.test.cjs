'use strict';
// The laboratory queue's requests: the joined order list, the status step and
// the results post, with the role check on both writes.

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { tempDir, launchAgent, newWrapKey, api } = require('../testkit/harness.cjs');
const { ADMIN, addAccount, setUpAdmin, signIn, siteIds } = require('../testkit/accounts.cjs');

const PW = 'staff password 1';

test('laboratory orders', async (t) => {
  const root = tempDir(t);
  const dataDir = path.join(root, 'data');
  const agent = launchAgent(t, root);
  const ready = await agent.start(newWrapKey());
  await setUpAdmin(ready);
  const [main, clinic] = siteIds(dataDir);
  const bearers = { ORG_ADMIN: (await signIn(ready, ADMIN.email, ADMIN.password)).accessToken };
  for (const role of ['LAB_TECHNICIAN', 'CASHIER']) {
    const email = `${role.toLowerCase()}@lab.example`;
    await addAccount(dataDir, { email, password: PW, role, });
    bearers[role] = (await signIn(ready, email, PW)).accessToken;
  }
  const as = (role) => (method, urlPath, opts) => api(ready, method, urlPath, { bearer: bearers[role], ...opts });
  const admin = as('ORG_ADMIN');
  const tech = as('LAB_TECHNICIAN');

  const patient = (await admin('POST', '/api/patients', { body: { firstName: 'Grace', lastName: 'N', patientCode: 'P1', sex: 'F' } })).body;
  const visit = (await admin('POST', '/api/visits', { body: { patientId: patient.id, siteId: main, visitType: 'LAB_ONLY', visitCode: 'W-1' } })).body;
  const other = (await admin('POST', '/api/visits', { body: { patientId: patient.id, siteId: clinic, visitType: 'OPD' } })).body;
  const placed = (await admin('POST', `/api/visits/${visit.id}/lab-orders`, { body: { testsJson: [{ name: 'Hb' }], urgency: 'ROUTINE' } })).body;
  await admin('POST', `/api/visits/${other.id}/lab-orders`, { body: { testsJson: [{ name: 'Hb' }] } });

  await t.test('the site list joins patient and visit, and a new order is ORDERED', async () => {
    const { status, body } = await tech('GET', `/api/lab-orders?site_id=${main}`);
    assert.equal(status, 200);
    assert.equal(body.data.length, 1);
    const [order] = body.data;
    assert.equal(order.id, placed.id);
    assert.equal(order.status, 'ORDERED');
    assert.equal(order.patient.patientCode, 'P1');
    assert.equal(order.visit.visitType, 'LAB_ONLY');
    assert.equal(order.invoicePaid, false);
    assert.deepEqual(order.results, []);
  });

  await t.test('writes need the lab queue edit grant', async () => {
    const cashier = as('CASHIER');
    const refused = await cashier('PATCH', `/api/lab-orders/${placed.id}/status`, { body: { status: 'SAMPLE_COLLECTED' } });
    assert.deepEqual([refused.status, refused.body.code], [403, 'FORBIDDEN']);
    const post = await cashier('POST', `/api/lab-orders/${placed.id}/results`, { body: { resultJson: [] } });
    assert.equal(post.status, 403);
    const bad = await tech('PATCH', `/api/lab-orders/${placed.id}/status`, { body: { status: 'DONE' } });
    assert.equal(bad.status, 400);
    const ok = await tech('PATCH', `/api/lab-orders/${placed.id}/status`, { body: { status: 'SAMPLE_COLLECTED' } });
    assert.equal(ok.body.status, 'SAMPLE_COLLECTED');
    assert.equal((await tech('PATCH', '/api/lab-orders/nope/status', { body: { status: 'ORDERED' } })).status, 404);
  });

  await t.test('a partial save keeps the status; completion finishes the same record', async () => {
    const entry = (result) => ({ testName: 'Hb', result, unit: 'g/dL', referenceRange: '12-16', flag: 'NORMAL' });
    await tech('POST', `/api/lab-orders/${placed.id}/results`, { body: { resultJson: [entry('13')], additionalNotes: null, partial: true } });
    let [order] = (await tech('GET', `/api/lab-orders?site_id=${main}`)).body.data;
    assert.equal(order.status, 'SAMPLE_COLLECTED');
    assert.equal(order.results.length, 1);
    assert.equal(order.results[0].resultJson[0].result, '13');

    await tech('POST', `/api/lab-orders/${placed.id}/results`, { body: { resultJson: [entry('14')], additionalNotes: 'ok' } });
    [order] = (await tech('GET', `/api/lab-orders?site_id=${main}`)).body.data;
    assert.equal(order.status, 'COMPLETED');
    assert.ok(order.completedAt);
    assert.equal(order.results.length, 1);
    assert.equal(order.results[0].resultJson[0].result, '14');
    assert.equal(order.results[0].additionalNotes, 'ok');
    assert.equal(order.results[0].enteredByName, 'Test lab_technician');
    assert.ok(order.results[0].createdAt);
  });
});
