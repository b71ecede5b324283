'use strict';
// Insurers: the insurance companies the hospital bills, each for every site or for one. A bare
// list, as the patient form and the new-visit dialog read it.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { inScope } = require('../../site-access.cjs');

const INSURERS = 'insurers';
const VIEW = { feature: ['patients', 'visits', 'billing', 'finance', 'schemes', 'claims'], right: 'view' };
const EDIT = { feature: 'schemes', right: 'edit' };

const bad = (field, message) => new HttpError(400, 'BAD_FIELD', message, { field });
const noSite = (v) => v === undefined || v === null || v === '';

// GET /api/insurers?siteId=: those of the site and those of every site; all without a site.
function list(ctx) {
  const site = ctx.url.searchParams.get('siteId') ?? ctx.url.searchParams.get('site_id') ?? '';
  const rows = ctx.app.store.listAll(INSURERS)
    .filter((i) => inScope(ctx.sites, i.siteId) && (!site || noSite(i.siteId) || i.siteId === site))
    .sort((a, b) => String(a.name).localeCompare(String(b.name)));
  return { status: 200, body: rows };
}

function inScopeById(ctx) {
  const i = ctx.app.store.get(INSURERS, '', String(ctx.params.id));
  if (!i || !inScope(ctx.sites, i.siteId)) throw notFound();
  return i;
}

function read(ctx) {
  return { status: 200, body: inScopeById(ctx) };
}

function siteOf(ctx, body) {
  if (noSite(body.siteId)) return null;
  const siteId = String(body.siteId);
  if (!ctx.app.store.get('sites', '', siteId)) throw bad('siteId', 'The site was not found.');
  if (!inScope(ctx.sites, siteId)) throw bad('siteId', 'The site is not one you work at.');
  return siteId;
}

const optionalText = (body, field, label) => {
  const v = fields.text(body, field, label);
  return v === '' ? null : v;
};

// POST /api/insurers {organizationId, siteId, name, contactEmail, contactPhone, isActive}; an empty
// organisation is the user's.
async function create(ctx) {
  const body = await readJsonObject(ctx.req);
  const name = fields.text(body, 'name', 'The name', { required: true });
  if ('isActive' in body && typeof body.isActive !== 'boolean') throw bad('isActive', 'Whether the insurer is active must be true or false.');
  const at = now();
  const record = {
    id: newId(), organizationId: fields.text(body, 'organizationId', 'The organisation') || (ctx.session.user.organizationId ?? null),
    siteId: siteOf(ctx, body), name, contactEmail: optionalText(body, 'contactEmail', 'The contact e-mail'),
    contactPhone: optionalText(body, 'contactPhone', 'The contact phone'), isActive: body.isActive !== false, createdAt: at, updatedAt: at,
  };
  ctx.app.store.insert(INSURERS, '', record);
  return { status: 201, body: record };
}

// PATCH /api/insurers/:id: the dialog's four keys, or `isActive` alone.
async function update(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  return store.transaction(() => {
    const before = inScopeById(ctx);
    const next = { ...before, updatedAt: now() };
    if ('isActive' in body) {
      if (typeof body.isActive !== 'boolean') throw bad('isActive', 'Whether the insurer is active must be true or false.');
      next.isActive = body.isActive;
    }
    if ('name' in body) next.name = fields.text(body, 'name', 'The name', { required: true });
    if ('contactEmail' in body) next.contactEmail = optionalText(body, 'contactEmail', 'The contact e-mail');
    if ('contactPhone' in body) next.contactPhone = optionalText(body, 'contactPhone', 'The contact phone');
    if ('siteId' in body) next.siteId = siteOf(ctx, body);
    store.update(INSURERS, '', next);
    return { status: 200, body: next };
  });
}

function remove(ctx) {
  return ctx.app.store.transaction(() => {
    const i = inScopeById(ctx);
    ctx.app.store.remove(INSURERS, '', i.id);
    return { status: 200, body: { id: i.id } };
  });
}

// The insurer of this name, or null.
function insurerNamed(store, name) {
  const row = store.db.prepare("SELECT data FROM records WHERE collection = 'insurers' AND data ->> '$.name' = ? LIMIT 1").get(String(name));
  return row ? JSON.parse(row.data) : null;
}

module.exports = {
  INSURERS, insurerNamed,
  insurerRoutes: [
    { method: 'GET', path: '/api/insurers', handler: list, needs: VIEW },
    { method: 'GET', path: '/api/insurers/:id', handler: read, needs: VIEW },
    { method: 'POST', path: '/api/insurers', fields: { name: 'text', isActive: 'flag', organizationId: 'text', siteId: 'id', contactEmail: 'text', contactPhone: 'text' }, handler: create, needs: EDIT },
    { method: 'PATCH', path: '/api/insurers/:id', fields: { isActive: 'flag', name: 'text', contactEmail: 'text', contactPhone: 'text', siteId: 'id' }, handler: update, needs: EDIT },
    { method: 'DELETE', path: '/api/insurers/:id', fields: {}, handler: remove, needs: EDIT },
  ],
};
