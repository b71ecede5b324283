'use strict';
// The generic record store behind every /api/ path that has no route of its own.
//
//   /api/<collection>                    GET list, POST create
//   /api/<collection>/<id>               GET, PATCH (shallow merge), PUT (replace or create), DELETE
//   /api/<collection>/<parentId>/<sub>   GET list, POST create    (stored as "<collection>/<sub>")
//   /api/<collection>/<parentId>/<sub>/<id>   as for a single record
//
// A sub-resource keeps its parent id in the field singular(collection) + "Id",
// e.g. /api/visits/V1/lab-orders -> visitId "V1".

const { HttpError, notFound, readJsonObject } = require('../http.cjs');
const { newId, now } = require('../store.cjs');

const COLLECTION = /^[A-Za-z0-9_-]+$/;
const NOT_FILTERS = new Set(['limit', 'offset', 'page', 'q']);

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

function decodeSegment(segment) {
  try {
    return decodeURIComponent(segment);
  } catch {
    throw notFound();
  }
}

// Works out which records a path addresses, or throws 404.
function resolvePath(pathname) {
  let rest = pathname.slice('/api/'.length);
  if (rest.endsWith('/')) rest = rest.slice(0, -1);
  const segments = rest.split('/');
  if (segments.some((p) => p === '') || segments.length > 4) throw notFound();
  if (!COLLECTION.test(segments[0])) throw notFound();
  if (segments.length <= 2) {
    return {
      collection: segments[0],
      parentId: '',
      parentField: null,
      id: segments.length === 2 ? decodeSegment(segments[1]) : null,
    };
  }
  if (!COLLECTION.test(segments[2])) throw notFound();
  return {
    collection: `${segments[0]}/${segments[2]}`,
    parentId: decodeSegment(segments[1]),
    parentField: parentField(segments[0]),
    id: segments.length === 4 ? decodeSegment(segments[3]) : null,
  };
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

function containsText(value, needle) {
  if (typeof value === 'string') return value.toLowerCase().includes(needle);
  if (value && typeof value === 'object') return Object.values(value).some((v) => containsText(v, needle));
  return false;
}

function matches(record, query) {
  for (const key of new Set(query.keys())) {
    if (NOT_FILTERS.has(key)) continue;
    const field = key in record ? key : camel(key);
    const value = record[field];
    if (value === null || value === undefined || typeof value === 'object') return false;
    if (!query.getAll(key).includes(String(value))) return false;
  }
  const q = query.get('q');
  if (q) return containsText(record, q.toLowerCase());
  return true;
}

const methodNotAllowed = () => new HttpError(405, 'METHOD_NOT_ALLOWED', 'This method is not allowed here.');

async function handleRecords(ctx) {
  const { store } = ctx.app;
  const target = resolvePath(ctx.url.pathname);
  const { collection, parentId, id } = target;
  const method = ctx.req.method;

  if (id === null) {
    if (method === 'GET') {
      return { status: 200, body: store.list(collection, parentId).filter((r) => matches(r, ctx.url.searchParams)) };
    }
    if (method === 'POST') {
      const body = await readJsonObject(ctx.req);
      const newRecordId = bodyId(body) ?? newId();
      if (store.get(collection, parentId, newRecordId)) {
        throw new HttpError(409, 'ALREADY_EXISTS', 'A record with this id already exists.');
      }
      const at = now();
      return { status: 201, body: store.insert(collection, parentId, compose(body, target, newRecordId, at, at)) };
    }
    throw methodNotAllowed();
  }

  switch (method) {
    case 'GET': {
      const record = store.get(collection, parentId, id);
      if (!record) throw notFound();
      return { status: 200, body: record };
    }
    case 'PATCH': {
      const body = await readJsonObject(ctx.req);
      checkSameId(body, id);
      return store.transaction(() => {
        const existing = store.get(collection, parentId, id);
        if (!existing) throw notFound();
        const merged = { ...existing, ...body, id, updatedAt: now() };
        merged.createdAt = existing.createdAt;
        if (target.parentField) merged[target.parentField] = parentId;
        return { status: 200, body: store.update(collection, parentId, merged) };
      });
    }
    case 'PUT': {
      const body = await readJsonObject(ctx.req);
      checkSameId(body, id);
      return store.transaction(() => {
        const existing = store.get(collection, parentId, id);
        const at = now();
        if (existing) {
          return { status: 200, body: store.update(collection, parentId, compose(body, target, id, existing.createdAt, at)) };
        }
        return { status: 201, body: store.insert(collection, parentId, compose(body, target, id, at, at)) };
      });
    }
    case 'DELETE':
      if (!store.remove(collection, parentId, id)) throw notFound();
      return { status: 200, body: { ok: true } };
    default:
      throw methodNotAllowed();
  }
}

const routes = [
  { method: '*', path: /^\/api\/./, handler: handleRecords },
];

module.exports = { routes, singular, parentField };
