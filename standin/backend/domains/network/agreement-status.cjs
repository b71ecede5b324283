'use strict';
// A provider agreement's status as shown, worked out on every read: an active agreement within 60
// days of its end is EXPIRING, past it EXPIRED; and what a provider's agreements make of it under
// the organisation's policy that an active agreement is a condition of eligibility.

const { daysUntil } = require('./common.cjs');

const EXPIRING_DAYS = 60;
const IN_FORCE = new Set(['ACTIVE', 'EXPIRING']);

function shownAgreementStatus(a, nowMs = Date.now()) {
  if (a.status !== 'ACTIVE') return a.status;
  const days = daysUntil(a.expiryDate, nowMs);
  if (days === null) return 'ACTIVE';
  if (days < 0) return 'EXPIRED';
  return days <= EXPIRING_DAYS ? 'EXPIRING' : 'ACTIVE';
}

// 'ACTIVE' when one of the agreements is in force, else 'EXPIRED' when one has run out, else 'NONE'.
function agreementStanding(agreements, nowMs = Date.now()) {
  const shown = agreements.map((a) => shownAgreementStatus(a, nowMs));
  if (shown.some((s) => IN_FORCE.has(s))) return 'ACTIVE';
  return shown.includes('EXPIRED') ? 'EXPIRED' : 'NONE';
}

module.exports = { EXPIRING_DAYS, IN_FORCE, shownAgreementStatus, agreementStanding };
