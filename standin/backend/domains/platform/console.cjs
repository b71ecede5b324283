'use strict';
// The platform console: the hospitals (the platform's organisations) with their counts, and what
// the platform's staff do to them (rename, read the public listing, move one hospital's data into
// another after a step-up, delete an empty one, create one with its administrator); the
// platform's own users; the website's enquiries; the console's plain reads; and the cache page.
// This computer's own organisation is the first on record: never deleted, never moved.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const orgsetup = require('../orgsetup/api.cjs');
const patients = require('../patients/api.cjs');
const staff = require('../staff/api.cjs');
const audit = require('../audit/api.cjs');
const signin = require('../signin/api.cjs');
const network = require('../network/api.cjs');
const { PLATFORM_ROLES, organisationById } = require('./api.cjs');

const ORGANIZATIONS = 'organizations';
const ENQUIRIES = 'platform-enquiries';
const FEEDS = 'platform-feeds';
const ENQUIRY_STATUSES = ['NEW', 'IN_PROGRESS', 'CLOSED'];
// A new hospital's welcome e-mail cannot reach this domain (the demo's undeliverable address).
const UNDELIVERABLE = /@bounce\.invalid$/i;
const EMAIL = /^[^@\s]+@[^@\s]+\.[^@\s]+$/;

const firstOrganisationId = (store) => store.query(ORGANIZATIONS, '', { limit: 1 })[0]?.id ?? null;

// A hospital as the console lists it: the organisation with its counts. `known` (the list's):
// every site and account read once for all the rows, not once a row.
function hospitalRow(app, org, known = null) {
  const sites = known ? (known.sitesByOrg.get(String(org.id)) ?? []) : orgsetup.sitesOfOrganisation(app.store, org.id);
  const siteIds = sites.map((s) => String(s.id));
  const wanted = new Set(siteIds);
  const accounts = known ? known.accounts : (siteIds.length ? staff.accountsAt(app, siteIds) : []);
  return {
    id: org.id, name: org.name ?? '', code: org.code ?? null, isActive: org.isActive !== false, isTest: org.isTest === true,
    listingStatus: org.listingStatus ?? 'UNLISTED', sites: sites.length,
    users: siteIds.length ? accounts.filter((a) => (a.siteIds ?? []).some((s) => wanted.has(String(s)))).length : 0,
    patients: patients.patientCountAt(app.store, siteIds), createdAt: org.createdAt ?? null,
  };
}

function hospitalOf(ctx) {
  const org = organisationById(ctx.app.store, ctx.params.id);
  if (!org) throw notFound();
  return org;
}

// GET /api/platform/hospitals: {data}.
function listHospitals(ctx) {
  const { app } = ctx;
  const sitesByOrg = new Map();
  for (const s of orgsetup.siteList(app.store)) {
    const key = String(s.organizationId);
    sitesByOrg.set(key, [...(sitesByOrg.get(key) ?? []), s]);
  }
  const known = { sitesByOrg, accounts: staff.accountsAt(app, [...new Set([...sitesByOrg.values()].flat().map((s) => s.id))]) };
  return { status: 200, body: { data: app.store.list(ORGANIZATIONS).map((o) => hospitalRow(app, o, known)) } };
}

// PATCH /api/platform/hospitals/:id {name}
async function renameHospital(ctx) {
  const body = await readJsonObject(ctx.req);
  const name = fields.text(body, 'name', 'The name', { required: true, max: 200 });
  if (name.length < 2) throw new HttpError(400, 'BAD_FIELD', 'The name needs at least 2 characters.', { field: 'name' });
  const org = hospitalOf(ctx);
  const next = { ...org, name, updatedAt: now() };
  ctx.app.store.update(ORGANIZATIONS, '', next);
  return { status: 200, body: hospitalRow(ctx.app, next) };
}

// GET /api/platform/hospitals/:id/listing-status: what the public directory shows of it.
function listingStatus(ctx) {
  const org = hospitalOf(ctx);
  const row = hospitalRow(ctx.app, org);
  const sites = orgsetup.sitesOfOrganisation(ctx.app.store, org.id);
  const status = org.listingStatus ?? 'UNLISTED';
  return {
    status: 200,
    body: {
      organisation: { id: org.id, name: row.name }, listingStatus: status, listed: status === 'LISTED',
      publishedAt: org.listingPublishedAt ?? null, reason: status === 'LISTED' ? null : (org.listingReason ?? 'The hospital has not asked to be listed.'),
      sites: sites.map((s) => ({ name: s.name, code: s.code })),
    },
  };
}

