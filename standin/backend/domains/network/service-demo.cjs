'use strict';
// The demo's master catalogue (one entry switched off), the partners' service offerings in every
// status and pricing type (an ambulance priced per kilometre with a night surcharge, a live
// offering with a change pending), the main hospital's booking participation (verified, not
// accepted), and provider agreements in every status (one accepted and waiting to be activated).
// The main hospital offers no chest X-ray, so it can be added by hand. Fixed ids: a second run
// keeps what is there.

const crypto = require('node:crypto');

const DAY = 86_400_000;

function put(store, collection, record, at) {
  if (store.get(collection, '', record.id)) return false;
  store.insert(collection, '', { ...record, createdAt: record.createdAt ?? at, updatedAt: record.updatedAt ?? at });
  return true;
}

// [id, code, name, type, category, specialty, active]
const CATALOG = [
  ['demo-nsc-gp', 'CONS-GP', 'General consultation', 'CONSULTATION', 'GENERAL_MEDICINE', null, true],
  ['demo-nsc-spec', 'CONS-SP', 'Specialist consultation', 'CONSULTATION', 'SPECIALIST_CARE', 'Internal medicine', true],
  ['demo-nsc-xray', 'IMG-CXR', 'Chest X-ray', 'IMAGING', 'RADIOLOGY', 'Radiology', true],
  ['demo-nsc-us', 'IMG-USO', 'Obstetric ultrasound', 'IMAGING', 'RADIOLOGY', 'Obstetrics', true],
  ['demo-nsc-fbc', 'LAB-FBC', 'Full blood count', 'LABORATORY', 'LABORATORY', null, true],
  ['demo-nsc-amb', 'AMB-TRF', 'Ambulance transfer', 'EMERGENCY_TRANSPORT', 'AMBULANCE', null, true],
  ['demo-nsc-home', 'HOME-NV', 'Home nursing visit', 'HOME_VISIT', 'HOME_CARE', 'Nursing', true],
  ['demo-nsc-ward', 'INP-DAY', 'Maternity ward day', 'PROCEDURE', 'MATERNITY', 'Obstetrics', true],
  ['demo-nsc-eye', 'EYE-SRG', 'Cataract surgery', 'PROCEDURE', 'SURGERY', 'Ophthalmology', true],
  ['demo-nsc-dent', 'DEN-EXT', 'Tooth extraction', 'PROCEDURE', 'DENTAL', null, false],
];

// [id, provider, location, entry, status, pricing type, price, pricing terms, extra]
const OFFERINGS = [
  ['demo-nps-1', 'demo-npp-main', 'demo-npl-main', 'demo-nsc-gp', 'ACTIVE', 'FIXED', 30000, {},
    { publicVisible: true, pricePublic: true, estimatedTurnaroundValue: 45, estimatedTurnaroundUnit: 'MINUTES', availabilityType: 'BUSINESS_HOURS' }],
  ['demo-nps-2', 'demo-npp-main', 'demo-npl-main', 'demo-nsc-spec', 'ACTIVE', 'FROM', 80000, {},
    { hasPendingChanges: true, approvedTerms: 'price', publicVisible: true, bookingRequired: true, referralRequired: true }],
  ['demo-nps-3', 'demo-npp-main', 'demo-npl-main', 'demo-nsc-fbc', 'DRAFT', 'FIXED', 15000, {}, { estimatedTurnaroundValue: 4, estimatedTurnaroundUnit: 'HOURS' }],
  ['demo-nps-4', 'demo-npp-1', 'demo-npl-1', 'demo-nsc-xray', 'ACTIVE', 'FIXED', 45000, {},
    { publicVisible: true, pricePublic: true, estimatedTurnaroundValue: 2, estimatedTurnaroundUnit: 'HOURS', availabilityType: 'ALWAYS' }],
  ['demo-nps-5', 'demo-npp-1', 'demo-npl-2', 'demo-nsc-us', 'PENDING_APPROVAL', 'FIXED', 60000, {}, { bookingRequired: true }],
  ['demo-nps-6', 'demo-npp-5', 'demo-npl-6', 'demo-nsc-amb', 'ACTIVE', 'PER_KM', null,
    { baseFee: 50000, perKm: 3000, minCharge: 80000, maxDistanceKm: 150, waitingPerHour: 20000,
      surcharge: { label: 'Night/emergency surcharge', kind: 'PERCENT', value: 25 } },
    { availabilityType: 'EMERGENCY_24_7', publicVisible: true, pricePublic: true }],
  ['demo-nps-7', 'demo-npp-4', 'demo-npl-5', 'demo-nsc-ward', 'INACTIVE', 'PER_DAY', 120000, { minUnits: 1, maxUnits: 10 }, {}],
  ['demo-nps-8', 'demo-npp-aff', 'demo-npl-aff', 'demo-nsc-home', 'REJECTED', 'PER_VISIT', 35000, { minUnits: 2, maxUnits: 12 },
    { statusReason: 'The visit price is above the network\'s agreed home-care rate.' }],
  ['demo-nps-9', 'demo-npp-6', 'demo-npl-7', 'demo-nsc-eye', 'DRAFT', 'QUOTE_ONLY', null, {}, { acceptsRequests: false }],
];

