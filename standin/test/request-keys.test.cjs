'use strict';
// A write sent twice under one request key happens once: the repeat gets the
// first reply and writes nothing; the key with another body is refused; a
// repeat while the first still runs is refused; a day later the key is free.

const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const path = require('node:path');
const { tempDir, launchAgent, newWrapKey, api } = require('../testkit/harness.cjs');
const { ADMIN, setUpAdmin, signIn, addAccount, runSql } = require('../testkit/accounts.cjs');

test('request keys', async (t) => {
  const root = tempDir(t);
  const agent = launchAgent(t, root);
  const ready = await agent.start(newWrapKey());
  const dataDir = path.join(root, 'data');
  await setUpAdmin(ready);
  const { accessToken } = await signIn(ready, ADMIN.email, ADMIN.password);
  const other = { email: 'grace@mbale.example', password: 'another password 1' };
  await addAccount(dataDir, { ...other, role: 'ORG_ADMIN', where: 'both' });
  const otherToken = (await signIn(ready, other.email, other.password)).accessToken;
  const call = (method, urlPath, key, opts = {}) => api(ready, method, urlPath, {
    bearer: accessToken, ...opts, headers: key === undefined ? {} : { 'idempotency-key': key },
  });
  const departments = async () => (await call('GET', '/api/procedures-catalog')).body;

  await t.test('the same key and body again: the first reply, nothing written', async () => {
    const before = (await departments()).length;
    const first = await call('POST', '/api/procedures-catalog', 'k-same', { body: { name: 'Maternity' } });
    assert.equal(first.status, 201);
    assert.equal(first.headers['idempotent-replayed'], undefined);
    const again = await call('POST', '/api/procedures-catalog', 'k-same', { body: { name: 'Maternity' } });
    assert.equal(again.status, 201);
    assert.deepEqual(again.body, first.body);
    assert.equal(again.headers['idempotent-replayed'], 'true');
    assert.equal((await departments()).length, before + 1);

    // A change and a delete are kept alike: the repeat does not apply them twice.
    const id = first.body.id;
    const patch = await call('PATCH', `/api/procedures-catalog/${id}`, 'k-patch', { body: { name: 'Maternity ward' } });
    await call('PATCH', `/api/procedures-catalog/${id}`, undefined, { body: { name: 'Renamed since' } });
    const patchAgain = await call('PATCH', `/api/procedures-catalog/${id}`, 'k-patch', { body: { name: 'Maternity ward' } });
    assert.deepEqual(patchAgain.body, patch.body);
    assert.equal((await departments()).find((d) => d.id === id).name, 'Renamed since', 'the repeat changed nothing');
    const del = await call('DELETE', `/api/procedures-catalog/${id}`, 'k-del');
    const delAgain = await call('DELETE', `/api/procedures-catalog/${id}`, 'k-del');
    assert.equal(delAgain.status, del.status);
    assert.deepEqual(delAgain.body, del.body);
  });

  await t.test('the same key for another request is 422 and writes nothing', async () => {
    await call('POST', '/api/procedures-catalog', 'k-other', { body: { name: 'Dental' } });
    const before = (await departments()).length;
    const reused = await call('POST', '/api/procedures-catalog', 'k-other', { body: { name: 'Eye clinic' } });
    assert.equal(reused.status, 422);
    assert.equal(reused.body.message, 'This request key was already used for a different request.');
    assert.equal((await departments()).length, before);
  });

  await t.test('a key belongs to its user, method and path', async () => {
    const before = (await departments()).length;
    const mine = await call('POST', '/api/procedures-catalog', 'k-shared', { body: { name: 'Physio' } });
    const theirs = await call('POST', '/api/procedures-catalog', 'k-shared', { body: { name: 'Physio' }, bearer: otherToken });
    assert.equal(theirs.status, 201);
    assert.notEqual(theirs.body.id, mine.body.id);
    const elsewhere = await call('POST', '/api/wards', 'k-shared', { body: { name: 'Physio' } });
    assert.equal(elsewhere.status, 201);
    assert.equal((await departments()).length, before + 2);
  });

  await t.test('a refusal is not kept: the corrected request under the same key is heard', async () => {
    const big = await call('POST', '/api/procedures-catalog', 'k-fix', { rawBody: '{"name":' });
    assert.equal(big.status, 400);
    const fixed = await call('POST', '/api/procedures-catalog', 'k-fix', { body: { name: 'Radiology' } });
    assert.equal(fixed.status, 201);
  });

  await t.test('a repeat while the first still runs is 409; the first then completes once', async () => {
    const before = (await departments()).length;
    const body = JSON.stringify({ name: 'Slow to arrive' });
    let release;
    const firstDone = new Promise((resolve, reject) => {
      const req = http.request({
        host: '127.0.0.1', port: ready.port, method: 'POST', path: '/api/procedures-catalog', agent: false,
        headers: {
          'x-desktop-token': ready.desktopToken, authorization: `Bearer ${accessToken}`,
          'content-type': 'application/json', 'content-length': Buffer.byteLength(body), 'idempotency-key': 'k-slow',
        },
      }, (res) => {
        let text = '';
        res.on('data', (d) => { text += d; });
        res.on('end', () => resolve({ status: res.statusCode, body: JSON.parse(text) }));
      });
      req.on('error', reject);
      req.flushHeaders();
      req.write(body.slice(0, 5));
      release = () => req.end(body.slice(5));
    });
    await new Promise((r) => setTimeout(r, 200));
    const during = await call('POST', '/api/procedures-catalog', 'k-slow', { rawBody: body });
    assert.equal(during.status, 409);
    assert.equal(during.body.message, 'This request is still being processed.');
    release();
    const first = await firstDone;
    assert.equal(first.status, 201);
    const after = await call('POST', '/api/procedures-catalog', 'k-slow', { rawBody: body });
    assert.deepEqual(after.body, first.body);
    assert.equal((await departments()).length, before + 1);
  });

  await t.test('after 24 hours the key is free again', async () => {
    const first = await call('POST', '/api/procedures-catalog', 'k-old', { body: { name: 'Old key' } });
    runSql(dataDir, 'records.sqlite', 'UPDATE request_keys SET created_ms = created_ms - ? WHERE request_key = ?',
      24 * 3600 * 1000 + 1000, 'k-old');
    const later = await call('POST', '/api/procedures-catalog', 'k-old', { body: { name: 'Old key' } });
    assert.equal(later.status, 201);
    assert.notEqual(later.body.id, first.body.id);
    assert.equal(runSql(dataDir, 'records.sqlite', 'SELECT COUNT(*) AS n FROM request_keys WHERE request_key = ?', 'k-old').n, 1,
      'the expired entry is gone, the new one kept');
  });

  await t.test('a malformed key is refused before anything is written', async () => {
    const before = (await departments()).length;
    for (const key of ['', 'x'.repeat(256), 'with space']) {
      const res = await call('POST', '/api/procedures-catalog', key, { body: { name: 'Bad key' } });
      assert.equal(res.status, 400, JSON.stringify(key));
    }
    assert.equal((await departments()).length, before);
  });
});

