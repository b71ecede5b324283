'use strict';
// Request dispatch: the desktop-token check, then the first route whose method
// and path match. Specific routes go before the generic record store, which
// takes every remaining /api/ path.

const crypto = require('node:crypto');
const { HttpError, notFound, sendJson } = require('./http.cjs');

const ROUTES = [
  ...require('./routes/desktop-status.cjs').routes,
  ...require('./routes/records.cjs').routes,
];

function hasDesktopToken(req, expected) {
  const given = req.headers['x-desktop-token'];
  if (typeof given !== 'string') return false;
  const givenBuf = Buffer.from(given, 'utf8');
  return givenBuf.length === expected.length && crypto.timingSafeEqual(givenBuf, expected);
}

function createHandler(app) {
  const expected = Buffer.from(app.desktopToken, 'utf8');
  return async function handle(req, res) {
    try {
      if (!hasDesktopToken(req, expected)) {
        throw new HttpError(401, 'DESKTOP_TOKEN_REQUIRED', 'This request did not come from the desktop program.');
      }
      const url = new URL(req.url, 'http://127.0.0.1');
      const route = ROUTES.find((r) => (r.method === '*' || r.method === req.method) && r.path.test(url.pathname));
      if (!route) throw notFound();
      const { status, body } = await route.handler({ req, res, url, app });
      sendJson(res, status, body);
    } catch (err) {
      if (err instanceof HttpError) {
        sendJson(res, err.status, { message: err.message, code: err.code });
      } else {
        process.stderr.write(`${req.method} ${req.url.split('?')[0]} failed: ${err && err.stack ? err.stack : err}\n`);
        sendJson(res, 500, { message: 'The local service could not complete the request.', code: 'INTERNAL' });
      }
    }
  };
}

module.exports = { createHandler };
