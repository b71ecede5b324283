'use strict';
// Whether a practitioner may take network bookings, worked out from the credentials on file, the
// contracts and the organisation's policy; and the organisation's settings (the network switch
// and that policy) themselves.

const { SETTINGS, CREDENTIALS, CONTRACTS, orgRecords, daysUntil, words } = require('./common.cjs');

const CREDENTIAL_TYPES = ['PROFESSIONAL_REGISTRATION', 'ANNUAL_PRACTISING_LICENCE', 'SPECIALIST_REGISTRATION', 'DEGREE',
  'POSTGRADUATE_QUALIFICATION', 'IDENTIFICATION', 'PROFESSIONAL_INDEMNITY', 'OTHER'];

// A new organisation's policy: registration and the practising licence needed for bookings,
// indemnity cover expected; no contract needed until the organisation asks for one.
const DEFAULT_REQUIREMENTS = [
  { credentialType: 'PROFESSIONAL_REGISTRATION', active: true, requiredForBooking: true },
  { credentialType: 'ANNUAL_PRACTISING_LICENCE', active: true, requiredForBooking: true },
  { credentialType: 'PROFESSIONAL_INDEMNITY', active: true, requiredForBooking: false },
  { credentialType: 'SPECIALIST_REGISTRATION', active: false, requiredForBooking: false },
];

// Days before expiry from which a credential or a contract counts as expiring.
const EXPIRING_DAYS = 60;
const WARN_DAYS = 30;

// The organisation's settings: {enabled, contractRequired, requirements, lastCheckAt,
// providerRequirements} (the partner providers' credential policy; null until one is saved).
function settingsOf(store, org) {
  const stored = store.get(SETTINGS, '', org);
  return {
    enabled: stored?.enabled === true,
    contractRequired: stored?.contractRequired === true,
    requirements: Array.isArray(stored?.requirements) ? stored.requirements : DEFAULT_REQUIREMENTS,
    lastCheckAt: stored?.lastCheckAt ?? null,
    providerRequirements: Array.isArray(stored?.providerRequirements) ? stored.providerRequirements : null,
    // An active provider agreement as a condition of a partner provider's eligibility.
    providerAgreementRequired: stored?.providerAgreementRequired === true,
  };
}

// Writes `changes` into the organisation's settings record (made on first write).
function saveSettings(store, org, changes, at) {
  const stored = store.get(SETTINGS, '', org);
  if (stored) return store.update(SETTINGS, '', { ...stored, ...changes, updatedAt: at });
  return store.insert(SETTINGS, '', { id: org, organizationId: org, ...settingsOf(store, org), ...changes, createdAt: at, updatedAt: at });
}

// The credential of each type that counts: the verified (or lapsed) one that runs longest, else
// none; and whether a newer upload of that type waits for review.
function credentialsByType(credentials) {
  const out = new Map();
  for (const c of credentials) {
    const entry = out.get(c.credentialType) ?? { onFile: null, pending: null };
    if (c.verificationStatus === 'PENDING') entry.pending = entry.pending ?? c;
    else if (c.verificationStatus === 'VERIFIED' || c.verificationStatus === 'EXPIRED') {
      const longer = !entry.onFile || !c.expiryDate || (entry.onFile.expiryDate && String(c.expiryDate) > String(entry.onFile.expiryDate));
      if (longer) entry.onFile = c;
    }
    out.set(c.credentialType, entry);
  }
  return out;
}

// A contract's status as shown: an active one within 30 days of its end is EXPIRING, past it EXPIRED.
function displayStatusOf(contract, nowMs = Date.now()) {
  if (contract.status !== 'ACTIVE' || !contract.expiryDate) return contract.status;
  const days = daysUntil(contract.expiryDate, nowMs);
  if (days < 0) return 'EXPIRED';
  return days <= WARN_DAYS ? 'EXPIRING' : 'ACTIVE';
}

// {status, reasons, warnings} of one practitioner: ELIGIBLE, ELIGIBLE_WITH_WARNINGS or INELIGIBLE.
function eligibilityOf(practitioner, credentials, contracts, settings, nowMs = Date.now()) {
  const reasons = [];
  const warnings = [];
  if (practitioner.networkStatus !== 'ACTIVE') {
    reasons.push({ code: 'NOT_ACTIVE', message: `Network status is ${words(practitioner.networkStatus).toLowerCase()}, not active.` });
  }
  const byType = credentialsByType(credentials);
  for (const req of settings.requirements.filter((r) => r.active === true)) {
    const label = words(req.credentialType);
    const { onFile, pending } = byType.get(req.credentialType) ?? {};
    const into = req.requiredForBooking ? reasons : warnings;
    if (!onFile) {
      into.push({ code: 'MISSING', credentialType: req.credentialType,
        message: pending ? `${label} is waiting for review.` : `${label} is missing.` });
      continue;
    }
    const days = daysUntil(onFile.expiryDate, nowMs);
    if (days !== null && days < 0) into.push({ code: 'EXPIRED', credentialType: req.credentialType, message: `${label} expired on ${onFile.expiryDate}.` });
    else if (days !== null && days <= WARN_DAYS) {
      warnings.push({ code: 'EXPIRING', credentialType: req.credentialType, message: `${label} expires in ${days} day${days === 1 ? '' : 's'}.` });
    }
  }
  const live = contracts.filter((c) => c.status === 'ACTIVE' && displayStatusOf(c, nowMs) !== 'EXPIRED');
  if (settings.contractRequired && live.length === 0) reasons.push({ code: 'NO_CONTRACT', message: 'No active practitioner contract.' });
  else if (live.length > 0 && live.every((c) => displayStatusOf(c, nowMs) === 'EXPIRING')) {
    warnings.push({ code: 'CONTRACT_EXPIRING', message: 'The practitioner contract ends within 30 days.' });
  }
  const status = reasons.length ? 'INELIGIBLE' : warnings.length ? 'ELIGIBLE_WITH_WARNINGS' : 'ELIGIBLE';
  return { status, reasons, warnings };
}

// Every practitioner of the organisation with its credentials, contracts and eligibility, read
// once: [{practitioner, credentials, contracts, eligibility}].
function assess(store, org, practitioners, nowMs = Date.now()) {
  const settings = settingsOf(store, org);
  const group = (records) => {
    const by = new Map();
    for (const r of records) {
      const list = by.get(String(r.practitionerId)) ?? [];
      list.push(r);
      by.set(String(r.practitionerId), list);
    }
    return by;
  };
  const credentials = group(orgRecords(store, CREDENTIALS, org));
  const contracts = group(orgRecords(store, CONTRACTS, org));
  return practitioners.map((p) => {
    const own = credentials.get(p.id) ?? [];
    const agreed = contracts.get(p.id) ?? [];
    return { practitioner: p, credentials: own, contracts: agreed, eligibility: eligibilityOf(p, own, agreed, settings, nowMs) };
  });
}

module.exports = {
  CREDENTIAL_TYPES, DEFAULT_REQUIREMENTS, EXPIRING_DAYS, WARN_DAYS, settingsOf, saveSettings, credentialsByType, displayStatusOf, eligibilityOf, assess,
};
