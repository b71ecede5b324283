'use strict';
// One-time codes against the published test values, base32 as authenticator
// apps read it, and password hashes.

const test = require('node:test');
const assert = require('node:assert/strict');
const { base32Encode, base32Decode, codeAt, matchCode, stepAt } = require('../backend/totp.cjs');
const { hashPassword, verifyPassword, passwordLength } = require('../backend/passwords.cjs');

test('one-time codes follow RFC 6238 and refuse a used step', () => {
  const secret = base32Encode(Buffer.from('12345678901234567890'));
  assert.equal(secret, 'GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ');
  // RFC 6238 appendix B, SHA-1, eight digits; and the same codes cut to six.
  const vectors = [[59, '94287082'], [1111111109, '07081804'], [1234567890, '89005924'], [2000000000, '69279037']];
  for (const [seconds, code] of vectors) {
    assert.equal(codeAt(secret, seconds * 1000, 8), code, String(seconds));
    assert.equal(codeAt(secret, seconds * 1000), code.slice(2), String(seconds));
  }

  const t0 = 1_700_000_000_000;
  const step = stepAt(t0);
  const at = (offset) => codeAt(secret, t0 + offset * 30_000);
  assert.equal(matchCode(secret, at(0), t0, null), step);
  assert.equal(matchCode(secret, at(-1), t0, null), step - 1);
  assert.equal(matchCode(secret, at(1), t0, null), step + 1);
  assert.equal(matchCode(secret, at(2), t0, null), null, 'two steps away is too far');
  assert.equal(matchCode(secret, at(0), t0, step), null, 'a used step is not accepted again');
  assert.equal(matchCode(secret, at(1), t0, step), step + 1);
  for (const bad of ['', '12345', '1234567', 'abcdef', null]) assert.equal(matchCode(secret, bad, t0, null), null);
});

test('base32 matches RFC 4648 and reads what people paste', () => {
  const cases = [['', ''], ['f', 'MY'], ['fo', 'MZXQ'], ['foo', 'MZXW6'], ['foob', 'MZXW6YQ'], ['fooba', 'MZXW6YTB'], ['foobar', 'MZXW6YTBOI']];
  for (const [plain, encoded] of cases) {
    assert.equal(base32Encode(Buffer.from(plain)), encoded);
    assert.equal(base32Decode(encoded).toString(), plain);
  }
  assert.equal(base32Decode('mzxw 6ytb oi======').toString(), 'foobar');
  assert.throws(() => base32Decode('MZXW1'));
});

test('password hashes carry their parameters and a fresh salt', async () => {
  const [a, b] = await Promise.all([hashPassword('correct horse'), hashPassword('correct horse')]);
  assert.match(a, /^\$scrypt\$ln=14,r=8,p=1\$[A-Za-z0-9+/=]+\$[A-Za-z0-9+/=]+$/);
  assert.notEqual(a, b);
  assert.equal(await verifyPassword('correct horse', a), true);
  assert.equal(await verifyPassword('correct horse', b), true);
  assert.equal(await verifyPassword('correct horsE', a), false);
  const parts = a.split('$');
  const otherHash = Buffer.from(parts[4], 'base64');
  otherHash[0] ^= 1;
  for (const stored of [parts.slice(0, 4).concat(otherHash.toString('base64')).join('$'), '', 'plain text', null]) {
    assert.equal(await verifyPassword('correct horse', stored), false);
  }
  // Composed and decomposed forms of the same letters are one password.
  assert.equal(await verifyPassword('Jose\u0301 password', await hashPassword('Jos\u00e9 password')), true);
  assert.equal(passwordLength('🔑'.repeat(10)), 10);
});
