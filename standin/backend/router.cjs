'use strict';
// Request dispatch: the desktop-token check, then the first route whose path
// and method match, then the sign-in check for every route that is not public.
// Specific routes go before the generic record store, which takes every
// remaining /api/ path. A path that a specific route owns answers 405 to other
// methods rather than falling through to the record store.

const crypto = require('node:crypto');
const { HttpError, notFound, sendJson } = require('./http.cjs');

const ROUTES = [
  ...require('./routes/desktop-status.cjs').routes,
  ...require('./routes/auth.cjs').routes,
  ...require('./routes/admin.cjs').routes,
  ...require('./routes/sites.cjs').routes,
  ...require('./routes/dashboard.cjs').routes,
  ...require('./routes/records.cjs').routes,
];

const SESSION_ENDED = () => new HttpError(401, 'UNAUTHENTICATED', 'Your session has ended. Sign in again.');

function hasDesktopToken(req, expected) {
  const given = req.headers['x-desktop-token'];
  if (typeof given !== 'string') return false;
  const givenBuf = Buffer.from(given, 'utf8');
  return givenBuf.length === expected.length && crypto.timingSafeEqual(givenBuf, expected);
}

function findRoute(method, pathname) {
  let pathOwned = false;
  for (const route of ROUTES) {
    if (!route.path.test(pathname)) continue;
    if (route.method === method) return route;
    if (route.method === '*') {
      if (pathOwned) break;
      return route;
    }
    pathOwned = true;
  }
  if (pathOwned) throw new HttpError(405, 'METHOD_NOT_ALLOWED', 'This method is not allowed here.');
  throw notFound();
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

function createHandler(app) {
  const expected = Buffer.from(app.desktopToken, 'utf8');
  return async function handle(req, res) {
    try {
      if (!hasDesktopToken(req, expected)) {
        throw new HttpError(401, 'DESKTOP_TOKEN_REQUIRED', 'This request did not come from the desktop program.');
      }
      const url = new URL(req.url, 'http://127.0.0.1');
      const route = findRoute(req.method, url.pathname);
      let session = null;
      if (!route.public) {
        session = authenticate(req, app);
        if (session.user.mustChangePassword && !route.duringPasswordChange) {
          throw new HttpError(403, 'PASSWORD_CHANGE_REQUIRED', 'Choose a new password before you continue.');
        }
      }
      const { status, body } = await route.handler({ req, res, url, app, session });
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
