'use strict';
// The organisation's sites: main hospitals and their satellite clinics. Read by
// everyone (names and settings are no one's records); written by the
// administration roles. A satellite hangs under a main hospital and starts with
// that hospital's settings; a site that anything names cannot be deleted.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { inScope, requireSite } = require('../../site-access.cjs');
const fields = require('../../fields.cjs');
const { visitsOfSite } = require('../visits/api.cjs');
const { organization } = require('../../data.cjs');

const MAIN = 'MAIN_HOSPITAL';
const SATELLITE = 'SATELLITE_CLINIC';
const TYPES = new Set([MAIN, SATELLITE]);

const refuse = (field, message) => new HttpError(400, 'BAD_FIELD', message, { field });

function isMainHospital(site) {
  return site?.siteType === MAIN;
}

function listSites(ctx) {
  return { status: 200, body: ctx.app.store.list('sites') };
}

function readSite(ctx) {
  const site = ctx.app.store.get('sites', '', ctx.params.id);
  if (!site) throw notFound();
  return { status: 200, body: site };
}

function codeTaken(store, code, exceptId) {
  const key = code.toLowerCase();
  return store.list('sites').some((s) => s.id !== exceptId && String(s.code ?? '').toLowerCase() === key);
}

function activeFlag(body, fallback) {
  if (!('isActive' in body) || body.isActive === null) return fallback;
  if (typeof body.isActive !== 'boolean') throw refuse('isActive', 'Active must be true or false.');
  return body.isActive;
}

async function createSite(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const name = fields.text(body, 'name', 'The name', { required: true });
  const code = fields.text(body, 'code', 'The code', { required: true, max: 40 });
  const siteType = body.siteType ?? SATELLITE;
  if (!TYPES.has(siteType)) throw refuse('siteType', 'The site type must be MAIN_HOSPITAL or SATELLITE_CLINIC.');
  let parent = null;
  if (siteType === SATELLITE) {
    const parentId = body.parentSiteId;
    parent = typeof parentId === 'string' && parentId !== '' ? store.get('sites', '', parentId) : null;
    if (!isMainHospital(parent)) {
      throw refuse('parentSiteId', 'A satellite clinic needs a main hospital as its parent.');
    }
    requireSite(ctx.sites, parent.id);
  } else if (!ctx.sites.all) {
    throw new HttpError(403, 'FORBIDDEN', 'Only an organisation administrator can add a main hospital.');
  }
  // A site is filed under its hospital's organisation, or this computer's: never one the body names.
  const organizationId = parent ? parent.organizationId ?? null : organization(store)?.id ?? null;
  const isActive = activeFlag(body, true);
  return store.transaction(() => {
    if (codeTaken(store, code, null)) throw refuse('code', `Another site already has the code "${code}".`);
    const at = now();
    const site = {
      id: newId(), organizationId, name, code, siteType, parentSiteId: parent ? parent.id : null, isActive,
      type: siteType === MAIN ? 'MAIN' : 'SATELLITE',
      settings: structuredClone(parent?.settings ?? { featureFlags: {} }),
      createdAt: at, updatedAt: at,
    };
    return { status: 201, body: store.insert('sites', '', site) };
  });
}

async function editSite(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  return store.transaction(() => {
    const site = store.get('sites', '', ctx.params.id);
    if (!site) throw notFound();
    requireSite(ctx.sites, site.id);
    const next = { ...site };
    if ('name' in body) next.name = fields.text(body, 'name', 'The name', { required: true });
    if ('code' in body) {
      next.code = fields.text(body, 'code', 'The code', { required: true, max: 40 });
      if (codeTaken(store, next.code, site.id)) throw refuse('code', `Another site already has the code "${next.code}".`);
    }
    next.isActive = activeFlag(body, site.isActive ?? true);
    next.updatedAt = now();
    return { status: 200, body: store.update('sites', '', next) };
  });
}

// What still names the site, as the words of the refusal; empty when nothing does.
function recordsNaming(ctx, siteId) {
  const { store } = ctx.app;
  const onSite = (collection) => store.query(collection, '', { filters: [{ names: ['siteId'], values: [siteId] }], limit: 1 }).length > 0;
  const found = [];
  if (store.list('sites').some((s) => s.parentSiteId === siteId)) found.push('satellite clinics');
  if (onSite('departments')) found.push('departments');
  if (onSite('providers')) found.push('providers');
  if (onSite('service-catalog')) found.push('catalogue services');
  if (visitsOfSite(store, siteId).length > 0) found.push('visits');
  if (ctx.app.local.countAtSite(siteId) > 0) found.push('staff accounts');
  return found;
}

function deleteSite(ctx) {
  const { store } = ctx.app;
  const site = store.get('sites', '', ctx.params.id);
  if (!site) throw notFound();
  if (!inScope(ctx.sites, site.id)) throw notFound();
  const naming = recordsNaming(ctx, site.id);
  if (naming.length) {
    throw new HttpError(409, 'SITE_IN_USE',
      `"${site.name}" still has ${naming.join(', ')}; deactivate it instead.`);
  }
  store.remove('sites', '', site.id);
  return { status: 200, body: { ok: true } };
}

// A satellite clinic under a main hospital, with a copy of the hospital's settings and a code no
// other site has ("<prefix>-<n>", the smallest n free). Inside the caller's transaction.
function insertSatellite(store, parent, name, prefix) {
  let n = 1;
  while (codeTaken(store, `${prefix}-${String(n).padStart(3, '0')}`, null)) n++;
  const at = now();
  const site = {
    id: newId(), organizationId: parent.organizationId ?? null, name, code: `${prefix}-${String(n).padStart(3, '0')}`,
    siteType: SATELLITE, parentSiteId: parent.id, isActive: true, type: 'SATELLITE',
    settings: structuredClone(parent.settings ?? { featureFlags: {} }), createdAt: at, updatedAt: at,
  };
  return store.insert('sites', '', site);
}

const WRITERS = { roles: ['INSTITUTIONAL_OWNER', 'ORG_ADMIN', 'SITE_ADMIN', 'PLATFORM_SUPER_ADMIN'] };

const siteRoutes = [
  { method: 'GET', path: '/api/sites', handler: listSites, needs: 'signed-in' },
  { method: 'GET', path: '/api/sites/:id', handler: readSite, needs: 'signed-in' },
  { method: 'POST', path: '/api/sites', fields: { name: 'text', code: { kind: 'text', max: 40 }, siteType: 'text', parentSiteId: 'id', isActive: 'flag', organizationId: 'id' }, handler: createSite, needs: WRITERS },
  { method: 'PATCH', path: '/api/sites/:id', fields: { name: 'text', code: { kind: 'text', max: 40 }, isActive: 'flag' }, handler: editSite, needs: WRITERS },
  { method: 'DELETE', path: '/api/sites/:id', fields: {}, handler: deleteSite, needs: WRITERS },
  // The role permissions editor's site list (a custom role's site), for the administration roles.
  { method: 'GET', path: '/api/admin/sites', handler: listSites, needs: { roles: ['PLATFORM_SUPER_ADMIN', 'PLATFORM_SUPPORT_ADMIN', 'INSTITUTIONAL_OWNER', 'ORG_ADMIN', 'SITE_ADMIN', 'MEDICAL_DIRECTOR'] } },
];

module.exports = { siteRoutes, isMainHospital, insertSatellite, MAIN, SATELLITE };
