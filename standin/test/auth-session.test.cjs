'use strict';
// Sessions through the real agent and backend: the multi-factor code,
// temporary passwords, and the checks on every access token.

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { tempDir } = require('../testkit/harness.cjs');
const {
  ADMIN, bootAgent, addAccount, runSql, setUpAdmin, signIn, decodeVerified, forge,
} = require('../testkit/accounts.cjs');
const { codeAt, STEP_SECONDS } = require('../backend/totp.cjs');

const PW = 'staff password 1';
const WRONG = { message: 'The e-mail or password is not correct.', code: 'INVALID_CREDENTIALS' };
const ENDED = { message: 'Your session has ended. Sign in again.', code: 'UNAUTHENTICATED' };

test('multi-factor sign-in: right, wrong, replayed and expired codes', async (t) => {
  const { ready, call, login, dataDir } = await bootAgent(t, tempDir(t));
  await setUpAdmin(ready);
  const doctor = await addAccount(dataDir, { email: 'doctor@mbale.example', password: PW, mfa: true });
  const mfa = (mfaTicket, code) => call('POST', '/api/auth/mfa', { body: { mfaTicket, code } });
  const codeIn = (steps) => codeAt(doctor.mfaSecret, Date.now() + steps * STEP_SECONDS * 1000);
  const near = new Set([-1, 0, 1, 2].map(codeIn));
  const wrongCode = ['000000', '111111', '222222', '333333', '444444'].find((c) => !near.has(c));
  const invalid = { message: 'The code is not correct.', code: 'INVALID_CODE' };
  const expired = { message: 'This sign-in has expired. Sign in again.', code: 'CODE_EXPIRED' };

  const first = await login(doctor.email, PW);
  assert.equal(first.status, 200);
  assert.deepEqual(Object.keys(first.body).sort(), ['message', 'mfaRequired', 'mfaTicket']);
  assert.equal(first.body.mfaRequired, true);
  assert.equal(first.body.message, 'Enter the 6-digit code from your authenticator app.');
  const { expires_at: expiresAt } = runSql(dataDir, 'records.sqlite', 'SELECT expires_at FROM sign_in_tickets');
  assert.ok(Math.abs(expiresAt - Date.now() - 5 * 60_000) < 10_000, 'a ticket lasts five minutes');

  for (const code of [wrongCode, 'abcdef', '12345']) {
    const res = await mfa(first.body.mfaTicket, code);
    assert.equal(res.status, 401, code);
    assert.deepEqual(res.body, invalid);
  }
  const code = codeIn(0);
  const done = await mfa(first.body.mfaTicket, code);
  assert.equal(done.status, 200);
  assert.equal(done.body.via, 'online');
  assert.equal(typeof done.body.accessToken, 'string');
  for (const ticket of [first.body.mfaTicket, 'no-such-ticket']) {
    const res = await mfa(ticket, codeIn(1));
    assert.equal(res.status, 410);
    assert.deepEqual(res.body, expired);
  }

  // A code that was used once is refused; the next step's code is allowed for clock drift.
  const second = (await login(doctor.email, PW)).body.mfaTicket;
  assert.deepEqual((await mfa(second, code)).body, invalid);
  assert.equal((await mfa(second, codeIn(1))).status, 200);

  // A ticket past its five minutes is gone.
  const third = (await login(doctor.email, PW)).body.mfaTicket;
  runSql(dataDir, 'records.sqlite', 'UPDATE sign_in_tickets SET expires_at = ?', Date.now() - 1);
  assert.deepEqual((await mfa(third, codeIn(2))).body, expired);

  // Five wrong codes spend the ticket.
  const fourth = (await login(doctor.email, PW)).body.mfaTicket;
  for (let i = 0; i < 5; i++) assert.equal((await mfa(fourth, wrongCode)).status, 401);
  assert.equal((await mfa(fourth, wrongCode)).status, 410);
});

