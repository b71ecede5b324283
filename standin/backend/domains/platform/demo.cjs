'use strict';
// The platform's demo: a test hospital and an empty one beside this computer's organisation, a
// customised role default, website enquiries in each status, the console's plain feeds, and a
// trail entry by the super admin (a platform user with activity; the support admin has none).
// Safe to run again: each record is made once.

const audit = require('../audit/api.cjs');
const { ensureOrganisation, ROLE_DEFAULTS } = require('./api.cjs');
const { defaultsFor, MODULE_KEYS } = require('../../permissions.cjs');
const { ENQUIRIES, FEEDS } = require('./console.cjs');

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
  put(FEEDS, { id: 'seo', reply: { connected: false, indexedPages: 0, lastCrawlAt: null,
    topQueries: [{ query: 'hospital software uganda', clicks: 0, impressions: 0 }] } });
  put(FEEDS, { id: 'launch-switches', reply: { data: [
    { id: 'demo-switch-1', key: 'public-booking', label: 'Public online booking', enabled: true, changedAt: day(20) },
    { id: 'demo-switch-2', key: 'network-marketplace', label: 'Network marketplace', enabled: false, changedAt: day(3) },
  ] } });
  put(FEEDS, { id: 'document-requests', reply: { data: [
    { id: 'demo-docreq-1', organisation: 'Elgon Partners Health', document: 'Facility licence', status: 'SENT', requestedAt: day(2) },
  ] } });

  const superAdmin = accounts.PLATFORM_SUPER_ADMIN;
  if (superAdmin) {
    audit.record(store, { id: 'demo-audit-platform-1', action: 'UPDATE', entity: 'organizations', entityId: own?.id ?? '',
      user: { id: superAdmin.id, fullName: superAdmin.fullName, role: superAdmin.role }, createdAt: day(5) });
  }
  return ['Platform: a test hospital and an empty one, a customised reception role, three website enquiries, and a super admin with history.'];
}

module.exports = { seedDemo };