const confirmed = (body, org) => {
  const typed = fields.text(body, 'confirmName', 'The confirmation', { required: true, max: 200 });
  if (typed.toLowerCase() !== String(org.name ?? '').trim().toLowerCase()) {
    throw new HttpError(400, 'BAD_FIELD', 'Type the hospital\'s name exactly to confirm.', { field: 'confirmName' });
  }
};

// POST /api/platform/hospitals/:id/move-data {targetId, confirmName}: every site of the hospital,
// with the accounts and records at them, into the target, in one transaction. Needs the caller's
// fresh step-up; the target is another hospital, never a test one; this computer's own
// organisation is never the one moved.
async function moveData(ctx) {
  signin.requireStepUp(ctx);
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = hospitalOf(ctx);
  const targetId = fields.id(body, 'targetId', 'The hospital to move to');
  confirmed(body, org);
  const target = organisationById(store, targetId);
  if (!target) throw new HttpError(400, 'BAD_FIELD', 'The hospital to move to is not on record.', { field: 'targetId' });
  if (String(target.id) === String(org.id)) throw new HttpError(400, 'BAD_FIELD', 'Choose another hospital to move the data to.', { field: 'targetId' });
  if (target.isTest === true) throw new HttpError(400, 'BAD_FIELD', 'Data is never moved into a test hospital.', { field: 'targetId' });
  if (String(org.id) === String(firstOrganisationId(store))) {
    throw new HttpError(409, 'OWN_ORGANISATION', 'This computer\'s own organisation keeps its data.');
  }
  const at = now();
  const moved = store.transaction(() => {
    const count = orgsetup.moveSites(store, org.id, target.id, at);
    store.update(ORGANIZATIONS, '', { ...target, updatedAt: at });
    store.update(ORGANIZATIONS, '', { ...store.get(ORGANIZATIONS, '', org.id), updatedAt: at });
    return count;
  });
  return { status: 200, body: { movedSites: moved, from: hospitalRow(ctx.app, store.get(ORGANIZATIONS, '', org.id)), to: hospitalRow(ctx.app, target) } };
}

// DELETE /api/platform/hospitals/:id {confirmName}: only an empty hospital without history;
// never this computer's own.
async function deleteHospital(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = hospitalOf(ctx);
  confirmed(body, org);
  if (String(org.id) === String(firstOrganisationId(store))) {
    throw new HttpError(409, 'OWN_ORGANISATION', 'This computer\'s own organisation cannot be deleted.');
  }
  const row = hospitalRow(ctx.app, org);
  if (row.sites > 0 || row.users > 0 || row.patients > 0) {
    throw new HttpError(409, 'HAS_RECORDS', `${row.name} still has ${row.sites} sites, ${row.users} users and ${row.patients} patients. Move its data first.`);
  }
  store.remove(ORGANIZATIONS, '', org.id);
  return { status: 200, body: { deleted: true } };
}

const ADMIN_FIELDS = {
  organisationName: ['The hospital name', 200], adminFirstName: ['The administrator\'s first name', 100],
  adminLastName: ['The administrator\'s last name', 100], adminEmail: ['The administrator\'s e-mail address', 254],
};