test('a temporary password must be changed first; the change reaches both copies', async (t) => {
  const { ready, call, login, dataDir } = await bootAgent(t, tempDir(t));
  await setUpAdmin(ready);
  const clerk = await addAccount(dataDir, { email: 'clerk@mbale.example', password: PW, role: 'RECEPTION', mustChangePassword: true });
  const session = await signIn(ready, clerk.email, PW);
  assert.equal(session.mustChangePassword, true);
  const bearer = session.accessToken;

  const blocked = await call('GET', '/api/patients', { bearer });
  assert.equal(blocked.status, 403);
  assert.deepEqual(blocked.body, { message: 'Choose a new password before you continue.', code: 'PASSWORD_CHANGE_REQUIRED' });
  assert.equal((await call('GET', '/api/auth/me', { bearer })).status, 200);

  const NEW = 'a brand new password';
  const refusals = [
    [{ currentPassword: 'not the password', newPassword: NEW }, 'WRONG_PASSWORD', 'The current password is not correct.'],
    [{ currentPassword: PW, newPassword: 'too short' }, 'WEAK_PASSWORD', 'The password needs at least 10 characters.'],
    [{ currentPassword: PW, newPassword: PW }, 'SAME_PASSWORD', 'The new password must differ from the current one.'],
    [{ currentPassword: PW }, 'MISSING_FIELD', 'The new password is missing.'],
  ];
  for (const [body, code, message] of refusals) {
    const res = await call('POST', '/api/auth/change-password', { bearer, body });
    assert.equal(res.status, 400, code);
    assert.equal(res.body.code, code);
    assert.equal(res.body.message, message);
  }
  const changed = await call('POST', '/api/auth/change-password', { bearer, body: { currentPassword: PW, newPassword: NEW } });
  assert.deepEqual(changed.body, { ok: true });
  assert.equal((await call('GET', '/api/patients', { bearer })).status, 200, 'the same session carries on');

  assert.deepEqual((await login(clerk.email, PW)).body, WRONG);
  assert.equal((await signIn(ready, clerk.email, NEW)).mustChangePassword, false);
  for (const [file, table] of [['records.sqlite', 'users'], ['online-directory.sqlite', 'directory_accounts']]) {
    const row = runSql(dataDir, file, `SELECT must_change_password AS m FROM ${table} WHERE id = ?`, clerk.id);
    assert.equal(row.m, 0, file);
  }
});

