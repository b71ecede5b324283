'use strict';
// Which sites a user may work at, which one a session starts on, and the
// site scope of every signed-in request: a record that belongs to a site is
// read, listed and written only by users of that site (the organisation-wide
// roles see every site). A record belongs to the site its `siteId` names;
// one without a site of its own belongs to its visit's, its patient's or its
// parent record's site; a site record is its own.

const { notFound, FORBIDDEN } = require('./http.cjs');
const { ALL_SITE_ROLES } = require('./permissions.cjs');

// In the store's order; ids in the user's list that name no site are skipped.
function allowedSites(store, user) {
  const sites = store.list('sites');
  if (ALL_SITE_ROLES.has(user.role)) return sites;
  const ids = new Set(user.siteIds);
  return sites.filter((s) => ids.has(s.id));
}

// The clinic chosen on this computer when the user may work there, else the
// first site the user may work at.
function sessionSite(sites, clinicSiteId) {
  return sites.find((s) => s.id === clinicSiteId) ?? sites[0] ?? null;
}

// {all: true} for the organisation-wide roles, else {all: false, ids}.
function siteScope(store, user) {
  if (ALL_SITE_ROLES.has(user.role)) return { all: true, ids: null };
  return { all: false, ids: new Set(allowedSites(store, user).map((s) => s.id)) };
}

const noSite = (siteId) => siteId === undefined || siteId === null || siteId === '';

// Whether a record of `siteId` is in `scope`; a record of no site is.
// A request without a scope (a public route) is not limited.
function inScope(scope, siteId) {
  if (!scope || scope.all || noSite(siteId)) return true;
  return scope.ids.has(String(siteId));
}

// The site ids a list is limited to, or null for every site.
function scopeIds(scope) {
  return !scope || scope.all ? null : [...scope.ids];
}

const WORKS_ELSEWHERE = FORBIDDEN;

// Refuses a write that would file a record under a site outside the scope.
function requireSite(scope, siteId) {
  if (!inScope(scope, siteId)) throw WORKS_ELSEWHERE();
}

const text = (v) => (typeof v === 'string' || typeof v === 'number' ? String(v) : null);

// The site `record` (of `collection`, under `parentId`) belongs to, or null.
function siteOf(store, record, collection = '', parentId = '', depth = 0) {
  if (collection === 'sites') return record.id;
  const own = record.siteId ?? record.site_id;
  if (!noSite(own)) return String(own);
  if (depth > 2) return null;
  const visitId = text(record.visitId);
  if (visitId && collection !== 'visits') {
    const visit = store.get('visits', '', visitId);
    if (visit) return siteOf(store, visit, 'visits', '', depth + 1);
  }
  const patientId = text(record.patientId);
  if (patientId && collection !== 'patients') {
    const patient = store.get('patients', '', patientId);
    if (patient) return siteOf(store, patient, 'patients', '', depth + 1);
  }
  const slash = collection.indexOf('/');
  if (slash > 0 && parentId) {
    const parentCollection = collection.slice(0, slash);
    const parent = store.get(parentCollection, '', parentId);
    if (parent) return siteOf(store, parent, parentCollection, '', depth + 1);
  }
  return null;
}

// Throws 404 when `record` belongs to a site outside the scope, so a record
// of another site cannot be told from one that does not exist.
function requireVisible(ctx, record, collection = '', parentId = '') {
  if (record && !inScope(ctx.sites, siteOf(ctx.app.store, record, collection, parentId))) throw notFound();
  return record;
}

// Parents whose records are filed under them ("visits/lab-orders").
const PARENTS = ['visits', 'patients', 'invoices'];
// Address parameters that name their collection themselves.
const PARAM_COLLECTION = { visitId: 'visits', patientId: 'patients', enrollmentId: 'hiv-enrollments' };
// Address segments whose records are stored under another collection's name.
const STORED_AS = {
  'referrals-bookings': 'referrals', requests: 'radiology-orders', instances: 'workflow-instances',
  verify: 'self-requests', enrollments: 'hiv-enrollments',
};

// Query parameters that name one record whose list is asked for.
const QUERY_RECORDS = [['visit_id', 'visits'], ['visitId', 'visits'], ['patient_id', 'patients'], ['patientId', 'patients']];

const underStatements = new WeakMap();

// The stored record an address segment names: a top-level record of that
// collection, else one filed under a parent.
function lookUp(store, collection, id) {
  const top = store.get(collection, '', id);
  if (top) return { record: top, collection, parentId: '' };
  let under = underStatements.get(store.db);
  if (!under) {
    under = store.db.prepare('SELECT parent_id, data FROM records WHERE collection = ? AND id = ? LIMIT 1');
    underStatements.set(store.db, under);
  }
  for (const parent of PARENTS) {
    const row = under.get(`${parent}/${collection}`, id);
    if (row) return { record: JSON.parse(row.data), collection: `${parent}/${collection}`, parentId: row.parent_id };
  }
  return null;
}

// Before a handler runs: every record the address names ("/api/visits/:id",
// "/api/patients/:patientId/wallet", "/api/triage-notes/:id") must be in the
// user's scope, or the request answers 404, as does a query naming a visit or
// patient of another site ("?visit_id="); a query naming another site
// ("?site_id=") answers 403. The sites themselves are read by everyone (their
// names and settings are no one's records); only their writes are scoped.
function checkAddress(ctx, route) {
  const { store } = ctx.app;
  const scope = ctx.sites;
  if (scope.all) return;
  for (const key of ['site_id', 'siteId']) {
    for (const value of ctx.url.searchParams.getAll(key)) {
      if (!inScope(scope, value) && store.get('sites', '', value)) throw WORKS_ELSEWHERE();
    }
  }
  // A list asked for one visit's or patient's records ("?visit_id=", "?patient_id=").
  for (const [key, collection] of QUERY_RECORDS) {
    for (const value of ctx.url.searchParams.getAll(key)) {
      const record = store.get(collection, '', value);
      if (record && !inScope(scope, siteOf(store, record, collection))) throw notFound();
    }
  }
  const segments = route.compiled.segments;
  segments.forEach((seg, i) => {
    if (seg.param === undefined) return;
    const id = ctx.params[seg.param];
    const literal = segments[i - 1]?.literal;
    const collection = PARAM_COLLECTION[seg.param] ?? STORED_AS[literal] ?? literal;
    if (!collection || (collection === 'sites' && ctx.req.method === 'GET')) return;
    const found = lookUp(store, collection, id);
    if (found && !inScope(scope, siteOf(store, found.record, found.collection, found.parentId))) throw notFound();
  });
}

// Before a write's handler runs: the visit, patient and site its body names
// (`visitId`, `patientId`, `siteId`) must be in the user's scope. A visit or
// patient of another site answers 404, as its address would; another site 403.
function checkBody(ctx, body) {
  const scope = ctx.sites;
  if (scope.all || body === null || typeof body !== 'object' || Array.isArray(body)) return;
  const { store } = ctx.app;
  const siteId = text(body.siteId);
  if (siteId && !inScope(scope, siteId) && store.get('sites', '', siteId)) throw WORKS_ELSEWHERE();
  for (const [field, collection] of [['visitId', 'visits'], ['patientId', 'patients']]) {
    const id = text(body[field]);
    const record = id ? store.get(collection, '', id) : null;
    if (record && !inScope(scope, siteOf(store, record, collection))) throw notFound();
  }
}

module.exports = {
  allowedSites, sessionSite, siteScope, inScope, scopeIds, requireSite, siteOf, requireVisible, checkAddress, checkBody,
};
