'use strict';
// Which sites a user may work at, which one a session starts on, and the
// site scope of every signed-in request: a record that belongs to a site is
// read, listed and written only by users of that site (the organisation-wide
// roles see every site). A record belongs to the site its `siteId` names;
// one without a site of its own belongs to its visit's, its patient's or its
// parent record's site; a site record is its own.

const { HttpError, notFound, FORBIDDEN } = require('./http.cjs');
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

// Refuses a write that would file a record under a site outside the scope, or
// under no site at all: a record without a site is every site's, so only the
// organisation-wide roles may file one.
function requireSite(scope, siteId) {
  if (scope && !scope.all && noSite(siteId)) {
    throw new HttpError(400, 'MISSING_FIELD', 'The site is missing.', { field: 'siteId' });
  }
  if (!inScope(scope, siteId)) throw WORKS_ELSEWHERE();
}

// The site a write leaves on `existing`: a record that belongs to a site keeps
// it, so a body that clears or changes its `siteId` is refused (no record is
// moved off its site, nor made every site's); one that repeats it, or names
// none, keeps it. A record of no site takes a site the body names, within scope.
function keptSite(scope, existing, body) {
  const own = existing?.siteId ?? existing?.site_id;
  const given = body.siteId;
  if (noSite(own)) {
    // Sending back "no site" changes nothing; naming one files the record there, within scope.
    if (!noSite(given)) requireSite(scope, given);
    return given;
  }
  if (given !== undefined && String(given) !== String(own)) {
    throw new HttpError(409, 'SITE_KEPT', 'A record stays at the site it belongs to.', { field: 'siteId' });
  }
  return own;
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
// A route that declares `ignoredSiteId` neither reads nor stores the body's siteId, so it is not checked.
function checkBody(ctx, body, route = null) {
  const scope = ctx.sites;
  if (scope.all || body === null || typeof body !== 'object' || Array.isArray(body)) return;
  const { store } = ctx.app;
  const siteId = route?.ignoredSiteId ? null : text(body.siteId);
  if (siteId && !inScope(scope, siteId) && store.get('sites', '', siteId)) throw WORKS_ELSEWHERE();
  for (const [field, collection] of [['visitId', 'visits'], ['patientId', 'patients']]) {
    const id = text(body[field]);
    const record = id ? store.get(collection, '', id) : null;
    if (record && !inScope(scope, siteOf(store, record, collection))) throw notFound();
  }
}

// The ids a route's request names beyond the address, declared beside the
// route as `ids`: each key the path of a field ("invoiceId",
// "memberPatientIds[]", "allocations[].accountId"), looked for in the address,
// the query and a write's body; each value the collection it names, or
// {by, of} where the field `by` beside it picks the collection from `of`
// ({by: 'entityType', of: {VISIT: 'visits'}}).
function checkIdsDeclaration(ids, where) {
  if (ids === undefined) return;
  if (ids === null || typeof ids !== 'object' || Array.isArray(ids)) throw new Error(`${where}: ids must map fields to collections`);
  for (const [field, named] of Object.entries(ids)) {
    if (!/^[A-Za-z_][A-Za-z0-9_]*(\[\])?(\.[A-Za-z_][A-Za-z0-9_]*(\[\])?)*$/.test(field)) {
      throw new Error(`${where}: ids names a field "${field}" that is not a path such as a.b[] or a[].b`);
    }
    const ok = typeof named === 'string' || (named && typeof named.by === 'string' && named.of
      && typeof named.of === 'object' && Object.values(named.of).every((c) => typeof c === 'string'));
    if (!ok) throw new Error(`${where}: ids.${field} must name a collection or {by, of}`);
  }
}

// The texts at `path` in `value` (a body, the query or the address).
function valuesAt(value, path) {
  let current = [value];
  for (const part of path.split('.')) {
    const many = part.endsWith('[]');
    const key = many ? part.slice(0, -2) : part;
    current = current.flatMap((v) => {
      if (v === null || typeof v !== 'object' || Array.isArray(v)) return [];
      const next = v[key];
      if (!many) return [next];
      return Array.isArray(next) ? next : [];
    });
  }
  return current.map(text).filter(Boolean);
}

function collectionNamed(named, source) {
  if (typeof named === 'string') return named;
  return named.of[text(source?.[named.by]) ?? ''] ?? null;
}

// [[collection, id]] for every id the request names in its declared fields.
function declaredIds(ctx, route, body) {
  const out = [];
  const query = {};
  for (const key of new Set(ctx.url.searchParams.keys())) {
    const all = ctx.url.searchParams.getAll(key);
    query[key] = all.length > 1 ? all : all[0];
  }
  for (const [field, named] of Object.entries(route.ids ?? {})) {
    for (const source of [ctx.params, query, body]) {
      if (!source || typeof source !== 'object') continue;
      const collection = collectionNamed(named, source);
      if (!collection) continue;
      const plain = Array.isArray(source[field]) && !field.includes('[') ? `${field}[]` : field;
      for (const id of valuesAt(source, plain)) out.push([collection, id]);
    }
  }
  return out;
}

// Before a handler runs: every record the route declares its request names
// (`ids`) is read within the user's sites, as an id in the address is; one of
// another site answers 404 before anything is read or written. An id that
// names nothing is left to the handler, which says what is missing.
function checkDeclaredIds(ctx, route, body = null) {
  if (!route.ids || ctx.sites.all) return;
  const { store } = ctx.app;
  for (const [collection, id] of declaredIds(ctx, route, body)) {
    const found = lookUp(store, collection, id);
    if (found && !inScope(ctx.sites, siteOf(store, found.record, found.collection, found.parentId))) throw notFound();
  }
}

// The record of `collection` with `id` when it exists and is of the user's
// sites, else null: for a handler that reads a record another area owns by an
// id whose collection it learns from the request (a custom form's record).
function visibleRecord(ctx, collection, id) {
  const found = id ? lookUp(ctx.app.store, collection, String(id)) : null;
  if (!found || !inScope(ctx.sites, siteOf(ctx.app.store, found.record, found.collection, found.parentId))) return null;
  return found.record;
}

module.exports = {
  allowedSites, sessionSite, siteScope, inScope, scopeIds, requireSite, keptSite, siteOf, requireVisible, checkAddress, checkBody,
  checkIdsDeclaration, checkDeclaredIds, visibleRecord,
};
