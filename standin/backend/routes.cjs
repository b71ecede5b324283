'use strict';
// Route tables: compiling declared path templates ("/api/visits/:visitId/lab-orders")
// and finding the route for a request. A request path matches a template of
// as many segments whose literal segments are equal and whose parameters are
// non-empty; parameters are URI-decoded. When several templates match, the
// one with a literal where the others have a parameter (leftmost first) wins,
// so "/api/visits/queue" goes before "/api/visits/:id". That template owns the
// path: another method there is 405, and no other route is tried. A path no
// template matches is 404.

const { HttpError, notFound } = require('./http.cjs');
const { normalise } = require('./needs.cjs');
const { normaliseFields } = require('./fields.cjs');
const { checkIdsDeclaration } = require('./site-access.cjs');

const METHODS = new Set(['GET', 'POST', 'PUT', 'PATCH', 'DELETE']);
const LITERAL = /^[A-Za-z0-9._~-]+$/;
const PARAM = /^:([A-Za-z][A-Za-z0-9]*)$/;

function compileTemplate(template) {
  if (typeof template !== 'string' || !template.startsWith('/api/')) {
    throw new Error(`route path ${JSON.stringify(template)} must start with /api/`);
  }
  const names = new Set();
  const segments = template.slice(1).split('/').map((s) => {
    const m = PARAM.exec(s);
    if (m) {
      if (names.has(m[1])) throw new Error(`route path ${template} names :${m[1]} twice`);
      names.add(m[1]);
      return { param: m[1] };
    }
    if (!LITERAL.test(s)) throw new Error(`route path ${template} has a bad segment ${JSON.stringify(s)}`);
    return { literal: s };
  });
  // The shape ignores parameter names: "/api/x/:a" and "/api/x/:b" are one path.
  const shape = '/' + segments.map((s) => (s.param ? ':' : s.literal)).join('/');
  return { template, segments, shape };
}

function match(compiled, parts) {
  if (compiled.segments.length !== parts.length) return null;
  const params = {};
  for (let i = 0; i < parts.length; i++) {
    const seg = compiled.segments[i];
    if (seg.literal !== undefined) {
      if (seg.literal !== parts[i]) return null;
    } else {
      if (parts[i] === '') return null;
      try {
        params[seg.param] = decodeURIComponent(parts[i]);
      } catch {
        return null;
      }
    }
  }
  return params;
}

// Literal before parameter, leftmost segment first.
function moreSpecific(a, b) {
  for (let i = 0; i < a.segments.length; i++) {
    const al = a.segments[i].literal !== undefined;
    const bl = b.segments[i].literal !== undefined;
    if (al !== bl) return al;
  }
  return false;
}

// `declared`: [{method, path, handler, needs | public, fields | anyFields, duringPasswordChange?, area?,
// ignoredSiteId? (why the body's siteId is neither read nor stored, so it is not held to the user's sites)}].
// Two declarations of one method and path shape are a mistake, never a
// precedence question: building the table fails and names both. So is a
// route that is not public and declares no needs (needs.cjs), and a write
// that declares neither the fields it takes (fields.cjs; `{}` for none) nor
// `anyFields`, the reason it takes fields no list can name.
function declaredFields(route, where) {
  if (route.method === 'GET') {
    if (route.fields !== undefined || route.anyFields !== undefined) throw new Error(`${where} reads no body and declares fields`);
    return null;
  }
  if (route.anyFields !== undefined) {
    if (route.fields !== undefined) throw new Error(`${where} declares fields and anyFields`);
    if (typeof route.anyFields !== 'string' || route.anyFields.trim().length < 10) throw new Error(`${where}: anyFields must say why`);
    return null;
  }
  if (route.fields === undefined) throw new Error(`${where} declares no fields (fields: {} takes none)`);
  return normaliseFields(route.fields, where);
}

function buildTable(declared) {
  const byShape = new Map();
  for (const route of declared) {
    if (!METHODS.has(route.method)) throw new Error(`route ${route.method} ${route.path}: unknown method`);
    if (typeof route.handler !== 'function') throw new Error(`route ${route.method} ${route.path} has no handler`);
    const where = `route ${route.method} ${route.path}${route.area ? ` (area ${route.area})` : ''}`;
    if (route.public === true && route.needs !== undefined) throw new Error(`${where} is public and declares needs`);
    const need = route.public === true ? null : normalise(route.needs, where);
    const fields = declaredFields(route, where);
    checkIdsDeclaration(route.ids, where);
    if (route.siteExempt !== undefined && (typeof route.siteExempt !== 'string' || route.siteExempt.trim().length < 10)) {
      throw new Error(`${where}: siteExempt must say in a sentence why the route is left out of the checks by site`);
    }
    if (route.ignoredSiteId !== undefined && (typeof route.ignoredSiteId !== 'string' || route.ignoredSiteId.trim().length < 10)) {
      throw new Error(`${where}: ignoredSiteId must say in a sentence why the body's siteId is not read`);
    }
    const compiled = compileTemplate(route.path);
    let entry = byShape.get(compiled.shape);
    if (!entry) {
      entry = { compiled, methods: new Map() };
      byShape.set(compiled.shape, entry);
    }
    const clash = entry.methods.get(route.method);
    if (clash) {
      throw new Error(`${route.method} ${route.path} is declared twice (areas ${clash.area ?? '?'} and ${route.area ?? '?'})`);
    }
    entry.methods.set(route.method, { ...route, need, declaredFields: fields, compiled: compileTemplate(route.path) });
  }
  return [...byShape.values()];
}

// The route for a request and its decoded parameters; throws 404 or 405.
function findRoute(table, method, pathname) {
  const parts = pathname.slice(1).split('/');
  let best = null;
  for (const entry of table) {
    if (!match(entry.compiled, parts)) continue;
    if (!best || moreSpecific(entry.compiled, best.compiled)) best = entry;
  }
  if (!best) throw notFound();
  const route = best.methods.get(method);
  if (!route) throw new HttpError(405, 'METHOD_NOT_ALLOWED', 'This method is not allowed here.');
  return { route, params: match(route.compiled, parts) };
}

module.exports = { buildTable, findRoute, compileTemplate, declaredFields };
