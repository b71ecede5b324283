'use strict';
// What the chat's routes share: the caller's site from the query or body, read within the
// caller's sites, and who the caller is as the records name them.

const { HttpError, FORBIDDEN } = require('../../http.cjs');
const { inScope } = require('../../site-access.cjs');

// The site a chat request names (`siteId`; when it names none, the site the caller signed in
// at), which must exist and be one of the caller's sites.
function chatSite(ctx, value) {
  const given = value === undefined || value === null ? ctx.session.claims.siteId : value;
  const siteId = typeof given === 'string' ? given.trim() : '';
  if (siteId === '') throw new HttpError(400, 'MISSING_FIELD', 'The site is missing.', { field: 'siteId' });
  if (!ctx.app.store.get('sites', '', siteId)) throw new HttpError(400, 'BAD_FIELD', 'This site does not exist.', { field: 'siteId' });
  if (!inScope(ctx.sites, siteId)) throw FORBIDDEN();
  return siteId;
}

const me = (ctx) => ctx.session.user;

module.exports = { chatSite, me };
