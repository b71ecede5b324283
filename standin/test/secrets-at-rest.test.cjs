'use strict';
// What the backend keeps on disk is the user's alone and holds no secret in
// clear: the data folder 0700 and its files (databases with -wal and -shm)
// 0600 at every start, and this computer's copies of authenticator secrets
// sealed under a key from the wrap key, so that a copy of the records made
// elsewhere does not give them away.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { tempDir, launchAgent, newWrapKey, api } = require('../testkit/harness.cjs');
const { ADMIN, setUpAdmin, signIn, addAccount, runSql } = require('../testkit/accounts.cjs');
const { codeAt } = require('../backend/totp.cjs');
const { REFUSED } = require('../backend/domains/audit/supervisor.cjs');

const PW = 'supervisor password 1';

async function boot(t, root, wrapKey) {
  const agent = launchAgent(t, root);
  const ready = await agent.start(wrapKey);
  return { agent, ready };
}

async function stop(agent) {
  await agent.ok('shutdown');
  await agent.exited;
}

const mode = (file) => fs.statSync(file).mode & 0o777;

test('secrets at rest and the data folder modes', async (t) => {
  const root = tempDir(t);
  const dataDir = path.join(root, 'data');
  const wrapKey = newWrapKey();
  let { agent, ready } = await boot(t, root, wrapKey);
  await setUpAdmin(ready);
  const { accessToken } = await signIn(ready, ADMIN.email, ADMIN.password);
  await stop(agent);

  // An account copied here in clear, as before secrets were sealed, and a folder made wide.
  const supervisor = await addAccount(dataDir, { email: 'sup@mbale.example', password: PW, role: 'ACCOUNTANT', where: 'both', mfa: true });
  fs.chmodSync(dataDir, 0o755);
  for (const name of fs.readdirSync(dataDir)) fs.chmodSync(path.join(dataDir, name), 0o644);

  ({ agent, ready } = await boot(t, root, wrapKey));
  const verify = (body) => api(ready, 'POST', '/api/audit/verify-supervisor', { bearer: accessToken, body });

  await t.test('the folder is 0700 and every file in it 0600, the live -wal and -shm too', async () => {
    await verify({ supervisorEmail: 'nobody@mbale.example', password: PW }); // the backend has written
    assert.equal(mode(dataDir), 0o700);
    const names = fs.readdirSync(dataDir);
    for (const name of ['records.sqlite', 'records.sqlite-wal', 'records.sqlite-shm', 'online-directory.sqlite', 'session-key']) {
      assert.ok(names.includes(name), `${name} is there`);
    }
    for (const name of names) assert.equal(mode(path.join(dataDir, name)), 0o600, name);
  });

  await t.test("this computer's copy of the secret is sealed, nowhere in clear, and still works", async () => {
    const row = runSql(dataDir, 'records.sqlite', 'SELECT mfa_secret FROM users WHERE id = ?', supervisor.id);
    assert.match(row.mfa_secret, /^sealed:v1:/);
    for (const name of ['records.sqlite', 'records.sqlite-wal']) {
      const file = path.join(dataDir, name);
      if (fs.existsSync(file)) assert.ok(!fs.readFileSync(file).includes(supervisor.mfaSecret), `${name} holds the secret in clear`);
    }
    const ok = await verify({ supervisorEmail: 'sup@mbale.example', password: PW, code: codeAt(supervisor.mfaSecret, Date.now()) });
    assert.equal(ok.body.verified, true);
  });

  await t.test('an online sign-in stores its fresh copy sealed too', async () => {
    const asked = await api(ready, 'POST', '/api/auth/login', { body: { email: 'sup@mbale.example', password: PW } });
    assert.equal(asked.body.mfaRequired, true);
    const done = await api(ready, 'POST', '/api/auth/mfa',
      { body: { mfaTicket: asked.body.mfaTicket, code: codeAt(supervisor.mfaSecret, Date.now()) } });
    assert.equal(done.status, 200, JSON.stringify(done.body));
    const row = runSql(dataDir, 'records.sqlite', 'SELECT mfa_secret FROM users WHERE id = ?', supervisor.id);
    assert.match(row.mfa_secret, /^sealed:v1:/);
  });

  await stop(agent);

  await t.test('under another wrap key the sealed copy fails closed', async () => {
    ({ agent, ready } = await boot(t, root, newWrapKey()));
    const code = codeAt(supervisor.mfaSecret, Date.now() + 30_000);
    const noCode = await verify({ supervisorEmail: 'sup@mbale.example', password: PW });
    assert.equal(noCode.body.verified, false, 'a code is still asked for');
    assert.equal(noCode.body.codeRequired, true);
    const refused = await verify({ supervisorEmail: 'sup@mbale.example', password: PW, code });
    assert.deepEqual(refused.body, { verified: false, message: REFUSED });
    await stop(agent);
  });
});
