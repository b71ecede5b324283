'use strict';
// Password hashes: scrypt with a random salt, stored as one text that carries
// its own parameters so they can be raised later without breaking old hashes:
//   $scrypt$ln=14,r=8,p=1$<salt base64>$<hash base64>
// N = 2^14, r = 8 is scrypt's interactive-login setting; it keeps a sign-in
// near 0.2 s on a slow clinic computer.

const crypto = require('node:crypto');
const { promisify } = require('node:util');

const scrypt = promisify(crypto.scrypt);
const LOG_N = 14;
const R = 8;
const P = 1;
const KEY_LENGTH = 32;
// The shortest password anyone may choose, in characters.
const MIN_PASSWORD = 10;
const FORMAT = /^\$scrypt\$ln=(\d{1,2}),r=(\d{1,2}),p=(\d{1,2})\$([A-Za-z0-9+/=]+)\$([A-Za-z0-9+/=]+)$/;

function options(logN, r, p) {
  // scrypt needs 128 * N * r bytes; leave room above that.
  return { N: 2 ** logN, r, p, maxmem: 256 * 2 ** logN * r + 1024 * 1024 };
}

async function hashPassword(password) {
  const salt = crypto.randomBytes(16);
  const hash = await scrypt(password.normalize('NFC'), salt, KEY_LENGTH, options(LOG_N, R, P));
  return `$scrypt$ln=${LOG_N},r=${R},p=${P}$${salt.toString('base64')}$${hash.toString('base64')}`;
}

async function verifyPassword(password, stored) {
  const m = FORMAT.exec(typeof stored === 'string' ? stored : '');
  if (!m) return false;
  const [logN, r, p] = [Number(m[1]), Number(m[2]), Number(m[3])];
  if (logN < 10 || logN > 20 || r < 1 || p < 1) return false;
  const expected = Buffer.from(m[5], 'base64');
  const actual = await scrypt(password.normalize('NFC'), Buffer.from(m[4], 'base64'), expected.length, options(logN, r, p));
  return actual.length === expected.length && crypto.timingSafeEqual(actual, expected);
}

// Spends the time of one check, so that an unknown e-mail address answers
// no faster than a known one with a wrong password.
let decoy = null;
async function spendCheckTime(password) {
  decoy ??= hashPassword(crypto.randomBytes(12).toString('hex'));
  await verifyPassword(password, await decoy);
}

// Characters, not UTF-16 units, so that a password of ten emoji counts as ten.
function passwordLength(password) {
  return [...password].length;
}

module.exports = { hashPassword, verifyPassword, spendCheckTime, passwordLength, MIN_PASSWORD };
