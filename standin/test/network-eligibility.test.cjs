'use strict';
// Whether a practitioner may take bookings, from the credentials on file, the contracts and the
// policy: a table of practitioners that differ in one thing each, and a contract's shown status.

const test = require('node:test');
const assert = require('node:assert/strict');
const { eligibilityOf, displayStatusOf, DEFAULT_REQUIREMENTS } = require('../backend/domains/network/eligibility.cjs');

const NOW = Date.parse('2026-03-02T12:00:00Z');
const inDays = (n) => new Date(NOW + n * 86_400_000).toISOString().slice(0, 10);
const cred = (credentialType, verificationStatus, days) => ({ credentialType, verificationStatus, expiryDate: days === null ? null : inDays(days) });
const FULL = [cred('PROFESSIONAL_REGISTRATION', 'VERIFIED', null), cred('ANNUAL_PRACTISING_LICENCE', 'VERIFIED', 200), cred('PROFESSIONAL_INDEMNITY', 'VERIFIED', 200)];
const active = { networkStatus: 'ACTIVE' };
const policy = (contractRequired = false) => ({ contractRequired, requirements: DEFAULT_REQUIREMENTS });
const contract = (status, days) => ({ status, expiryDate: days === null ? null : inDays(days) });

test('eligibility: each practitioner differs from a fully credentialed active one in one thing', () => {
  const swap = (type, replacement) => [...FULL.filter((c) => c.credentialType !== type), ...(replacement ? [replacement] : [])];
  const cases = [
    // name, practitioner, credentials, contracts, policy, status, reason codes, warning codes
    ['all in order', active, FULL, [], policy(), 'ELIGIBLE', [], []],
    ['not yet active', { networkStatus: 'VERIFIED' }, FULL, [], policy(), 'INELIGIBLE', ['NOT_ACTIVE'], []],
    ['licence lapsed yesterday', active, swap('ANNUAL_PRACTISING_LICENCE', cred('ANNUAL_PRACTISING_LICENCE', 'VERIFIED', -1)), [], policy(), 'INELIGIBLE', ['EXPIRED'], []],
    ['licence lapsed, marked so by the check', active, swap('ANNUAL_PRACTISING_LICENCE', cred('ANNUAL_PRACTISING_LICENCE', 'EXPIRED', -9)), [], policy(), 'INELIGIBLE', ['EXPIRED'], []],
    ['licence ends today', active, swap('ANNUAL_PRACTISING_LICENCE', cred('ANNUAL_PRACTISING_LICENCE', 'VERIFIED', 0)), [], policy(), 'ELIGIBLE_WITH_WARNINGS', [], ['EXPIRING']],
    ['licence only waiting for review', active, swap('ANNUAL_PRACTISING_LICENCE', cred('ANNUAL_PRACTISING_LICENCE', 'PENDING', 300)), [], policy(), 'INELIGIBLE', ['MISSING'], []],
    ['licence rejected', active, swap('ANNUAL_PRACTISING_LICENCE', cred('ANNUAL_PRACTISING_LICENCE', 'REJECTED', 300)), [], policy(), 'INELIGIBLE', ['MISSING'], []],
    ['a lapsed licence and a renewed one', active, [...FULL.slice(0, 1), cred('ANNUAL_PRACTISING_LICENCE', 'VERIFIED', -30),
      cred('ANNUAL_PRACTISING_LICENCE', 'VERIFIED', 335), FULL[2]], [], policy(), 'ELIGIBLE', [], []],
    ['indemnity missing: not needed for bookings', active, swap('PROFESSIONAL_INDEMNITY', null), [], policy(), 'ELIGIBLE_WITH_WARNINGS', [], ['MISSING']],
    ['a contract required and none active', active, FULL, [contract('SIGNED', 300)], policy(true), 'INELIGIBLE', ['NO_CONTRACT'], []],
    ['a contract required and one active', active, FULL, [contract('ACTIVE', 300)], policy(true), 'ELIGIBLE', [], []],
    ['the active contract ran out', active, FULL, [contract('ACTIVE', -1)], policy(true), 'INELIGIBLE', ['NO_CONTRACT'], []],
    ['the only contract ends within 30 days', active, FULL, [contract('ACTIVE', 12)], policy(true), 'ELIGIBLE_WITH_WARNINGS', [], ['CONTRACT_EXPIRING']],
  ];
  for (const [name, practitioner, credentials, contracts, settings, status, reasons, warnings] of cases) {
    const got = eligibilityOf(practitioner, credentials, contracts, settings, NOW);
    assert.deepEqual([got.status, got.reasons.map((r) => r.code), got.warnings.map((w) => w.code)], [status, reasons, warnings], name);
    for (const entry of [...got.reasons, ...got.warnings]) assert.ok(entry.message.length > 5, `${name}: ${entry.code} says why`);
  }
});

test("a contract's shown status: expiring within 30 days of an active one's end, expired past it", () => {
  const cases = [[contract('ACTIVE', null), 'ACTIVE'], [contract('ACTIVE', 31), 'ACTIVE'], [contract('ACTIVE', 30), 'EXPIRING'], [contract('ACTIVE', 0), 'EXPIRING'],
    [contract('ACTIVE', -1), 'EXPIRED'], [contract('SIGNED', -1), 'SIGNED'], [contract('TERMINATED', 5), 'TERMINATED']];
  for (const [c, shown] of cases) assert.equal(displayStatusOf(c, NOW), shown, JSON.stringify(c));
});
