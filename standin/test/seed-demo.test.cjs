'use strict';
// tools/seed-demo.cjs: the demo organisation, its password from the
// environment, and a second run that changes only the password.

const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { STANDIN, tempDir, launchAgent, newWrapKey, api } = require('../testkit/harness.cjs');
const { runSql } = require('../testkit/accounts.cjs');
const { BUILT_IN_ROLES } = require('../backend/permissions.cjs');
const { codeAt } = require('../backend/totp.cjs');

const TOOL = path.join(STANDIN, 'tools', 'seed-demo.cjs');
const FIRST = 'first demo password';
const SECOND = 'second demo password';

function seed(dataDir, password) {
  const env = { PATH: process.env.PATH };
  if (password !== undefined) env.VELTORA_DEMO_PASSWORD = password;
  // stdin is a pipe, not a terminal, so the tool cannot ask.
  return spawnSync(process.execPath, [TOOL, dataDir], { env, input: '', encoding: 'utf8' });
}

test('seed-demo makes one account per role with the password from the environment', async (t) => {
  const root = tempDir(t);
  const dataDir = path.join(root, 'data');

  for (const [password, message] of [[undefined, /VELTORA_DEMO_PASSWORD/], ['too short', /at least 10 characters/]]) {
    const refused = seed(dataDir, password);
    assert.equal(refused.status, 2);
    assert.match(refused.stderr, message);
    assert.equal(fs.existsSync(dataDir), false, 'nothing is written');
  }

  const first = seed(dataDir, FIRST);
  assert.equal(first.status, 0, first.stderr);
  const secret = /^ {2}([A-Z2-7]{32})$/m.exec(first.stdout)?.[1];
  assert.ok(secret, 'the doctor\'s secret is shown');
  // The super admin's secret and its one-use recovery codes for the console's step-up, also once.
  const superSecret = /^PLATFORM_SUPER_ADMIN signs in with a code.*\n {2}([A-Z2-7]{32})$/m.exec(first.stdout)?.[1];
  const recoveryCodes = /recovery codes .*\n {2}(.+)$/m.exec(first.stdout)?.[1].split(' ');
  assert.ok(superSecret && superSecret !== secret, 'the super admin\'s own secret is shown');
  assert.equal(recoveryCodes?.length, 8);
  const second = seed(dataDir, SECOND);
  assert.equal(second.status, 0, second.stderr);
  assert.doesNotMatch(second.stdout, /[A-Z2-7]{32}/, 'the secret is shown only when it is made');
  assert.ok(!second.stdout.includes(recoveryCodes[0]), 'the recovery codes are shown only when they are made');
  for (const out of [first.stdout, first.stderr, second.stdout, second.stderr]) {
    assert.ok(!out.includes(FIRST) && !out.includes(SECOND), 'the password is never printed');
  }

  for (const role of BUILT_IN_ROLES) {
    const email = `${role.toLowerCase().replaceAll('_', '.')}@demo.veltora.test`;
    const row = runSql(dataDir, 'records.sqlite', 'SELECT role, last_online_sign_in_at AS at FROM users WHERE email = ?', email);
    assert.equal(row?.role, role, email);
    assert.ok(row.at, `${email} counts as signed in online before`);
  }
  // One per role, and the further nurses: one a handover can go to, the night nurse, a supervisor
  // and one at the second site; and the network's practitioner.
  assert.equal(runSql(dataDir, 'records.sqlite', 'SELECT COUNT(*) AS n FROM users').n, 33);
  assert.equal(runSql(dataDir, 'records.sqlite', 'SELECT role FROM users WHERE email = ?', 'network.practitioner@demo.veltora.test')?.role, 'NETWORK_PRACTITIONER');
  assert.equal(runSql(dataDir, 'records.sqlite', 'SELECT role FROM users WHERE email = ?', 'ward.nurse@demo.veltora.test')?.role, 'NURSE');
  const sites = runSql(dataDir, 'records.sqlite', "SELECT json_group_array(id) AS ids FROM (SELECT id FROM records WHERE collection = 'sites' ORDER BY seq)");
  const secondSite = JSON.parse(sites.ids)[1];
  assert.deepEqual({ ...runSql(dataDir, 'records.sqlite', 'SELECT site_ids, is_supervisor FROM users WHERE email = ?', 'clinic.nurse@demo.veltora.test') },
    { site_ids: JSON.stringify([secondSite]), is_supervisor: 0 });
  assert.equal(runSql(dataDir, 'online-directory.sqlite', 'SELECT is_supervisor FROM directory_accounts WHERE email = ?', 'senior.nurse@demo.veltora.test').is_supervisor, 1);

  // Offline, so every sign-in below rests on the copies made on this computer.
  const agent = launchAgent(t, root, { VELTORA_STANDIN_ONLINE: '0' });
  const ready = await agent.start(newWrapKey());
  const login = (who, password) => api(ready, 'POST', '/api/auth/login', { body: { email: `${who}@demo.veltora.test`, password } });
  assert.equal((await api(ready, 'GET', '/api/desktop/status')).body.organizationName, 'Demo Health Group');

  assert.equal((await login('cashier', FIRST)).status, 401, 'a second run replaces the password');
  const cashier = (await login('cashier', SECOND)).body;
  assert.deepEqual([cashier.via, cashier.sites.length], ['offline', 2]);
  assert.equal((await login('nurse', SECOND)).body.sites.length, 1);
  assert.equal((await login('ward.nurse', SECOND)).body.user.role, 'NURSE');
  assert.equal((await login('reception', SECOND)).body.mustChangePassword, true);

  const doctor = (await login('doctor', SECOND)).body;
  assert.equal(doctor.mfaRequired, true);
  const done = await api(ready, 'POST', '/api/auth/mfa', { body: { mfaTicket: doctor.mfaTicket, code: codeAt(secret, Date.now()) } });
  assert.equal(done.status, 200, 'the secret shown by the first run still holds');
  assert.equal(done.body.user.role, 'DOCTOR');

  const superAdmin = (await login('platform.super.admin', SECOND)).body;
  const signedIn = await api(ready, 'POST', '/api/auth/mfa', { body: { mfaTicket: superAdmin.mfaTicket, code: codeAt(superSecret, Date.now()) } });
  assert.equal(signedIn.status, 200);
  const stepUp = (body) => api(ready, 'POST', '/api/auth/mfa/step-up', { bearer: signedIn.body.accessToken, body });
  assert.equal((await stepUp({ recoveryCode: recoveryCodes[3] })).status, 200);
  assert.equal((await stepUp({ recoveryCode: recoveryCodes[3] })).status, 401, 'a recovery code works once');
});