// The kept reply and the handler's writes are one transaction: a handler
// that fails after writing leaves neither behind, one that succeeds both.
test('a keyed write and its kept reply commit or roll back together', async (t) => {
  const { Readable } = require('node:stream');
  const { newId, now } = require('../backend/store.cjs');
  const { scratchStore } = require('../testkit/world.cjs');
  const { runOnce } = require('../backend/idempotency.cjs');
  const store = scratchStore(t);
  const app = { store };
  const request = (key) => Object.assign(Readable.from([Buffer.from('{"name":"x"}')]), {
    method: 'POST', headers: { 'idempotency-key': key, 'content-length': '12' }, complete: true,
  });
  const ctx = (key) => ({
    req: request(key), res: { setHeader() {} }, app, url: new URL('http://h/api/things'),
    session: { user: { id: 'u1' } }, params: {},
  });
  const write = () => {
    const at = now();
    store.transaction(() => store.insert('things', '', { id: newId(), createdAt: at, updatedAt: at }));
  };
  const kept = () => store.db.prepare('SELECT COUNT(*) AS n FROM request_keys').get().n;

  await assert.rejects(runOnce({ handler: () => { write(); throw new Error('disk gone'); } }, ctx('a')), /disk gone/);
  assert.equal(store.count('things'), 0);
  assert.equal(kept(), 0);

  const out = await runOnce({ handler: async () => { write(); return { status: 201, body: { ok: true } }; } }, ctx('b'));
  assert.equal(out.status, 201);
  assert.equal(store.count('things'), 1);
  assert.equal(kept(), 1);
  assert.equal(store.db.inTransaction, false);
});
