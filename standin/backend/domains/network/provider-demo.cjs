'use strict';
// The demo's partner providers: the demo organisation's hospital on the main site with its
// units and an independent affiliate, partners in all nine statuses, facility credentials
// pending, near expiry (one with its renewal waiting, one without) and past it, rejected with notes, representatives in each invitation
// state; and a second organisation (written through the platform's api.cjs, since the network
// seeds before the platform) with a submitted clinic and its pending licence. Fixed ids: a
// second run keeps what is there.

const platform = require('../platform/api.cjs');
const { PROFILE_KEYS } = require('./providers.cjs');

const DAY = 86_400_000;
const SECOND_ORG = { id: 'demo-org-elgon-partners', name: 'Elgon Partners Health', code: 'EPH' };

function put(store, collection, record, at) {
  if (store.get(collection, '', record.id)) return false;
  store.insert(collection, '', { ...record, createdAt: record.createdAt ?? at, updatedAt: record.updatedAt ?? at });
  return true;
}

// [id, legal name, trading name, type, status, status reason, link {parent, ownership, site}]
const PROVIDERS = [
  ['demo-npp-main', 'Demo Health Group Main Hospital Ltd', 'Main Hospital', 'HOSPITAL', 'ACTIVE', null, { site: 'main' }],
  ['demo-npp-1', 'Mbale Regional Imaging Centre Ltd', 'Mbale Regional Imaging Centre', 'IMAGING_CENTRE', 'ACTIVE', null, {}],
  ['demo-npp-2', 'Elgon Specialist Clinic Ltd', 'Elgon Specialist Clinic', 'SPECIALIST_CENTRE', 'ACTIVE', null, {}],
  ['demo-npp-3', 'Tororo Community Pharmacy Ltd', 'Tororo Community Pharmacy', 'PHARMACY', 'SUSPENDED',
    'Pharmacy licence lapsed; suspended until the renewal is verified.', {}],
  ['demo-npp-4', 'Kapchorwa Maternity Home', null, 'HOSPITAL', 'ACTIVE', null, {}],
  ['demo-npp-rx', 'Main Hospital Pharmacy', null, 'PHARMACY', 'DRAFT', null, { parent: 'demo-npp-main', ownership: 'HOSPITAL_OWNED', site: 'main' }],
  ['demo-npp-lab', 'Main Hospital Laboratory', null, 'LABORATORY', 'APPLICATION_SUBMITTED', null,
    { parent: 'demo-npp-main', ownership: 'HOSPITAL_OWNED', site: 'main' }],
  ['demo-npp-aff', 'Nkokonjeru Family Clinic Ltd', 'Nkokonjeru Family Clinic', 'CLINIC', 'UNDER_REVIEW', null,
    { parent: 'demo-npp-main', ownership: 'INDEPENDENT_AFFILIATED' }],
  ['demo-npp-5', 'Sironko Ambulance Service', null, 'AMBULANCE_SERVICE', 'VERIFIED', null, {}],
  ['demo-npp-6', 'Busia Eye Care Centre', null, 'EYE_CARE_CENTRE', 'EXPIRED', null, {}],
  ['demo-npp-7', 'Quick Smile Dental Clinic', null, 'DENTAL_CLINIC', 'REJECTED', 'The facility licence does not match the regulator\'s register.', {}],
  ['demo-npp-8', 'Old Town Physiotherapy', null, 'PHYSIOTHERAPY', 'TERMINATED', 'The practice closed in March.', {}],
];

