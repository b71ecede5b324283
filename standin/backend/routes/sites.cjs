'use strict';
// GET /api/sites/<id>/settings: a site's settings, read by the home screen and
// the visit workspace for the feature flags.

const { notFound } = require('../http.cjs');

function decode(segment) {
  try {
    return decodeURIComponent(segment);
  } catch {
    throw notFound();
  }
}

function siteSettings(ctx) {
  const id = decode(/^\/api\/sites\/([^/]+)\/settings$/.exec(ctx.url.pathname)[1]);
  const site = ctx.app.store.get('sites', '', id);
  if (!site) throw notFound();
  const settings = site.settings && typeof site.settings === 'object' ? site.settings : {};
  return { status: 200, body: { settings: { ...settings, featureFlags: settings.featureFlags ?? {} } } };
}

const routes = [
  { method: 'GET', path: /^\/api\/sites\/[^/]+\/settings$/, handler: siteSettings },
];

module.exports = { routes };
