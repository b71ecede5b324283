'use strict';
// Signing in through the real agent and backend: the first set-up, online
// and offline sign-in, and lock-out. (Sessions: auth-session.test.cjs.)

const test = require('node:test');
const assert = require('node:assert/strict');
const { tempDir, api } = require('../testkit/harness.cjs');
const { ADMIN, bootAgent, stopAgent, addAccount, runSql, setUpAdmin, signIn, siteIds } = require('../testkit/accounts.cjs');

const PW = 'staff password 1';
const WRONG = { message: 'The e-mail or password is not correct.', code: 'INVALID_CREDENTIALS' };
const LOCKED = {
  message: 'This account is locked after too many failed attempts. Try again in 15 minutes or ask an administrator.',
  code: 'ACCOUNT_LOCKED',
};
const NEEDS_INTERNET = { message: 'The first sign-in on this computer needs the online service.', code: 'NEEDS_INTERNET' };

test('first set-up checks its fields, makes the administrator, then refuses to run again', async (t) => {
  const { call, ready, dataDir } = await bootAgent(t, tempDir(t));
  const before = (await call('GET', '/api/desktop/status')).body;
  assert.deepEqual([before.configured, before.online, before.organizationName], [false, true, 'Sample Health Group']);

  const refusals = [
    [{ organizationName: '  ' }, 'MISSING_FIELD', 'organizationName', 'The organisation name is missing.'],
    [{ fullName: undefined }, 'MISSING_FIELD', 'fullName', 'The full name is missing.'],
    [{ email: 42 }, 'BAD_FIELD', 'email', 'The e-mail address must be text.'],
    [{ password: '' }, 'MISSING_FIELD', 'password', 'The password is missing.'],
    [{ email: 'ruth@mbale' }, 'BAD_EMAIL', 'email', 'The e-mail address is not valid.'],
    [{ email: 'ruth kato@mbale.example' }, 'BAD_EMAIL', 'email', 'The e-mail address is not valid.'],
    [{ password: '123456789' }, 'WEAK_PASSWORD', 'password', 'The password needs at least 10 characters.'],
  ];
  for (const [change, code, field, message] of refusals) {
    const res = await call('POST', '/api/desktop/setup', { body: { ...ADMIN, ...change } });
    assert.equal(res.status, 400, JSON.stringify(change));
    assert.deepEqual(res.body, { message, code, field });
  }
  assert.equal((await call('GET', '/api/desktop/status')).body.configured, false);

  const created = await call('POST', '/api/desktop/setup', { body: ADMIN });
  assert.equal(created.status, 201);
  assert.deepEqual(Object.keys(created.body.user).sort(), ['email', 'fullName', 'id', 'role']);
  assert.equal(created.body.user.role, 'ORG_ADMIN');
  const after = (await call('GET', '/api/desktop/status')).body;
  assert.deepEqual([after.configured, after.organizationName], [true, ADMIN.organizationName]);

  // The administrator may sign in at once (e-mail in any case) and works at every site.
  const session = await signIn(ready, ADMIN.email.toUpperCase(), ADMIN.password);
  assert.equal(session.user.id, created.body.user.id);
  assert.deepEqual(session.sites.map((s) => s.id), siteIds(dataDir));

  const conflict = { message: 'This computer is already set up.', code: 'ALREADY_CONFIGURED' };
  for (const body of [{ ...ADMIN, email: 'other@mbale.example' }, {}]) {
    const again = await call('POST', '/api/desktop/setup', { body });
    assert.equal(again.status, 409);
    assert.deepEqual(again.body, conflict);
  }
});

