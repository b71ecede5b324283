'use strict';
// GET /api/sites/<id>/settings: a site's settings, read by the home screen and
// the visit workspace for the feature flags.

const { notFound } = require('../../http.cjs');

function siteSettings(ctx) {
  const site = ctx.app.store.get('sites', '', ctx.params.siteId);
  if (!site) throw notFound();
  const settings = site.settings && typeof site.settings === 'object' ? site.settings : {};
  return { status: 200, body: { settings: { ...settings, featureFlags: settings.featureFlags ?? {} } } };
}

module.exports = { siteSettings };