// [id, provider, name, address, city, region, primary]
const LOCATIONS = [
  ['demo-npl-main', 'demo-npp-main', 'Main Hospital', 'Plot 12 Pallisa Road', 'Mbale', 'Eastern', true],
  ['demo-npl-1', 'demo-npp-1', 'Main imaging suite', 'Plot 3 Republic Street', 'Mbale', 'Eastern', true],
  ['demo-npl-2', 'demo-npp-1', 'Town outreach unit', 'Plot 40 Kumi Road', 'Mbale', 'Eastern', false],
  ['demo-npl-3', 'demo-npp-2', 'Elgon clinic', 'Plot 8 Cathedral Avenue', 'Mbale', 'Eastern', true],
  ['demo-npl-4', 'demo-npp-3', 'Tororo branch', 'Plot 21 Mbale Road', 'Tororo', 'Eastern', true],
  ['demo-npl-5', 'demo-npp-4', 'Kapchorwa ward', 'Hospital Lane', 'Kapchorwa', 'Eastern', true],
  ['demo-npl-rx', 'demo-npp-rx', 'Outpatient pharmacy', 'Plot 12 Pallisa Road', 'Mbale', 'Eastern', true],
  ['demo-npl-lab', 'demo-npp-lab', 'Main laboratory', 'Plot 12 Pallisa Road', 'Mbale', 'Eastern', true],
  ['demo-npl-aff', 'demo-npp-aff', 'Nkokonjeru clinic', 'Trading Centre', 'Nkokonjeru', 'Central', true],
  ['demo-npl-6', 'demo-npp-5', 'Sironko base', 'Sironko Town Council', 'Sironko', 'Eastern', true],
  ['demo-npl-7', 'demo-npp-6', 'Busia eye centre', 'Plot 5 Custom Road', 'Busia', 'Eastern', true],
  ['demo-npl-8', 'demo-npp-7', 'Dental rooms', 'Plot 2 Naboa Road', 'Mbale', 'Eastern', true],
  ['demo-npl-9', 'demo-npp-8', 'Old Town rooms', 'Plot 17 Masaba Road', 'Mbale', 'Eastern', true],
];

// [id, provider, type, number, days to expiry (null: none), status, extra]
const CREDENTIALS = [
  ['demo-nfc-main', 'demo-npp-main', 'FACILITY_LICENCE', 'UMDPC/H/0042', 300, 'VERIFIED', {}],
  ['demo-nfc-1', 'demo-npp-1', 'FACILITY_LICENCE', 'UMDPC/F/1180', 400, 'VERIFIED', {}],
  ['demo-nfc-1b', 'demo-npp-1', 'DIAGNOSTIC_OR_IMAGING_LICENCE', 'AEC/IMG/233', 400, 'VERIFIED', {}],
  ['demo-nfc-2', 'demo-npp-2', 'FACILITY_LICENCE', 'UMDPC/F/2291', 20, 'VERIFIED', {}],
  ['demo-nfc-2r', 'demo-npp-2', 'FACILITY_LICENCE', 'UMDPC/F/2291-R', 385, 'PENDING', { replacesCredentialId: 'demo-nfc-2', png: true }],
  ['demo-nfc-3', 'demo-npp-3', 'FACILITY_LICENCE', 'UMDPC/F/3310', 200, 'VERIFIED', {}],
  ['demo-nfc-3p', 'demo-npp-3', 'PHARMACY_LICENCE', 'NDA/PH/7781', -10, 'VERIFIED', {}],
  ['demo-nfc-4', 'demo-npp-4', 'FACILITY_LICENCE', 'UMDPC/H/0913', 250, 'VERIFIED', {}],
  ['demo-nfc-lab', 'demo-npp-lab', 'FACILITY_LICENCE', 'UMDPC/L/5521', 365, 'PENDING', {}],
  ['demo-nfc-aff', 'demo-npp-aff', 'FACILITY_LICENCE', 'UMDPC/F/6604', 180, 'VERIFIED', {}],
  ['demo-nfc-affi', 'demo-npp-aff', 'PROFESSIONAL_INDEMNITY', 'ICEA/PI/2210', 330, 'PENDING', { png: true }],
  ['demo-nfc-5', 'demo-npp-5', 'FACILITY_LICENCE', 'UMDPC/F/7012', 300, 'VERIFIED', {}],
  ['demo-nfc-5a', 'demo-npp-5', 'AMBULANCE_LICENCE', 'MOH/AMB/118', 25, 'VERIFIED', {}],
  ['demo-nfc-6', 'demo-npp-6', 'FACILITY_LICENCE', 'UMDPC/F/8120', -30, 'VERIFIED', {}],
  ['demo-nfc-7', 'demo-npp-7', 'FACILITY_LICENCE', 'UMDPC/F/9999', 200, 'REJECTED',
    { verificationNotes: 'The licence number does not match the regulator\'s register.', requestReplacement: true }],
];

