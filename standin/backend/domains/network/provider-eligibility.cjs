'use strict';
// Whether a partner provider may appear in the network, take referrals and accept patients:
// worked out on every read from its status, its facility credentials and the organisation's
// credential policy, so that a saved policy, a verified licence or a day passing shows at once.

const { FACILITY_CREDENTIALS, daysUntil } = require('./common.cjs');
const { settingsOf } = require('./eligibility.cjs');

const PROVIDER_TYPES = ['HOSPITAL', 'CLINIC', 'LABORATORY', 'IMAGING_CENTRE', 'PHARMACY', 'PHYSIOTHERAPY', 'SPECIALIST_CENTRE', 'HOME_CARE',
  'DENTAL_CLINIC', 'MENTAL_ZEZAZO_SERVICE', 'EYE_CARE_CENTRE', 'AMBULANCE_SERVICE', 'OTHER'];
// The requirements editor also offers two groupings of its own; a requirement may name them.
const REQUIREMENT_PROVIDER_TYPES = [...PROVIDER_TYPES, 'DIAGNOSTIC_CENTRE', 'SPECIALIST_PRACTICE'];
const FACILITY_CREDENTIAL_TYPES = ['FACILITY_LICENCE', 'BUSINESS_REGISTRATION', 'LABORATORY_LICENCE', 'PHARMACY_LICENCE',
  'PHARMACIST_REGISTRATION', 'DIAGNOSTIC_OR_IMAGING_LICENCE', 'AMBULANCE_LICENCE', 'PROFESSIONAL_INDEMNITY', 'OTHER_REGULATORY_LICENCE', 'OTHER'];
const CREDENTIAL_LABELS = {
  FACILITY_LICENCE: 'Facility licence', BUSINESS_REGISTRATION: 'Business registration', LABORATORY_LICENCE: 'Laboratory licence',
  PHARMACY_LICENCE: 'Pharmacy licence', PHARMACIST_REGISTRATION: 'Responsible pharmacist registration',
  DIAGNOSTIC_OR_IMAGING_LICENCE: 'Diagnostic / imaging licence', AMBULANCE_LICENCE: 'Ambulance service licence',
  PROFESSIONAL_INDEMNITY: 'Professional indemnity', OTHER_REGULATORY_LICENCE: 'Other regulatory licence', OTHER: 'Other document',
};
const NETWORK_STATUSES = ['DRAFT', 'APPLICATION_SUBMITTED', 'UNDER_REVIEW', 'VERIFIED', 'ACTIVE', 'SUSPENDED', 'EXPIRED', 'REJECTED', 'TERMINATED'];
const ELIGIBILITY_STATUSES = ['ELIGIBLE', 'EXPIRING', 'INELIGIBLE_CREDENTIAL_EXPIRED', 'INELIGIBLE_MISSING_CREDENTIAL', 'SUSPENDED', 'TERMINATED',
  'NOT_ACTIVE', 'INELIGIBLE_AGREEMENT_REQUIRED', 'INELIGIBLE_AGREEMENT_EXPIRED'];
const VERIFICATION_STATUSES = ['PENDING', 'VERIFIED', 'REJECTED', 'EXPIRED'];
const DEFAULT_WARNING_DAYS = [60, 30, 14, 7, 1];

// The built-in starting policy, until an organisation saves its own: every facility holds its
// operating licence; pharmacies and ambulance services their own licence too; indemnity cover is
// asked for but does not hold up activation.
const DEFAULT_PROVIDER_REQUIREMENTS = [
  { providerType: null, credentialType: 'FACILITY_LICENCE', requiredForActivation: true, mustHaveExpiryDate: true, active: true, warningDays: DEFAULT_WARNING_DAYS },
  { providerType: 'PHARMACY', credentialType: 'PHARMACY_LICENCE', requiredForActivation: true, mustHaveExpiryDate: true, active: true, warningDays: DEFAULT_WARNING_DAYS },
  { providerType: 'AMBULANCE_SERVICE', credentialType: 'AMBULANCE_LICENCE', requiredForActivation: true, mustHaveExpiryDate: true, active: true, warningDays: DEFAULT_WARNING_DAYS },
  { providerType: null, credentialType: 'PROFESSIONAL_INDEMNITY', requiredForActivation: false, mustHaveExpiryDate: false, active: true, warningDays: [30, 7] },
];

const agreementMissing = (agreement) => agreement?.required === true && agreement.standing !== 'ACTIVE';
const credentialLabel = (type) => CREDENTIAL_LABELS[type] ?? String(type ?? '');

// The organisation's provider policy: {rows, isDefault}.
function providerRequirements(store, org) {
  const stored = settingsOf(store, org).providerRequirements;
  return Array.isArray(stored) ? { rows: stored, isDefault: false } : { rows: DEFAULT_PROVIDER_REQUIREMENTS, isDefault: true };
}

// The rows of the policy that hold up a provider of `type`'s activation, one per credential type.
function requiredFor(rows, type) {
  const out = new Map();
  for (const r of rows) {
    if (r.active !== true || r.requiredForActivation !== true) continue;
    if (r.providerType && r.providerType !== type) continue;
    if (!out.has(r.credentialType)) out.set(r.credentialType, r);
  }
  return [...out.values()];
}