test('access tokens: signed claims, and every way a token stops working', async (t) => {
  const { ready, call, dataDir } = await bootAgent(t, tempDir(t));
  const admin = await setUpAdmin(ready);
  const session = await signIn(ready, ADMIN.email, ADMIN.password);
  assert.deepEqual(Object.keys(session).sort(),
    ['accessToken', 'expiresAt', 'message', 'mustChangePassword', 'sites', 'user', 'via']);
  assert.deepEqual(Object.keys(session.user).sort(), ['email', 'fullName', 'id', 'role', 'siteId']);
  assert.deepEqual(Object.keys(session.sites[0]).sort(), ['code', 'id', 'name']);

  const { header, claims, key } = decodeVerified(dataDir, session.accessToken);
  assert.equal(fs.statSync(path.join(dataDir, 'session-key')).mode & 0o777, 0o600);
  assert.deepEqual(header, { alg: 'HS256', typ: 'JWT' });
  assert.deepEqual(Object.keys(claims).sort(), ['exp', 'iat', 'jti', 'name', 'role', 'siteId', 'sub', 'userId']);
  assert.deepEqual([claims.sub, claims.userId, claims.role, claims.name, claims.siteId],
    [admin.id, admin.id, 'ORG_ADMIN', ADMIN.fullName, session.user.siteId]);
  assert.equal(claims.exp - claims.iat, 12 * 3600);
  assert.equal(Date.parse(session.expiresAt), claims.exp * 1000);

  const me = await call('GET', '/api/auth/me', { bearer: session.accessToken });
  const [org] = (await call('GET', '/api/organizations', { bearer: session.accessToken })).body;
  assert.deepEqual({ ...me.body, lastOnlineSignInAt: typeof me.body.lastOnlineSignInAt }, {
    id: admin.id, fullName: ADMIN.fullName, email: ADMIN.email, role: 'ORG_ADMIN',
    siteId: session.user.siteId, siteName: session.sites[0].name,
    organizationId: org.id, organizationName: ADMIN.organizationName, lastOnlineSignInAt: 'string',
  });

  const now = Math.floor(Date.now() / 1000);
  const [h, p] = session.accessToken.split('.');
  const enc = (o) => Buffer.from(JSON.stringify(o)).toString('base64url');
  const bad = [
    ['no header', undefined],
    ['another scheme', `Basic ${session.accessToken}`],
    ['empty bearer', 'Bearer '],
    // The signature's first character carries six bits of it, so changing it always changes the
    // signature (its last character carries fewer, and the old tail could be rewritten as itself).
    ['signature changed', `Bearer ${h}.${p}.${session.accessToken.split('.')[2][0] === 'A' ? 'B' : 'A'}${session.accessToken.split('.')[2].slice(1)}`],
    ['claims changed', `Bearer ${h}.${enc({ ...claims, role: 'PLATFORM_SUPER_ADMIN' })}.${session.accessToken.split('.')[2]}`],
    ['unsigned', `Bearer ${enc({ alg: 'none', typ: 'JWT' })}.${p}.`],
    ['another key', `Bearer ${forge(crypto.randomBytes(32), header, claims)}`],
    ['expired', `Bearer ${forge(key, header, { ...claims, iat: now - 43_300, exp: now - 100 })}`],
    ['no such user', `Bearer ${forge(key, header, { ...claims, userId: 'ghost', sub: 'ghost' })}`],
  ];
  for (const [what, authorization] of bad) {
    for (const urlPath of ['/api/sites', '/api/auth/me', '/api/dashboard/summary', '/api/patients/P1', '/api/auth/logout']) {
      const method = urlPath.endsWith('logout') ? 'POST' : 'GET';
      const res = await call(method, urlPath, { authorization });
      assert.equal(res.status, 401, `${what} ${urlPath}`);
      assert.deepEqual(res.body, ENDED);
    }
  }
  // The status request does not look at the bearer at all.
  assert.equal((await call('GET', '/api/desktop/status', { authorization: 'Bearer junk' })).status, 200);

  // Signing out ends that session only.
  const other = await signIn(ready, ADMIN.email, ADMIN.password);
  assert.deepEqual((await call('POST', '/api/auth/logout', { bearer: session.accessToken })).body, { ok: true });
  assert.deepEqual((await call('GET', '/api/auth/me', { bearer: session.accessToken })).body, ENDED);
  assert.equal((await call('POST', '/api/auth/logout', { bearer: session.accessToken })).status, 401);
  assert.equal((await call('GET', '/api/auth/me', { bearer: other.accessToken })).status, 200);

  // A changed role or a disabled account ends its sessions at once.
  runSql(dataDir, 'records.sqlite', "UPDATE users SET role = 'SITE_ADMIN' WHERE id = ?", admin.id);
  assert.equal((await call('GET', '/api/auth/me', { bearer: other.accessToken })).status, 401);
  runSql(dataDir, 'records.sqlite', "UPDATE users SET role = 'ORG_ADMIN', is_active = 0 WHERE id = ?", admin.id);
  assert.equal((await call('GET', '/api/auth/me', { bearer: other.accessToken })).status, 401);
  runSql(dataDir, 'records.sqlite', 'UPDATE users SET is_active = 1 WHERE id = ?', admin.id);
  assert.equal((await call('GET', '/api/auth/me', { bearer: other.accessToken })).status, 200);

  // Paths under /api/auth/ are never records, and each route keeps its method.
  assert.equal((await call('GET', '/api/auth/sessions', { bearer: other.accessToken })).status, 404);
  assert.equal((await call('GET', '/api/auth/login')).status, 405);
});