// [n, provider, type, stored status, days of effect, days to expiry (null: none), model, extra]
const AGREEMENTS = [
  [1, 'demo-npp-main', 'HOSPITAL_PARTNERSHIP_AGREEMENT', 'ACTIVE', -300, 430, 'NO_COMMERCIAL_FEE', { signed: true }],
  [2, 'demo-npp-1', 'DIAGNOSTIC_SERVICES_AGREEMENT', 'ACTIVE', -200, 165, 'REVENUE_SHARE', { terms: { percentage: 10 } }],
  [3, 'demo-npp-4', 'NETWORK_PARTICIPATION_AGREEMENT', 'ACTIVE', -380, -15, 'NO_COMMERCIAL_FEE', {}],
  [4, 'demo-npp-5', 'SERVICE_LEVEL_AGREEMENT', 'ACTIVE', -150, 20, 'FIXED_SERVICE_FEE', { terms: { amount: 250000 } }],
  [5, 'demo-npp-2', 'REFERRAL_PARTNER_AGREEMENT', 'ACCEPTED', 0, 365, 'COORDINATION_FEE', { terms: { amount: 5000 } }],
  [6, 'demo-npp-aff', 'NETWORK_PARTICIPATION_AGREEMENT', 'SENT', 0, 365, 'NO_COMMERCIAL_FEE', {}],
  [7, 'demo-npp-lab', 'DIAGNOSTIC_SERVICES_AGREEMENT', 'VIEWED', 0, null, 'PLATFORM_FEE', { terms: { percentage: 5 } }],
  [8, 'demo-npp-rx', 'COMMERCIAL_AGREEMENT', 'SIGNED', -5, 360, 'SUBSCRIPTION', { signed: true }],
  [9, 'demo-npp-aff', 'DATA_SHARING_AGREEMENT', 'DRAFT', 7, 372, 'NO_COMMERCIAL_FEE', { dataSharingRequired: true }],
  [10, 'demo-npp-8', 'NETWORK_PARTICIPATION_AGREEMENT', 'TERMINATED', -500, 200, 'NO_COMMERCIAL_FEE',
    { terminationReason: 'The practice closed in March.' }],
  [11, 'demo-npp-3', 'COMMERCIAL_AGREEMENT', 'CANCELLED', -20, null, 'CUSTOM', { cancellationReason: 'Replaced by a participation agreement.' }],
];
const REACHED = { DRAFT: 0, SENT: 1, VIEWED: 2, ACCEPTED: 3, SIGNED: 3, ACTIVE: 4, TERMINATED: 5, CANCELLED: 1 };