// POST /api/platform/organisations {organisationName, adminFirstName, adminLastName, adminEmail}:
// the hospital with its first site and its ORG_ADMIN on a temporary password; {emailStatus}.
async function createOrganisation(ctx) {
  const body = await readJsonObject(ctx.req);
  const { app } = ctx;
  const given = Object.fromEntries(Object.entries(ADMIN_FIELDS).map(([k, [label, max]]) => [k, fields.text(body, k, label, { required: true, max })]));
  if (given.organisationName.length < 2) throw new HttpError(400, 'BAD_FIELD', 'The hospital name needs at least 2 characters.', { field: 'organisationName' });
  const email = given.adminEmail.toLowerCase();
  if (!EMAIL.test(email)) throw new HttpError(400, 'BAD_FIELD', 'The administrator\'s e-mail address is not valid.', { field: 'adminEmail' });
  if (staff.emailTaken(app, email)) throw new HttpError(409, 'EMAIL_TAKEN', 'An account with this e-mail address already exists.', { field: 'adminEmail' });
  const at = now();
  const orgId = newId();
  const siteId = newId();
  const code = given.organisationName.replace(/[^A-Za-z]/g, '').slice(0, 4).toUpperCase() || 'HOSP';
  app.store.transaction(() => {
    app.store.insert(ORGANIZATIONS, '', { id: orgId, name: given.organisationName, code, isActive: true, isTest: false, listingStatus: 'UNLISTED', createdAt: at, updatedAt: at });
    orgsetup.addSite(app.store, { id: siteId, organizationId: orgId, name: given.organisationName, code: `${code}-1`, at });
  });
  // The temporary password reaches the administrator by the welcome e-mail alone.
  const temporary = require('node:crypto').randomBytes(12).toString('base64url');
  const admin = await staff.makeTemporaryAccount(app, {
    fullName: `${given.adminFirstName} ${given.adminLastName}`, email, role: 'ORG_ADMIN', password: temporary, siteIds: [siteId],
  });
  const emailStatus = UNDELIVERABLE.test(email) ? 'FAILED' : 'SENT';
  return { status: 201, body: { organisation: hospitalRow(app, app.store.get(ORGANIZATIONS, '', orgId)), admin: { id: admin.id, fullName: admin.fullName, email }, emailStatus } };
}

// GET /api/platform/users: {data}, the platform's own staff.
function listUsers(ctx) {
  const rows = staff.accountsWithRoles(ctx.app, PLATFORM_ROLES).map(({ siteIds, ...a }) => ({
    ...a, hasActivity: audit.hasActivity(ctx.app.store, a.id),
  }));
  return { status: 200, body: { data: rows } };
}

function platformUser(ctx) {
  const found = staff.accountsWithRoles(ctx.app, PLATFORM_ROLES).find((a) => String(a.id) === ctx.params.id);
  if (!found) throw notFound();
  return found;
}

const notYourself = (what) => new HttpError(409, 'OWN_ACCOUNT', `You cannot ${what} your own account.`);

// PATCH /api/platform/users/:id {isActive}
async function patchUser(ctx) {
  const body = await readJsonObject(ctx.req);
  const isActive = fields.flag(body, 'isActive', 'Active', { fallback: null });
  if (typeof isActive !== 'boolean') throw new HttpError(400, 'MISSING_FIELD', 'Say whether the account is active.', { field: 'isActive' });
  const user = platformUser(ctx);
  if (!isActive && user.id === ctx.session.user.id) throw notYourself('deactivate');
  return { status: 200, body: staff.setAccountActive(ctx.app, user.id, isActive) };
}

// DELETE /api/platform/users/:id: removed, or only deactivated when it has recorded activity.
function deleteUser(ctx) {
  const user = platformUser(ctx);
  if (user.id === ctx.session.user.id) throw notYourself('delete');
  if (audit.hasActivity(ctx.app.store, user.id)) {
    staff.setAccountActive(ctx.app, user.id, false);
    return { status: 200, body: { deleted: false, deactivated: true, message: 'The account has recorded activity, so it was deactivated instead.' } };
  }
  staff.removeAccount(ctx.app, user.id);
  return { status: 200, body: { deleted: true, deactivated: false } };
}

// POST /api/platform/users {firstName, lastName, email, role, password, authorisation: {note}}:
// a platform administrator on a temporary password (changed at the first sign-in); needs the
// creator's fresh step-up. The note goes to the audit events with the creation.
async function createUser(ctx) {
  signin.requireStepUp(ctx);
  const body = await readJsonObject(ctx.req);
  const { app } = ctx;
  const firstName = fields.text(body, 'firstName', 'The first name', { required: true, max: 100 });
  const lastName = fields.text(body, 'lastName', 'The last name', { required: true, max: 100 });
  const email = fields.text(body, 'email', 'The e-mail address', { required: true, max: 254 }).toLowerCase();
  if (!EMAIL.test(email)) throw new HttpError(400, 'BAD_FIELD', 'The e-mail address is not valid.', { field: 'email' });
  const role = fields.oneOf(body, 'role', 'The platform role', PLATFORM_ROLES);
  const password = typeof body.password === 'string' ? body.password : '';
  if ([...password].length < 12) throw new HttpError(400, 'WEAK_PASSWORD', 'The temporary password needs at least 12 characters.', { field: 'password' });
  const authorisation = fields.record(body, 'authorisation', 'The authorisation', { required: false, fallback: {} }) ?? {};
  const note = fields.text(authorisation, 'note', 'The note', { multiline: true, max: 1000 }) || null;
  if (staff.emailTaken(app, email)) throw new HttpError(409, 'EMAIL_TAKEN', 'An account with this e-mail address already exists.', { field: 'email' });
  const made = await staff.makeTemporaryAccount(app, { fullName: `${firstName} ${lastName}`, email, role, password, siteIds: [] });
  audit.recordEvent(app.store, { action: 'PLATFORM_ADMIN_CREATED', session: ctx.session, subjectId: made.id, reason: note, details: { role } });
  return { status: 201, body: { id: made.id, fullName: made.fullName, email, role, mustChangePassword: true } };
}