function seedPartnerProviders({ store, at, sites, DEMO_PDF, DEMO_PNG }) {
  const org = sites.main.organizationId ? String(sites.main.organizationId) : null;
  if (!org || store.get('network-providers', '', 'demo-npp-main')) return null;
  const nowMs = Date.parse(at);
  const dayAt = (n) => new Date(nowMs + n * DAY).toISOString().slice(0, 10);
  const when = (hours) => new Date(nowMs + hours * 3600000).toISOString();
  const doc = (id, owner, png) => put(store, 'network-documents', { id, organizationId: owner, fileName: png ? 'licence.png' : 'licence.pdf',
    contentType: png ? 'image/png' : 'application/pdf', size: (png ? DEMO_PNG : DEMO_PDF).length, data: (png ? DEMO_PNG : DEMO_PDF).toString('base64') }, at);
  doc('demo-ndoc-fac-pdf', org, false);
  doc('demo-ndoc-fac-png', org, true);

  // The end of the licence in force that ends first, as providers.cjs keeps it.
  const licenceOf = new Map();
  for (const [, providerId, , , days, status] of CREDENTIALS) {
    if (status !== 'VERIFIED' || days === null) continue;
    if (!licenceOf.has(providerId) || dayAt(days) < licenceOf.get(providerId)) licenceOf.set(providerId, dayAt(days));
  }
  const primaryCity = new Map(LOCATIONS.filter((l) => l[6]).map((l) => [l[1], l[4]]));
  const provider = (owner, [id, legalEntityName, tradingName, providerType, networkStatus, statusReason, link]) => {
    const record = {
      id, organizationId: owner, legalEntityName, providerType, ...Object.fromEntries(PROFILE_KEYS.map((k) => [k, null])), tradingName,
      primaryContactName: 'Facility administrator', primaryContactEmail: `admin@${id.replace('demo-npp-', 'p')}.example.org`, primaryContactPhone: '+256 700 100 200',
      notes: null, publicDirectoryListed: null, networkStatus, statusReason, statusHistory: [],
      linkedOrganizationId: link.site ? owner : null, linkedSiteId: link.site === 'main' ? sites.main.id : null,
      parentProviderId: link.parent ?? null, ownershipType: link.ownership ?? null,
      // The short names the network's other pages read.
      name: tradingName || legalEntityName, code: null, city: primaryCity.get(id) ?? null, accreditationExpiryDate: licenceOf.get(id) ?? null,
    };
    const before = store.get('network-providers', '', id);
    // A folder seeded before providers had their profile: the partner keeps its id, status and history.
    if (before && !before.legalEntityName) {
      store.update('network-providers', '', { ...before, ...record, networkStatus: before.networkStatus ?? networkStatus, updatedAt: at });
    }
    else put(store, 'network-providers', record, at);
  };
  const location = (owner, [id, providerId, locationName, addressLine1, cityOrDistrict, region, isPrimary]) => {
    const record = { id, organizationId: owner, providerId, locationName, name: locationName, addressLine1, addressLine2: null, cityOrDistrict,
      city: cityOrDistrict, region, country: 'Uganda', telephone: '+256 700 100 300', email: null, latitude: null, longitude: null,
      operatingHours: { text: 'Mon–Sat 08:00–18:00' }, isPrimary, isActive: true };
    const before = store.get('network-provider-locations', '', id);
    if (before && !before.locationName) store.update('network-provider-locations', '', { ...before, ...record, updatedAt: at });
    else put(store, 'network-provider-locations', record, at);
  };
  const credential = (owner, [id, providerId, credentialType, credentialNumber, days, status, extra]) => {
    const { png, ...rest } = extra;
    put(store, 'network-facility-credentials', {
      id, ownerOrganizationId: owner, providerId, credentialType, credentialNumber, issuingAuthority: credentialType === 'PHARMACY_LICENCE'
        ? 'National Drug Authority' : 'Medical and Dental Practitioners Council', issuedDate: dayAt((days ?? 0) - 365),
      expiryDate: days === null ? null : dayAt(days), locationId: null, replacesCredentialId: null, replacedById: null,
      isCurrent: status === 'VERIFIED', verificationStatus: status, verificationMethod: status === 'VERIFIED' ? 'REGULATOR_REGISTER_CHECK' : null,
      verificationSource: status === 'VERIFIED' ? 'Public register' : null, verificationNotes: null,
      verifiedAt: status === 'VERIFIED' ? when(-24 * 30) : null, requestReplacement: false,
      documentId: owner === org ? (png ? 'demo-ndoc-fac-png' : 'demo-ndoc-fac-pdf') : 'demo-ndoc-o2-pdf', ...rest,
    }, at);
  };

  PROVIDERS.forEach((p) => provider(org, p));
  LOCATIONS.forEach((l) => location(org, l));
  CREDENTIALS.forEach((c) => credential(org, c));

  // Representatives of the imaging centre and the affiliate, one in each invitation state.
  const rep = (id, providerId, firstName, lastName, invitation) => put(store, 'network-provider-representatives', {
    id, organizationId: org, providerId, firstName, lastName, name: `${firstName} ${lastName}`,
    email: `${firstName.toLowerCase()}.${lastName.toLowerCase()}@${providerId.replace('demo-npp-', 'p')}.example.org`, invitation,
  }, at);
  rep('demo-nrep-1', 'demo-npp-1', 'Grace', 'Namono', { sentAt: when(-24 * 20), expiresAt: when(-24 * 17), acceptedAt: when(-24 * 19), revokedAt: null });
  rep('demo-nrep-2', 'demo-npp-1', 'Isaac', 'Wafula', { sentAt: when(-24 * 10), expiresAt: when(-24 * 7), acceptedAt: null, revokedAt: when(-24 * 2) });
  rep('demo-nrep-3', 'demo-npp-aff', 'Sarah', 'Nakiwala', { sentAt: when(-12), expiresAt: when(60), acceptedAt: null, revokedAt: null });
  rep('demo-nrep-4', 'demo-npp-aff', 'Moses', 'Kiplagat', { sentAt: when(-24 * 5), expiresAt: when(-24 * 2), acceptedAt: null, revokedAt: null });

  // The second organisation: a clinic that applied, its licence waiting for the verification staff.
  platform.ensureOrganisation(store, SECOND_ORG, at);
  doc('demo-ndoc-o2-pdf', SECOND_ORG.id, false);
  provider(SECOND_ORG.id, ['demo-npp-o2-1', 'Elgon Community Clinic Ltd', 'Elgon Community Clinic', 'CLINIC', 'APPLICATION_SUBMITTED', null, {}]);
  location(SECOND_ORG.id, ['demo-npl-o2-1', 'demo-npp-o2-1', 'Elgon community clinic', 'Plot 9 Bumbo Road', 'Bududa', 'Eastern', true]);
  credential(SECOND_ORG.id, ['demo-nfc-o2-1', 'demo-npp-o2-1', 'FACILITY_LICENCE', 'UMDPC/F/4410', 365, 'PENDING', {}]);

  return `Partner providers: the main hospital with two units and an affiliate, ${PROVIDERS.length} in all across the nine statuses, `
    + 'credentials pending, expiring, lapsed and rejected, four representatives; a second organisation, '
    + `${SECOND_ORG.name}, with a submitted clinic whose licence waits for review.`;
}

module.exports = { seedPartnerProviders, SECOND_ORG };