function seedServices({ store, at, org, DEMO_PDF }) {
  if (!org || !store.get('network-providers', '', 'demo-npp-main') || store.get('network-service-catalog', '', 'demo-nsc-gp')) return null;
  const nowMs = Date.parse(at);
  const dayAt = (n) => new Date(nowMs + n * DAY).toISOString().slice(0, 10);
  const when = (hours) => new Date(nowMs + hours * 3600000).toISOString();
  for (const [id, serviceCode, serviceName, serviceType, serviceCategory, specialty, active] of CATALOG) {
    put(store, 'network-service-catalog', { id, organizationId: org, serviceCode, serviceName, serviceType, serviceCategory, specialty,
      description: null, active, internalServiceId: null }, at);
  }
  const entries = new Map(CATALOG.map((e) => [e[0], e]));
  for (const [id, providerId, locationId, entryId, status, pricingType, cashPrice, pricingConfig, extra] of OFFERINGS) {
    const [, , serviceName, , serviceCategory, specialty] = entries.get(entryId);
    const terms = { availabilityType: 'BUSINESS_HOURS', bookingRequired: false, notes: null, cashPrice, currency: 'UGX', estimatedTurnaroundValue: null,
      estimatedTurnaroundUnit: null, pricingType, pricePublic: false, acceptsRequests: true, referralRequired: false, pricingConfig };
    const { approvedTerms, ...rest } = extra;
    const live = { ...terms, ...Object.fromEntries(Object.entries(rest).filter(([k]) => k in terms)) };
    put(store, 'network-provider-services', {
      id, organizationId: org, providerId, locationId, catalogServiceId: entryId, serviceName, serviceCategory, specialty, providerServiceName: null,
      status, hasPendingChanges: false, statusReason: null, publicVisible: false, ...terms, ...rest,
      // The price approved before the change that waits for approval.
      ...(approvedTerms ? { approvedTerms: { ...live, cashPrice: 70000 } } : {}),
    }, at);
  }

  // Participation: the main hospital is verified and not accepted yet; the maternity home paused.
  const participation = (providerId, status, reason, byName) => put(store, 'network-booking-participation', {
    id: providerId, organizationId: org, providerId, status, reason, changedByName: byName,
    history: [{ at: when(-48), status, reason, byName, byRole: 'ORG_ADMIN' }] }, at);
  participation('demo-npp-main', 'NOT_ACCEPTED', 'Waiting for the medical director to approve online bookings.', 'Demo Org Administrator');
  participation('demo-npp-4', 'SUSPENDED', 'Paused at the hospital\'s request while the ward is renovated.', 'Demo Org Administrator');

  const sha = crypto.createHash('sha256').update(DEMO_PDF).digest('hex');
  const doc = (id) => put(store, 'network-documents', { id, organizationId: org, fileName: 'agreement.pdf', contentType: 'application/pdf',
    size: DEMO_PDF.length, data: DEMO_PDF.toString('base64') }, at);
  for (const [n, providerId, agreementType, status, startDays, endDays, commercialModel, extra] of AGREEMENTS) {
    const id = `demo-nagr-${n}`;
    const reached = REACHED[status];
    const sentAt = reached >= 1 && status !== 'CANCELLED' ? when(-24 * (Math.max(-startDays, 0) + 10)) : null;
    const documents = {};
    if (status !== 'DRAFT') documents.MAIN = `demo-ndoc-agr-${n}-main`;
    if (extra.signed) documents.SIGNED = `demo-ndoc-agr-${n}-signed`;
    Object.values(documents).forEach(doc);
    const history = [{ createdAt: when(-24 * 60), eventType: 'CREATED', actorName: 'Demo Org Administrator', actorRole: 'ORG_ADMIN' }];
    if (documents.MAIN) history.push({ createdAt: when(-24 * 59), eventType: 'DOCUMENT_UPLOADED', actorName: 'Demo Org Administrator', actorRole: 'ORG_ADMIN', kind: 'MAIN' });
    if (sentAt) history.push({ createdAt: sentAt, eventType: 'SENT', actorName: 'Demo Org Administrator', actorRole: 'ORG_ADMIN' });
    const accepted = reached >= 3 && status !== 'CANCELLED';
    if (reached >= 2 && status !== 'CANCELLED') history.push({ createdAt: sentAt, eventType: 'VIEWED', actorName: 'Partner representative', actorRole: 'PARTNER' });
    if (accepted) history.push({ createdAt: sentAt, eventType: 'ACCEPTED', actorName: 'Partner representative', actorRole: 'PARTNER' });
    if (reached >= 4) history.push({ createdAt: sentAt, eventType: 'ACTIVATED', actorName: 'Demo Org Administrator', actorRole: 'ORG_ADMIN' });
    if (status === 'TERMINATED') history.push({ createdAt: when(-24), eventType: 'TERMINATED', actorName: 'Demo Org Administrator', actorRole: 'ORG_ADMIN' });
    if (status === 'CANCELLED') history.push({ createdAt: when(-24), eventType: 'CANCELLED', actorName: 'Demo Org Administrator', actorRole: 'ORG_ADMIN' });
    put(store, 'network-agreements', {
      id, organizationId: org, providerId, agreementReference: `NET-AGR-${String(n).padStart(4, '0')}`, agreementType,
      agreementVersion: n === 1 ? 'v2' : 'v1', status, effectiveDate: dayAt(startDays), expiryDate: endDays === null ? null : dayAt(endDays), commercialModel,
      commercialTerms: extra.terms ?? {}, dataSharingRequired: extra.dataSharingRequired === true, slaRequired: agreementType === 'SERVICE_LEVEL_AGREEMENT',
      digitalAcceptanceRequired: true, documents, sentAt, viewedAt: reached >= 2 && status !== 'CANCELLED' ? sentAt : null,
      viewedByName: reached >= 2 && status !== 'CANCELLED' ? 'Partner representative' : null, acceptedAt: accepted ? sentAt : null,
      acceptedByName: accepted ? 'Partner representative' : null, acceptedIp: accepted ? '196.43.128.17' : null,
      acceptedDocumentSha256: accepted ? sha : null, terminationDate: status === 'TERMINATED' ? dayAt(-1) : null,
      terminationReason: extra.terminationReason ?? null, cancellationReason: extra.cancellationReason ?? null, history,
    }, at);
  }
  return `Service offerings: a master catalogue of ${CATALOG.length} (one switched off), ${OFFERINGS.length} offerings in every status and pricing `
    + `type (an ambulance per kilometre with a night surcharge, a live change pending); the main hospital verified but not accepting network bookings; `
    + `${AGREEMENTS.length} provider agreements in every status (NET-AGR-0005 accepted, waiting to be activated).`;
}

module.exports = { seedServices };