// GET /api/admin/enquiries: {data}, newest first.
function listEnquiries(ctx) {
  return { status: 200, body: { data: ctx.app.store.list(ENQUIRIES).reverse() } };
}

// PATCH /api/admin/enquiries/:id {status}
async function patchEnquiry(ctx) {
  const body = await readJsonObject(ctx.req);
  const status = fields.oneOf(body, 'status', 'The status', ENQUIRY_STATUSES);
  const enquiry = ctx.app.store.get(ENQUIRIES, '', ctx.params.id);
  if (!enquiry) throw notFound();
  const next = { ...enquiry, status, updatedAt: now() };
  ctx.app.store.update(ENQUIRIES, '', next);
  return { status: 200, body: next };
}

// GET /api/platform/document-reviews?status=&type=&q=: {data, canReview}; the verification staff
// decide them (the network's verify and reject, naming the owner as `organizationId`).
function documentReviews(ctx) {
  const p = ctx.url.searchParams;
  const data = network.credentialsForReview(ctx.app.store, { status: p.get('status') ?? '', type: p.get('type') ?? '', q: p.get('q') ?? '' });
  return { status: 200, body: { data, canReview: PLATFORM_ROLES.includes(ctx.session.user.role) } };
}

// The console's plain reads, kept as the platform's feeds (one record per feed, its reply in
// `reply`): independent practices, search intelligence, launch switches, document requests, and
// the marketplace's readiness and pharmacy partners (the medicines and their images are
// medicines.cjs's records, the assignment rules assignment-rules.cjs's).
const feed = (name, empty) => (ctx) => ({ status: 200, body: ctx.app.store.get(FEEDS, '', name)?.reply ?? empty });

// DELETE /api/platform/seo/gsc/connection: the search intelligence left without its Search Console
// connection (connecting again is done on the website); {connected: false}.
function disconnectSearchConsole(ctx) {
  const { store } = ctx.app;
  return store.transaction(() => {
    const held = store.get(FEEDS, '', 'seo');
    if (held?.reply?.connected !== true) throw new HttpError(409, 'NOT_CONNECTED', 'Search Console is not connected.');
    const at = now();
    store.update(FEEDS, '', { ...held, reply: { ...held.reply, connected: false, connection: null, disconnectedAt: at }, updatedAt: at });
    return { status: 200, body: { connected: false, disconnectedAt: at } };
  });
}

// The cache page. This stand-in keeps no server cache: clearing answers what there was (nothing
// is deleted); maintenance analyses and checkpoints the records file.
function dbStats(ctx) {
  const { db } = ctx.app.store;
  const pages = db.pragma('page_count', { simple: true });
  const pageSize = db.pragma('page_size', { simple: true });
  return {
    status: 200,
    body: {
      engine: 'SQLite', databaseSizeBytes: pages * pageSize, freePages: db.pragma('freelist_count', { simple: true }),
      records: db.prepare('SELECT COUNT(*) AS n FROM records').get().n,
      collections: db.prepare('SELECT COUNT(DISTINCT collection) AS n FROM records').get().n,
      auditEntries: db.prepare('SELECT COUNT(*) AS n FROM audit_log').get().n,
      lastMaintenanceAt: ctx.app.store.get(FEEDS, '', 'maintenance')?.reply?.at ?? null,
    },
  };
}

function clearCaches() {
  return { status: 200, body: { cleared: true, entries: 0 } };
}