// A credential's status as shown: a verified one past its expiry date has expired.
function shownStatus(c, nowMs = Date.now()) {
  if (c.verificationStatus === 'VERIFIED' && (daysUntil(c.expiryDate, nowMs) ?? 0) < 0) return 'EXPIRED';
  return c.verificationStatus;
}

// The facts of one provider: {eligibility, requiredCredentials, licenceExpiry}. `credentials`
// are the provider's own, `rows` the organisation's policy; `agreement` ({required, standing}:
// 'ACTIVE', 'EXPIRED' or 'NONE'), when given, what its agreements make of it under the policy.
function assessProvider(p, credentials, rows, nowMs = Date.now(), agreement = null) {
  const required = requiredFor(rows, p.providerType);
  const reasons = [];
  const warnings = [];
  const states = required.map((r) => {
    const ofType = credentials.filter((c) => c.credentialType === r.credentialType);
    const current = ofType.find((c) => c.isCurrent === true && c.verificationStatus === 'VERIFIED') ?? null;
    const pending = ofType.some((c) => c.verificationStatus === 'PENDING');
    const label = credentialLabel(r.credentialType);
    let state;
    if (!current) {
      state = pending ? 'PENDING' : 'MISSING';
      reasons.push({ code: state === 'PENDING' ? 'CREDENTIAL_PENDING' : 'CREDENTIAL_MISSING',
        message: state === 'PENDING' ? `${label} is awaiting verification.` : `${label} is missing.` });
    } else if (r.mustHaveExpiryDate === true && !current.expiryDate) {
      state = 'MISSING';
      reasons.push({ code: 'CREDENTIAL_MISSING', message: `${label} has no expiry date on file.` });
    } else {
      const days = daysUntil(current.expiryDate, nowMs);
      const warnAt = Math.max(0, ...(Array.isArray(r.warningDays) ? r.warningDays : DEFAULT_WARNING_DAYS));
      if (days !== null && days < 0) {
        state = 'EXPIRED';
        reasons.push({ code: 'CREDENTIAL_EXPIRED', message: `${label} expired on ${String(current.expiryDate).slice(0, 10)}.` });
      } else if (days !== null && days <= warnAt) {
        state = 'EXPIRING';
        warnings.push({ code: 'CREDENTIAL_EXPIRING', message: `${label} expires in ${days} day${days === 1 ? '' : 's'}.` });
      } else state = 'VALID';
    }
    return { credentialType: r.credentialType, state, expiryDate: current?.expiryDate ?? null,
      renewalPending: Boolean(current) && pending, credentialId: current?.id ?? null };
  });

  let status;
  if (p.networkStatus === 'TERMINATED') status = 'TERMINATED';
  else if (p.networkStatus === 'SUSPENDED') status = 'SUSPENDED';
  else if (states.some((s) => s.state === 'EXPIRED')) status = 'INELIGIBLE_CREDENTIAL_EXPIRED';
  else if (states.some((s) => s.state === 'MISSING' || s.state === 'PENDING')) status = 'INELIGIBLE_MISSING_CREDENTIAL';
  else if (agreementMissing(agreement)) status = agreement.standing === 'EXPIRED' ? 'INELIGIBLE_AGREEMENT_EXPIRED' : 'INELIGIBLE_AGREEMENT_REQUIRED';
  else if (p.networkStatus !== 'ACTIVE') status = 'NOT_ACTIVE';
  else if (states.some((s) => s.state === 'EXPIRING')) status = 'EXPIRING';
  else status = 'ELIGIBLE';
  if (agreementMissing(agreement)) {
    reasons.push(agreement.standing === 'EXPIRED'
      ? { code: 'AGREEMENT_EXPIRED', message: 'The provider agreement has expired; the network requires an active one.' }
      : { code: 'AGREEMENT_REQUIRED', message: 'The network requires an active provider agreement.' });
  }
  if (p.networkStatus !== 'ACTIVE') {
    reasons.push({ code: 'NOT_ACTIVE', message: `The provider is not active in the network (${String(p.networkStatus ?? '').toLowerCase().replaceAll('_', ' ')}).` });
  }
  const eligible = status === 'ELIGIBLE' || status === 'EXPIRING';
  const valid = states.filter((s) => s.state === 'VALID' || s.state === 'EXPIRING').length;
  // The licence whose end comes first among the credentials in force.
  const inForce = credentials.filter((c) => c.isCurrent === true && c.verificationStatus === 'VERIFIED' && c.expiryDate)
    .sort((a, b) => String(a.expiryDate).localeCompare(String(b.expiryDate)));
  return {
    eligibility: {
      status, eligible, reasons, warnings,
      credentials: states.map(({ credentialId, ...s }) => s),
      capabilities: { canAppearInNetwork: eligible, canReceiveNewReferrals: eligible, canAcceptNewPatients: eligible },
    },
    requiredCredentials: { valid, total: states.length },
    licenceExpiry: inForce.length ? { credentialType: inForce[0].credentialType, expiryDate: inForce[0].expiryDate } : null,
  };
}

module.exports = {
  PROVIDER_TYPES, REQUIREMENT_PROVIDER_TYPES, FACILITY_CREDENTIAL_TYPES, NETWORK_STATUSES, ELIGIBILITY_STATUSES, VERIFICATION_STATUSES,
  DEFAULT_PROVIDER_REQUIREMENTS, DEFAULT_WARNING_DAYS, credentialLabel, providerRequirements, requiredFor, shownStatus, assessProvider,
  FACILITY_CREDENTIALS,
};