test('online sign-in: wrong details, five failures in a row lock, a disabled account is refused', async (t) => {
  const { ready, login, dataDir } = await bootAgent(t, tempDir(t));
  await setUpAdmin(ready);
  const nurse = await addAccount(dataDir, { email: 'nurse@mbale.example', password: PW, role: 'NURSE' });
  const gone = await addAccount(dataDir, { email: 'gone@mbale.example', password: PW, isActive: false });

  for (const [email, password] of [['nobody@mbale.example', PW], [nurse.email, 'not the password'], [gone.email, 'nope nope nope']]) {
    const res = await login(email, password);
    assert.equal(res.status, 401, email);
    assert.deepEqual(res.body, WRONG);
  }
  for (const body of [{ email: nurse.email }, { password: PW }, {}]) {
    const res = await api(ready, 'POST', '/api/auth/login', { body });
    assert.equal(res.status, 400);
    assert.equal(res.body.code, 'MISSING_FIELD');
  }
  const disabled = await login(gone.email, PW);
  assert.equal(disabled.status, 403);
  assert.equal(disabled.body.code, 'ACCOUNT_DISABLED');
  const siteless = await addAccount(dataDir, { email: 'new@mbale.example', password: PW, role: 'NURSE', sites: [] });
  assert.deepEqual((await login(siteless.email, PW)).body,
    { message: 'This account may not work at any site yet. Ask an administrator.', code: 'NO_SITE' });

  // Only failures in a row count: a success starts the count again.
  const fail = async (times) => {
    for (let i = 0; i < times; i++) assert.equal((await login(nurse.email, 'wrong password')).status, 401);
  };
  await fail(3); // the fourth in a row, with the wrong password above
  const ok = await login(nurse.email, PW);
  assert.equal(ok.status, 200);
  assert.deepEqual([ok.body.via, ok.body.message], ['online', 'Signed in online.']);
  await fail(4);
  const fifth = await login(nurse.email, 'wrong password');
  assert.equal(fifth.status, 423);
  assert.deepEqual(fifth.body, LOCKED);
  assert.deepEqual((await login(nurse.email, PW)).body, LOCKED, 'the right password does not open a locked account');

  const { locked_until: until } = runSql(dataDir, 'online-directory.sqlite',
    'SELECT locked_until FROM directory_accounts WHERE id = ?', nurse.id);
  assert.ok(Math.abs(Date.parse(until) - Date.now() - 15 * 60_000) < 10_000);
  // Once the 15 minutes are over the account opens again.
  runSql(dataDir, 'online-directory.sqlite', 'UPDATE directory_accounts SET locked_until = ? WHERE id = ?',
    new Date(Date.now() - 1000).toISOString(), nurse.id);
  assert.equal((await login(nurse.email, PW)).status, 200);
});

test('offline sign-in works only for an account that signed in online on this computer', async (t) => {
  const root = tempDir(t);
  const first = await bootAgent(t, root);
  await setUpAdmin(first.ready);
  const nurse = await addAccount(first.dataDir, { email: 'nurse@mbale.example', password: PW, role: 'NURSE' });
  await stopAgent(first.agent);

  const offline = await bootAgent(t, root, { online: false });
  assert.equal((await offline.call('GET', '/api/desktop/status')).body.online, false);
  for (const email of [nurse.email, 'nobody@mbale.example']) {
    const res = await offline.login(email, PW);
    assert.equal(res.status, 503, email);
    assert.deepEqual(res.body, NEEDS_INTERNET);
  }
  // Setting up this computer counts as an online sign-in here.
  assert.equal((await offline.login(ADMIN.email, ADMIN.password)).body.via, 'offline');
  await stopAgent(offline.agent);

  const online = await bootAgent(t, root);
  assert.equal((await online.login(nurse.email, PW)).body.via, 'online');
  await stopAgent(online.agent);

  const later = await bootAgent(t, root, { online: false });
  const res = await later.login(nurse.email, PW);
  assert.equal(res.status, 200);
  assert.deepEqual([res.body.via, res.body.message],
    ['offline', 'Signed in offline with the password saved on this computer.']);
  assert.deepEqual((await later.login(nurse.email, 'wrong password')).body, WRONG);

  // A password change must reach the online account too, so it waits for the connection.
  const change = await later.call('POST', '/api/auth/change-password', {
    bearer: res.body.accessToken, body: { currentPassword: PW, newPassword: 'another password 2' },
  });
  assert.equal(change.status, 503);
  assert.deepEqual(change.body, { message: 'Changing the password needs the online service.', code: 'NEEDS_INTERNET' });
});