function maintenance(ctx) {
  const { store } = ctx.app;
  store.db.exec('ANALYZE');
  const at = now();
  const held = store.get(FEEDS, '', 'maintenance');
  const record = { id: 'maintenance', reply: { at }, createdAt: held?.createdAt ?? at, updatedAt: at };
  if (held) store.update(FEEDS, '', record); else store.insert(FEEDS, '', record);
  return { status: 200, body: { started: true, at } };
}

const PLATFORM = { roles: [...PLATFORM_ROLES] };
const SUPER = { roles: ['PLATFORM_SUPER_ADMIN'] };
const H = '/api/platform/hospitals';

const routes = [
  { method: 'GET', path: H, handler: listHospitals, needs: PLATFORM },
  { method: 'PATCH', path: `${H}/:id`, fields: { name: { kind: 'text', max: 200, required: true } }, handler: renameHospital, needs: PLATFORM },
  { method: 'GET', path: `${H}/:id/listing-status`, handler: listingStatus, needs: PLATFORM },
  { method: 'POST', path: `${H}/:id/move-data`, fields: { targetId: 'id', confirmName: { kind: 'text', max: 200, required: true } }, handler: moveData, needs: SUPER },
  { method: 'DELETE', path: `${H}/:id`, fields: { confirmName: { kind: 'text', max: 200, required: true } }, handler: deleteHospital, needs: SUPER },
  { method: 'POST', path: '/api/platform/organisations', fields: {
    organisationName: { kind: 'text', max: 200, required: true }, adminFirstName: { kind: 'text', max: 100, required: true },
    adminLastName: { kind: 'text', max: 100, required: true }, adminEmail: { kind: 'text', max: 254, required: true } },
  handler: createOrganisation, needs: PLATFORM },
  { method: 'GET', path: '/api/platform/users', handler: listUsers, needs: SUPER },
  { method: 'POST', path: '/api/platform/users', fields: { firstName: { kind: 'text', max: 100, required: true }, lastName: { kind: 'text', max: 100, required: true },
    email: { kind: 'text', max: 254, required: true }, role: PLATFORM_ROLES, password: { kind: 'text', max: 200, required: true },
    authorisation: 'record' }, handler: createUser, needs: SUPER },
  { method: 'PATCH', path: '/api/platform/users/:id', fields: { isActive: 'flag' }, handler: patchUser, needs: SUPER },
  { method: 'DELETE', path: '/api/platform/users/:id', fields: {}, handler: deleteUser, needs: SUPER },
  { method: 'GET', path: '/api/admin/enquiries', handler: listEnquiries, needs: PLATFORM },
  { method: 'PATCH', path: '/api/admin/enquiries/:id', fields: { status: ENQUIRY_STATUSES }, handler: patchEnquiry, needs: PLATFORM },
  { method: 'GET', path: '/api/platform/practices', handler: feed('practices', { data: [] }), needs: PLATFORM },
  { method: 'GET', path: '/api/platform/seo/intelligence', handler: feed('seo', { connected: false }), needs: PLATFORM },
  { method: 'DELETE', path: '/api/platform/seo/gsc/connection', fields: {}, handler: disconnectSearchConsole, needs: PLATFORM },
  { method: 'GET', path: '/api/platform/launch-switches', handler: feed('launch-switches', { data: [] }), needs: PLATFORM },
  { method: 'GET', path: '/api/platform/document-reviews', handler: documentReviews, needs: PLATFORM },
  { method: 'GET', path: '/api/platform/document-requests', handler: feed('document-requests', { data: [] }), needs: PLATFORM },
  { method: 'GET', path: '/api/network/marketplace/pilot-readiness', handler: feed('pilot-readiness', { ready: false }), needs: PLATFORM },
  { method: 'GET', path: '/api/network/pharmacy/partners', handler: feed('pharmacy-partners', { data: [] }), needs: PLATFORM },
  { method: 'GET', path: '/api/admin/cache/db-stats', handler: dbStats, needs: PLATFORM },
  { method: 'POST', path: '/api/admin/cache/clear', fields: {}, handler: clearCaches, needs: PLATFORM },
  { method: 'POST', path: '/api/admin/cache/db-maintenance', fields: {}, handler: maintenance, needs: PLATFORM },
];

module.exports = { routes, ENQUIRIES, FEEDS, hospitalRow };
