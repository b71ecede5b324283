'use strict';
// The generic record store, for the collections an area lists in its
// `collections` (see domains/index.cjs). A top-level collection "patients":
//
//   /api/patients          GET list, POST create
//   /api/patients/:id      GET, PATCH (shallow merge), PUT (replace; never creates), DELETE
//
// A sub-collection "visits/lab-orders" lives under its parent record:
//
//   /api/visits/:visitId/lab-orders       GET list, POST create
//   /api/visits/:visitId/lab-orders/:id   as for a single record
//
// and keeps the parent id in the field singular(parent) + "Id" ("visitId").
// Records are stored under the collection's name, so sub-records of two
// parents share one collection (the dashboard reads them together).
//
// Every collection declares what its routes need (see collectionNeeds), and
// its records keep to the user's sites: a list holds only records of no site
// or of the user's sites (filtered in SQL), a record of another site answers
// 404, and no record is filed under another site, nor moved off its own.

const { HttpError, notFound, readJsonObject } = require('./http.cjs');
const { newId, now } = require('./store.cjs');
const { scopeIds, requireSite, keptSite, requireVisible } = require('./site-access.cjs');

const NAME = /^[A-Za-z0-9_-]+$/;
const PAGING = new Set(['limit', 'offset', 'page']);
const SEARCH = new Set(['q', 'search']);
// Filter names go into a JSON path in quotes; these characters need no escaping there.
const FIELD = /^[A-Za-z0-9_.:-]+$/;
const WHOLE = /^\d{1,9}$/;

function camel(name) {
  return name.replace(/[-_]+([A-Za-z0-9])/g, (_, c) => c.toUpperCase());
}

function singular(word) {
  if (/ies$/i.test(word)) return word.slice(0, -3) + 'y';
  if (/(sses|xes|zzes|ches|shes)$/i.test(word)) return word.slice(0, -2);
  if (/[^o]uses$/i.test(word)) return word.slice(0, -2); // statuses, bonuses; houses keeps its e
  if (/ss$/i.test(word)) return word;
  if (/s$/i.test(word)) return word.slice(0, -1);
  return word;
}

function parentField(collection) {
  return camel(singular(collection)) + 'Id';
}

function bodyId(body) {
  if (!('id' in body)) return null;
  const { id } = body;
  if ((typeof id === 'string' && id !== '') || (typeof id === 'number' && Number.isFinite(id))) return String(id);
  throw new HttpError(400, 'BAD_ID', 'The record id must be non-empty text.');
}

function checkSameId(body, id) {
  const given = bodyId(body);
  if (given !== null && given !== id) {
    throw new HttpError(400, 'ID_MISMATCH', 'The id in the request body does not match the record in the address.');
  }
}

// Builds the stored record, keeping the body's key order; id goes first
// when the body did not carry one.
function compose(body, target, id, createdAt, updatedAt) {
  const out = {};
  if (!('id' in body)) out.id = id;
  Object.assign(out, body);
  out.id = id;
  if (target.parentField) out[target.parentField] = target.parentId;
  out.createdAt = createdAt;
  out.updatedAt = updatedAt;
  return out;
}

function wholeNumber(query, name) {
  const text = query.get(name);
  if (text === null) return null;
  if (!WHOLE.test(text)) throw new HttpError(400, 'BAD_QUERY', 'limit, offset and page must be whole numbers.');
  return Number(text);
}

// The list request's query as a store query, or null when a filter names a
// field no record can be asked about. Every parameter but the paging and
// search ones filters on the record field of that name (a snake_case name
// also finds the camelCase field when the record has no field of its own
// name); a repeated one matches any of its values.
function listQuery(query) {
  const filters = [];
  for (const key of new Set(query.keys())) {
    if (PAGING.has(key) || SEARCH.has(key)) continue;
    if (!FIELD.test(key)) return null;
    const names = camel(key) === key ? [key] : [key, camel(key)];
    filters.push({ names, values: query.getAll(key) });
  }
  const texts = [...SEARCH].flatMap((key) => query.getAll(key)).filter((t) => t !== '');
  const limit = wholeNumber(query, 'limit');
  const page = wholeNumber(query, 'page');
  let offset = wholeNumber(query, 'offset');
  if (offset === null) offset = limit !== null && page !== null && page > 0 ? (page - 1) * limit : 0;
  return { filters, texts, limit, offset };
}

function list(target) {
  return (ctx) => {
    const query = listQuery(ctx.url.searchParams);
    if (!query) return { status: 200, body: [] };
    query.sites = scopeIds(ctx.sites);
    return { status: 200, body: ctx.app.store.query(target.collection, parentOf(target, ctx), query) };
  };
}

function parentOf(target, ctx) {
  return target.parentField ? ctx.params[target.parentField] : '';
}

function withParent(target, ctx) {
  return { ...target, parentId: parentOf(target, ctx) };
}

function create(target) {
  return async (ctx) => {
    const { store } = ctx.app;
    const t = withParent(target, ctx);
    const body = await readJsonObject(ctx.req);
    requireSite(ctx.sites, body.siteId);
    const id = bodyId(body) ?? newId();
    if (store.get(t.collection, t.parentId, id)) {
      throw new HttpError(409, 'ALREADY_EXISTS', 'A record with this id already exists.');
    }
    const at = now();
    return { status: 201, body: store.insert(t.collection, t.parentId, compose(body, t, id, at, at)) };
  };
}

