'use strict';
// Request dispatch: the desktop-token check, then the declared route for the
// path and method (routes.cjs; the areas under domains/ declare them all), then
// for every route that is not public the sign-in check, what the route needs
// (needs.cjs) and the user's sites (site-access.cjs), all before the handler
// runs. A path no area declares is 404 whatever the method, so a mistyped
// client path fails instead of reaching a store that takes anything; a route
// that declares nothing stops the backend from starting.

const crypto = require('node:crypto');
const { HttpError, sendJson, readBody, readJsonObject, FORBIDDEN } = require('./http.cjs');
const { checkFields } = require('./fields.cjs');
const { allows } = require('./needs.cjs');
const { siteScope, checkAddress, checkBody, checkDeclaredIds } = require('./site-access.cjs');
const { buildTable, findRoute } = require('./routes.cjs');
const { declaredRoutes } = require('./domains/index.cjs');
const { runOnce } = require('./idempotency.cjs');
const { readFormOrJson, checkFiles } = require('./multipart.cjs');
const { noteTried } = require('./tried-routes.cjs');
const trail = require('./domains/audit/api.cjs');
const platform = require('./domains/platform/api.cjs');

const SESSION_ENDED = () => new HttpError(401, 'UNAUTHENTICATED', 'Your session has ended. Sign in again.');

function hasDesktopToken(req, expected) {
  const given = req.headers['x-desktop-token'];
  if (typeof given !== 'string') return false;
  const givenBuf = Buffer.from(given, 'utf8');
  return givenBuf.length === expected.length && crypto.timingSafeEqual(givenBuf, expected);
}

// The signed-in user behind the bearer token, or a 401. The account is read
// afresh each time, so disabling it or changing its role ends its sessions.
function authenticate(req, app) {
  const m = /^Bearer ([A-Za-z0-9_\-.]+)$/i.exec(req.headers.authorization ?? '');
  if (!m) throw SESSION_ENDED();
  const claims = app.sessions.verify(m[1], Date.now());
  if (!claims) throw SESSION_ENDED();
  const user = app.local.byId(claims.userId);
  if (!user || !user.isActive || user.role !== claims.role) throw SESSION_ENDED();
  return { claims, user };
}

// The route as it runs: a write's body is checked against the fields its
// route declares (fields.cjs) before its handler reads or stores anything.
// Checked inside the request-key run, so a repeat of a keyed write that is
// still arriving is told so.
const checkedRoutes = new WeakMap();
function checked(route) {
  if (!route.declaredFields) return route;
  let out = checkedRoutes.get(route);
  if (!out) {
    const creating = route.method === 'POST' || route.method === 'PUT';
    out = {
      ...route,
      handler: async (ctx) => {
        await readBody(ctx.req, route.bodyLimit);
        if (route.files) {
          // A form with files: its text parts are checked as a JSON body's fields are.
          const form = await readFormOrJson(ctx.req, route.bodyLimit);
          checkFields(form.fields, route.declaredFields, { creating });
          checkFiles(form.files, route.files);
        } else {
          checkFields(await readJsonObject(ctx.req), route.declaredFields, { creating });
        }
        return route.handler(ctx);
      },
    };
    checkedRoutes.set(route, out);
  }
  return out;
}

// The organisation a user asks to act for, named by the X-Act-As-Org header: read here once with
// the signed-in user, so that no handler reads the header itself. {id, allowed}: only the
// platform's staff act for an organisation; a route that works for one refuses anyone else who
// names one (network/common.cjs), while the others, sign-out among them, pay it no heed.
function actingFor(req, user) {
  const raw = req.headers['x-act-as-org'];
  const id = typeof raw === 'string' ? raw.trim() : '';
  return id ? { id, allowed: platform.isPlatformRole(user.role) } : null;
}

// The route with its accepted writes in the audit trail: a signed-in user's write that answered
// 2xx gets the trail's generic entry, unless the area recorded a named action for it (a
// supervised void) or the route says it keeps its own (`trail: false`). Inside the request-key
// run, so a repeated write is not recorded twice. A trail that cannot be written is reported
// and does not undo the write.
const auditedRoutes = new WeakMap();
function audited(route) {
  if (route.method === 'GET' || route.public || route.trail === false) return route;
  let out = auditedRoutes.get(route);
  if (!out) {
    out = {
      ...route,
      handler: async (ctx) => {
        const result = await route.handler(ctx);
        if (ctx.session && result.status >= 200 && result.status < 300 && !trail.recordedNamed(ctx.session)) {
          try {
            const body = route.declaredFields ? await readJsonObject(ctx.req) : null;
            trail.recordWrite(ctx, route, result.body, body);
          } catch (err) {
            process.stderr.write(`audit trail of ${route.method} ${route.path} not written: ${err && err.message}\n`);
          }
        }
        return result;
      },
    };
    auditedRoutes.set(route, out);
  }
  return out;
}

// `routes` defaults to every area's.
function createHandler(app, routes = declaredRoutes()) {
  const table = buildTable(routes);
  const expected = Buffer.from(app.desktopToken, 'utf8');
  return async function handle(req, res) {
    try {
      if (!hasDesktopToken(req, expected)) {
        throw new HttpError(401, 'DESKTOP_TOKEN_REQUIRED', 'This request did not come from the desktop program.');
      }
      const url = new URL(req.url, 'http://127.0.0.1');
      const { route, params } = findRoute(table, req.method, url.pathname);
      const ctx = { req, res, url, app, session: null, params, sites: null, actingFor: null };
      if (!route.public) {
        const session = authenticate(req, app);
        if (session.user.mustChangePassword && !route.duringPasswordChange) {
          throw new HttpError(403, 'PASSWORD_CHANGE_REQUIRED', 'Choose a new password before you continue.');
        }
        if (!allows(app.permissions, session.user, route.need, req.method)) throw FORBIDDEN();
        ctx.actingFor = actingFor(req, session.user);
        ctx.session = session;
        ctx.sites = siteScope(app.store, session.user);
        checkAddress(ctx, route);
        if (req.method !== 'GET' && !ctx.sites.all) {
          await readBody(req, route.bodyLimit); // within the route's own limit, not the JSON one
          const body = route.files ? (await readFormOrJson(req, route.bodyLimit)).fields : await readJsonObject(req);
          checkBody(ctx, body, route);
          checkDeclaredIds(ctx, route, body);
        } else {
          checkDeclaredIds(ctx, route);
        }
      }
      const { status, body } = await runOnce(checked(audited(route)), ctx);
      noteTried(route, status);
      sendJson(res, status, body);
    } catch (err) {
      if (err instanceof HttpError) {
        sendJson(res, err.status, { message: err.message, code: err.code, ...err.extra });
      } else {
        process.stderr.write(`${req.method} ${req.url.split('?')[0]} failed: ${err && err.stack ? err.stack : err}\n`);
        sendJson(res, 500, { message: 'The local service could not complete the request.', code: 'INTERNAL' });
      }
    }
  };
}

module.exports = { createHandler };
