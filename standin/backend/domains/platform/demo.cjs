'use strict';
// The platform's demo: a test hospital and an empty one beside this computer's organisation, a
// customised role default, website enquiries in each status, the console's plain feeds, and a
// trail entry by the super admin (a platform user with activity; the support admin has none).
// Safe to run again: each record is made once.

const audit = require('../audit/api.cjs');
const { ensureOrganisation, ROLE_DEFAULTS } = require('./api.cjs');
const { defaultsFor, MODULE_KEYS } = require('../../permissions.cjs');
const { ENQUIRIES, FEEDS } = require('./console.cjs');
const { ASSIGNMENTS, contentHash } = require('./assignments.cjs');
const { seedMedicines } = require('./medicines-demo.cjs');
const { RULES } = require('./assignment-rules.cjs');
const { seedCompliance } = require('./compliance-demo.cjs');

const HOSPITALS = [
  { id: 'demo-org-test', name: 'Training Hospital (test)', code: 'TST', isTest: true },
  { id: 'demo-org-empty', name: 'Kapchorwa Health Centre', code: 'KAP', isTest: false },
];

function seedDemo({ store, at, accounts }) {
  const put = (collection, record) => {
    if (store.get(collection, '', record.id)) return;
    store.insert(collection, '', { createdAt: at, updatedAt: at, ...record });
  };
  for (const h of HOSPITALS) {
    if (ensureOrganisation(store, h, at)) {
      store.update('organizations', '', { ...store.get('organizations', '', h.id), isTest: h.isTest, listingStatus: 'UNLISTED' });
    }
  }
  const own = store.query('organizations', '', { limit: 1 })[0];
  if (own && own.listingStatus === undefined) store.update('organizations', '', { ...own, isTest: false, listingStatus: 'LISTED', listingPublishedAt: at });

  // Reception may also delete appointments by the platform's default (a hospital's own change still wins).
  const reception = defaultsFor('RECEPTION').filter((g) => MODULE_KEYS.includes(g.feature))
    .map((g) => (g.feature === 'appointments' ? { ...g, canView: true, canCreate: true, canEdit: true, canDelete: true } : g));
  put(ROLE_DEFAULTS, { id: 'RECEPTION', perms: reception });

  const day = (n) => new Date(Date.parse(at) - n * 86_400_000).toISOString();
  [
    ['demo-enq-1', 'Grace Atim', 'grace.atim@example.org', 'Lira Community Clinic', 'We would like a demonstration for our two sites.', 'NEW', 1],
    ['demo-enq-2', 'Peter Okello', 'p.okello@example.org', 'Gulu Eye Centre', 'Does the system work offline at a rural site?', 'IN_PROGRESS', 4],
    ['demo-enq-3', 'Sarah Nanyonga', 'sarah@example.org', 'Masaka Dental', 'Pricing for a single-chair practice.', 'CLOSED', 12],
  ].forEach(([id, fullName, email, organisation, message, status, ago]) => put(ENQUIRIES, {
    id, fullName, email, organisation, message, status, source: 'website', createdAt: day(ago), updatedAt: day(ago),
  }));

  put(FEEDS, { id: 'practices', reply: { data: [
    { id: 'demo-prac-1', practiceName: 'Dr. Achieng Family Clinic', ownerName: 'Dr. Rose Achieng', district: 'Tororo', status: 'ACTIVE', staffLimit: 5, joinedAt: day(90) },
    { id: 'demo-prac-2', practiceName: 'Kisoro Dental Practice', ownerName: 'Dr. Ivan Habimana', district: 'Kisoro', status: 'PENDING', staffLimit: 3, joinedAt: day(6) },
  ] } });
  put(FEEDS, { id: 'seo', reply: { connected: true, connection: { property: 'https://veltora.example/', connectedAt: day(30) }, indexedPages: 0, lastCrawlAt: null,
    topQueries: [{ query: 'hospital software uganda', clicks: 0, impressions: 0 }] } });
  put(FEEDS, { id: 'launch-switches', reply: { data: [
    { id: 'demo-switch-1', key: 'public-booking', label: 'Public online booking', enabled: true, changedAt: day(20) },
    { id: 'demo-switch-2', key: 'network-marketplace', label: 'Network marketplace', enabled: false, changedAt: day(3) },
  ] } });
  put(FEEDS, { id: 'document-requests', reply: { data: [
    { id: 'demo-docreq-1', organisation: 'Elgon Partners Health', document: 'Facility licence', status: 'SENT', requestedAt: day(2) },
  ] } });

  put(FEEDS, { id: 'pilot-readiness', reply: {
    ready: false, partnersLive: 1, partnersNeeded: 3, medicinesListed: 3, checks: [
      { id: 'chk-1', check: 'Pharmacy partners signed', status: 'PARTIAL', detail: '1 of 3' },
      { id: 'chk-2', check: 'Medicines catalogue reviewed', status: 'COMPLETED', detail: 'Reviewed by the pharmacist lead' },
      { id: 'chk-3', check: 'Delivery zones published', status: 'PENDING', detail: null },
    ] } });
  put(FEEDS, { id: 'pharmacy-partners', reply: { data: [
    { id: 'demo-php-1', name: 'Mbale Central Pharmacy', district: 'Mbale', status: 'LIVE', joinedAt: day(40) },
    { id: 'demo-php-2', name: 'Tororo Chemists', district: 'Tororo', status: 'PENDING', joinedAt: day(2) },
  ] } });
  seedMedicines({ store, at, superAdmin: accounts.PLATFORM_SUPER_ADMIN });

  // Agreements assigned to this computer's organisation: one to accept, one accepted, one that
  // care consent completes; and the network practitioner's own code of conduct.
  const sections = (title) => [
    { heading: '1. Purpose', paragraphs: [`This ${title.toLowerCase()} sets out what each party undertakes.`] },
    { heading: '2. Obligations', paragraphs: ['Records are kept accurately and shared only as the law allows.', 'Breaches are reported within 72 hours.'] },
  ];
  const assignment = (id, code, title, versionLabel, acceptanceRoute, target, extra = {}) => put(ASSIGNMENTS, {
    id, code, title, versionLabel, acceptanceRoute, sections: sections(title), target, targetName: target.name ?? null, required: true,
    dueAt: day(-14), status: 'ASSIGNED', stages: {}, acceptance: null, ...extra,
  });
  const orgTarget = { type: 'ORGANISATION', organizationId: own?.id ?? null, name: own?.name ?? null };
  assignment('demo-asg-1', 'DPA', 'Data processing agreement', '3', 'ACCEPTANCE', orgTarget);
  const accepted = sections('Platform terms of service');
  const signer = accounts.INSTITUTIONAL_OWNER ?? accounts.ORG_ADMIN;
  assignment('demo-asg-2', 'TOS', 'Platform terms of service', '2', 'ACCEPTANCE', orgTarget, {
    status: 'COMPLETED', stages: { viewed: true, viewedAt: day(9), accepted: true, acceptedAt: day(8) }, dueAt: day(2),
    acceptance: { method: 'ACCEPTANCE', acceptedAt: day(8), userId: signer?.id ?? null, reference: 'ACC-demo-asg-2', contentHash: contentHash(accepted),
      signatory: { name: signer?.fullName ?? 'Demo Institutional Owner', role: signer?.role ?? 'INSTITUTIONAL_OWNER', organisation: own?.name ?? null } },
  });
  assignment('demo-asg-3', 'TELECONSENT', 'Telemedicine patient consent', '1', 'CARE_CONSENT', orgTarget, { required: false, dueAt: null });
  assignment('demo-asg-4', 'CONDUCT', 'Network practitioner code of conduct', '1', 'ACCEPTANCE', { type: 'ROLE', role: 'NETWORK_PRACTITIONER', name: 'Network practitioners' });
  seedCompliance({ store, at, accounts, sections });
  [
    ['demo-rule-1', 'DPA', 'Every organisation', 12, 'ACTIVE'],
    ['demo-rule-2', 'CONDUCT', 'Network practitioners', 24, 'INACTIVE'],
    ['demo-rule-3', 'TOS', 'Every organisation', 12, 'INACTIVE'],
  ].forEach(([id, document, assignTo, renewEveryMonths, activation]) => put(RULES, {
    id, document, assignTo, renewEveryMonths, activation, ...(activation === 'ACTIVE' ? { activatedAt: day(60), appliesFrom: day(60) } : {}),
  }));

  const superAdmin = accounts.PLATFORM_SUPER_ADMIN;
  if (superAdmin) {
    audit.record(store, { id: 'demo-audit-platform-1', action: 'UPDATE', entity: 'organizations', entityId: own?.id ?? '',
      user: { id: superAdmin.id, fullName: superAdmin.fullName, role: superAdmin.role }, createdAt: day(5) });
  }
  return ['Platform: a test hospital and an empty one, a customised reception role, three website enquiries, 300 medicines with three submitted images (two pending), four agreements assigned (one accepted, one completed by care consent), six compliance documents (versions in every state, one needing legal review), three assignment rules, and a super admin with history.'];
}

module.exports = { seedDemo };