function read(target) {
  return (ctx) => {
    const record = ctx.app.store.get(target.collection, parentOf(target, ctx), ctx.params.id);
    if (!record) throw notFound();
    requireVisible(ctx, record, target.collection, parentOf(target, ctx));
    return { status: 200, body: record };
  };
}

function merge(target) {
  return async (ctx) => {
    const { store } = ctx.app;
    const t = withParent(target, ctx);
    const { id } = ctx.params;
    const body = await readJsonObject(ctx.req);
    checkSameId(body, id);
    return store.transaction(() => {
      const existing = store.get(t.collection, t.parentId, id);
      if (!existing) throw notFound();
      requireVisible(ctx, existing, t.collection, t.parentId);
      const siteId = keptSite(ctx.sites, existing, body);
      const merged = { ...existing, ...body, id, updatedAt: now() };
      if (siteId !== undefined) merged.siteId = siteId;
      merged.createdAt = existing.createdAt;
      if (t.parentField) merged[t.parentField] = t.parentId;
      return { status: 200, body: store.update(t.collection, t.parentId, merged) };
    });
  };
}

function replace(target) {
  return async (ctx) => {
    const { store } = ctx.app;
    const t = withParent(target, ctx);
    const { id } = ctx.params;
    const body = await readJsonObject(ctx.req);
    checkSameId(body, id);
    return store.transaction(() => {
      const existing = store.get(t.collection, t.parentId, id);
      if (!existing) throw notFound();
      requireVisible(ctx, existing, t.collection, t.parentId);
      const siteId = keptSite(ctx.sites, existing, body);
      const record = compose(body, t, id, existing.createdAt, now());
      if (siteId !== undefined) record.siteId = siteId;
      return { status: 200, body: store.update(t.collection, t.parentId, record) };
    });
  };
}

function remove(target) {
  return (ctx) => {
    const { store } = ctx.app;
    const parentId = parentOf(target, ctx);
    requireVisible(ctx, store.get(target.collection, parentId, ctx.params.id), target.collection, parentId);
    if (!store.remove(target.collection, parentId, ctx.params.id)) throw notFound();
    return { status: 200, body: { ok: true } };
  };
}

const SPLIT = { view: ['GET'], create: ['POST'], edit: ['PATCH', 'PUT'], delete: ['DELETE'] };

// What each method of a collection needs. `needs` is one declaration for all
// six routes (a feature's right then follows the method), or a split
// {view, write} where write covers create, edit and delete unless one of
// {create, edit, delete} is given on its own.
function collectionNeeds(collection, needs) {
  const split = needs && typeof needs === 'object' && !Array.isArray(needs)
    && ['view', 'write', 'create', 'edit', 'delete'].some((k) => k in needs);
  if (!split) return () => needs;
  for (const key of Object.keys(needs)) {
    if (!['view', 'write', ...Object.keys(SPLIT)].includes(key)) {
      throw new Error(`the collection ${collection}: needs has an unknown key "${key}"`);
    }
  }
  return (method) => {
    const [right] = Object.entries(SPLIT).find(([, methods]) => methods.includes(method));
    return needs[right] ?? (right === 'view' ? undefined : needs.write);
  };
}

// The six routes of one collection ("patients" or "visits/lab-orders"), each
// with what it needs (see collectionNeeds). `fields` are the record's fields
// its writes take (fields.cjs), besides its `id` and its parent's id; a
// delete takes none. `anyFields` (a reason) stands in for them where no list
// can name them.
function collectionRoutes(collection, needs, { fields, anyFields } = {}) {
  const parts = collection.split('/');
  if (parts.length > 2 || !parts.every((p) => NAME.test(p))) {
    throw new Error(`"${collection}" is not a collection name (letters, digits, "-", "_"; at most one "/").`);
  }
  const target = parts.length === 1
    ? { collection, parentField: null }
    : { collection, parentField: parentField(parts[0]) };
  const base = parts.length === 1 ? `/api/${collection}` : `/api/${parts[0]}/:${target.parentField}/${parts[1]}`;
  const needOf = collectionNeeds(collection, needs);
  const taken = fields === undefined ? undefined
    : { id: 'id', ...(target.parentField ? { [target.parentField]: 'id' } : {}), ...fields };
  const takes = (method) => {
    if (method === 'GET') return {};
    if (method === 'DELETE') return { fields: {} };
    return anyFields !== undefined ? { anyFields } : { fields: taken };
  };
  return [
    { method: 'GET', path: base, handler: list(target) },
    { method: 'POST', path: base, handler: create(target) },
    { method: 'GET', path: `${base}/:id`, handler: read(target) },
    { method: 'PATCH', path: `${base}/:id`, handler: merge(target) },
    { method: 'PUT', path: `${base}/:id`, handler: replace(target) },
    { method: 'DELETE', path: `${base}/:id`, handler: remove(target) },
  ].map((route) => ({ ...route, needs: needOf(route.method), ...takes(route.method) }));
}

module.exports = { collectionRoutes, singular, parentField };
