'use strict';
// The supervisor check tells nothing to someone testing passwords: every
// refusal reads the same, each caller has five tries a minute, only the roles
// whose screens use it may ask, and an account with a 6-digit code needs it.

const test = require('node:test');
const assert = require('node:assert/strict');
const { STAFF_PASSWORD: PW, startWorld } = require('../testkit/world.cjs');
const { addAccount, runSql } = require('../testkit/accounts.cjs');
const { codeAt } = require('../backend/totp.cjs');
const { REFUSED } = require('../backend/domains/audit/supervisor.cjs');

const PATH = '/api/audit/verify-supervisor';

test('the supervisor check', async (t) => {
  const callers = ['CASHIER', 'SITE_ADMIN', 'MEDICAL_DIRECTOR', 'PLATFORM_SUPPORT_ADMIN'];
  const { dataDir, as } = await startWorld(t, { roles: [...callers, 'INSTITUTIONAL_OWNER', 'ACCOUNTANT', 'NURSE', 'DOCTOR'] });
  const add = (email, extra) => addAccount(dataDir, { email, password: PW, role: 'ACCOUNTANT', where: 'both', ...extra });
  await add('inactive@mbale.example', { isActive: false });
  await add('locked@mbale.example');
  runSql(dataDir, 'records.sqlite', "UPDATE users SET locked_until = '2999-01-01T00:00:00.000Z' WHERE email = ?",
    'locked@mbale.example');
  const withCode = await add('coded@mbale.example', { mfa: true });
  // The supervisor privilege of the staff screen admits an active account whatever its role; not an inactive one.
  const privileged = await add('privileged@mbale.example', { role: 'NURSE', isActive: false });
  runSql(dataDir, 'records.sqlite', 'UPDATE users SET is_supervisor = 1 WHERE id = ?', privileged.id);
  let turn = 0;
  // Spread over the callers, so that the table stays under each one's limit.
  const verify = (body, who = callers[turn++ % callers.length]) => as(who)('POST', PATH, { body });

  await t.test('every refusal reads the same', async () => {
    const cases = [
      ['unknown address', { supervisorEmail: 'nobody@mbale.example', password: PW }],
      ['wrong password', { supervisorEmail: 'accountant@mbale.example', password: 'not the password' }],
      ['empty fields', { supervisorEmail: '', password: '' }],
      ['right password, not a supervisor role', { supervisorEmail: 'doctor@mbale.example', password: PW }],
      ['right password, inactive account', { supervisorEmail: 'inactive@mbale.example', password: PW }],
      ['right password, locked account', { supervisorEmail: 'locked@mbale.example', password: PW }],
      ['right password, a supervisor by privilege but inactive', { supervisorEmail: 'privileged@mbale.example', password: PW }],
      ['wrong code', { supervisorEmail: 'coded@mbale.example', password: PW, code: '000000' }],
    ];
    for (const [name, body] of cases) {
      const res = await verify(body);
      assert.equal(res.status, 200, name);
      assert.deepEqual(res.body, { verified: false, message: REFUSED }, name);
    }
    const self = await as('SITE_ADMIN')('POST', PATH, { body: { supervisorEmail: 'site_admin@mbale.example', password: PW } });
    assert.deepEqual(self.body, { verified: false, message: REFUSED }, 'approving oneself');
  });

  await t.test('an account with a code is asked for it, and verified with it', async () => {
    const body = { supervisorEmail: 'coded@mbale.example', password: PW };
    const asked = await verify(body, 'SITE_ADMIN');
    assert.equal(asked.body.verified, false);
    assert.equal(asked.body.codeRequired, true);
    assert.equal(asked.body.verificationToken, undefined);
    const ok = await verify({ ...body, code: codeAt(withCode.mfaSecret, Date.now()) }, 'MEDICAL_DIRECTOR');
    assert.equal(ok.body.verified, true);
    assert.equal(typeof ok.body.verificationToken, 'string');
    assert.equal(ok.body.supervisorRole, 'ACCOUNTANT');
    assert.equal(ok.body.expiresInSeconds, 300);
  });

  await t.test('five tries a minute per caller, then 429 even with the right password', async () => {
    const right = { supervisorEmail: 'accountant@mbale.example', password: PW };
    for (let i = 0; i < 5; i++) {
      assert.deepEqual((await verify({ supervisorEmail: 'nobody@mbale.example', password: PW }, 'INSTITUTIONAL_OWNER')).body,
        { verified: false, message: REFUSED }, `try ${i + 1}`);
    }
    const blocked = await verify(right, 'INSTITUTIONAL_OWNER');
    assert.equal(blocked.status, 429);
    assert.equal(blocked.body.code, 'TOO_MANY_TRIES');
    assert.equal(blocked.body.verificationToken, undefined);
    // Another caller is not held back by the first one's tries.
    assert.equal((await verify(right, 'PLATFORM_SUPPORT_ADMIN')).body.verified, true);
  });

  await t.test('only the roles whose screens use it may ask', async () => {
    for (const role of ['NURSE', 'DOCTOR']) {
      const res = await as(role)('POST', PATH, { body: { supervisorEmail: 'accountant@mbale.example', password: PW } });
      assert.equal(res.status, 403, role);
      assert.equal(res.body.verificationToken, undefined);
    }
    assert.equal((await verify({ supervisorEmail: 'accountant@mbale.example', password: PW }, 'ACCOUNTANT')).status, 200);
  });
});
