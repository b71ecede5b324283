'use strict';
// Bodies are bounded before they are held: over 1 MiB is refused with 413
// (declared or not), nested deeper than 64 with 400, and neither stores anything.

const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const { tempDir, launchAgent, newWrapKey, api } = require('../testkit/harness.cjs');
const { ADMIN, setUpAdmin, signIn } = require('../testkit/accounts.cjs');
const { nestingDepth } = require('../backend/http.cjs');

const MiB = 1024 * 1024;

// Sends `total` bytes of a JSON object in chunks without a declared length.
function sendChunked(ready, bearer, urlPath, total) {
  return new Promise((resolve, reject) => {
    const req = http.request({
      host: '127.0.0.1', port: ready.port, method: 'POST', path: urlPath, agent: false,
      headers: { 'x-desktop-token': ready.desktopToken, authorization: `Bearer ${bearer}`, 'content-type': 'application/json' },
    }, (res) => {
      let text = '';
      res.on('data', (d) => { text += d; });
      res.on('end', () => resolve({ status: res.statusCode, body: JSON.parse(text) }));
    });
    req.on('error', reject);
    const head = '{"name":"';
    const chunk = 'x'.repeat(64 * 1024);
    req.write(head);
    let sent = head.length;
    while (sent + chunk.length < total) {
      req.write(chunk);
      sent += chunk.length;
    }
    req.end('"}');
  });
}

const nested = (depth) => '{"v":'.repeat(depth - 1) + '{}' + '}'.repeat(depth - 1);

test('the nesting scan counts containers outside strings only', () => {
  const cases = [
    ['{}', 1],
    ['[[],[[]]]', 3],
    [nested(64), 64],
    ['{"a":"[[[[{{{{"}', 1],
    ['{"a":"\\"[[[","b":[1]}', 2],
    ['"just text"', 0],
  ];
  for (const [text, depth] of cases) assert.equal(nestingDepth(text), depth, text);
  assert.ok(nestingDepth(nested(5000)) > 64, 'a deep document is caught without walking it all');
});

test('request bodies are bounded in size and depth', async (t) => {
  const root = tempDir(t);
  const agent = launchAgent(t, root);
  const ready = await agent.start(newWrapKey());
  await setUpAdmin(ready);
  const { accessToken } = await signIn(ready, ADMIN.email, ADMIN.password);
  const call = (method, urlPath, opts) => api(ready, method, urlPath, { bearer: accessToken, ...opts });
  const count = async () => (await call('GET', '/api/lab-panels')).body.length;
  const before = await count();

  await t.test('over 1 MiB is 413, declared or counted while it arrives', async () => {
    const big = JSON.stringify({ name: 'x'.repeat(MiB) });
    const declared = await call('POST', '/api/lab-panels', { rawBody: big });
    assert.equal(declared.status, 413);
    assert.equal(declared.body.code, 'BODY_TOO_LARGE');
    const counted = await sendChunked(ready, accessToken, '/api/lab-panels', 5 * MiB);
    assert.equal(counted.status, 413);
    // The sign-in takes no more than any other request, signed in or not.
    const login = await api(ready, 'POST', '/api/auth/login', { body: { email: ADMIN.email, password: 'p'.repeat(3 * MiB) } });
    assert.equal(login.status, 413);
    assert.equal(await count(), before, 'nothing stored');
    // The connection's next request is answered as usual.
    assert.equal((await call('GET', '/api/lab-panels')).status, 200);
  });

  await t.test('just under 1 MiB is taken', async () => {
    const res = await call('POST', '/api/lab-panels', { body: { testName: 'y', parameters: ['y'.repeat(MiB - 100)] } });
    assert.equal(res.status, 201);
    assert.equal(await count(), before + 1);
  });

  await t.test('nested deeper than 64 is 400; 64 and bracket-filled text are taken', async () => {
    for (const depth of [65, 1500]) {
      const res = await call('POST', '/api/lab-panels', { rawBody: `{"testName":"deep","parameters":[${nested(depth - 2)}]}` });
      assert.equal(res.status, 400, `depth ${depth}`);
      assert.equal(res.body.code, 'TOO_DEEP');
    }
    const array = await call('PATCH', `/api/lab-panels/${(await call('GET', '/api/lab-panels')).body[0].id}`,
      { rawBody: `{"parameters":${'['.repeat(100)}${']'.repeat(100)}}` });
    assert.equal(array.status, 400);
    assert.equal(await count(), before + 1, 'nothing stored');
    const ok = await call('POST', '/api/lab-panels', { rawBody: `{"testName":"[[[{{{","parameters":[${nested(62)}]}` });
    assert.equal(ok.status, 201, JSON.stringify(ok.body));
    // The stored record stays readable by the searches that walk every record.
    const found = await call('GET', '/api/lab-panels');
    assert.equal(found.status, 200);
    assert.equal(found.body.length, before + 2);
  });
});
