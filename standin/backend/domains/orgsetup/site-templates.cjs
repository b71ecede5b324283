'use strict';
// Site templates: named starting points for new satellite clinics. Applying
// one makes a satellite clinic under a main hospital (its code generated),
// which starts with the hospital's settings and the template's defaults.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { requireSite } = require('../../site-access.cjs');
const fields = require('../../fields.cjs');
const { isMainHospital, insertSatellite } = require('./sites.cjs');
const { joinSite } = require('../staff/api.cjs');

const TEMPLATES = 'site-templates';
const refuse = (field, message) => new HttpError(400, 'BAD_FIELD', message, { field });

function organisationOf(ctx) {
  return ctx.app.store.list('sites')[0]?.organizationId ?? null;
}

function listTemplates(ctx) {
  const org = organisationOf(ctx);
  const rows = ctx.app.store.list(TEMPLATES).filter((t) => !t.organizationId || !org || t.organizationId === org);
  return { status: 200, body: rows };
}

function template(ctx) {
  const found = ctx.app.store.get(TEMPLATES, '', ctx.params.id);
  if (!found) throw notFound();
  return found;
}

function settingsField(body) {
  const settings = fields.record(body, 'defaultSettings', 'The default settings', { required: false, fallback: {} });
  if (JSON.stringify(settings).length > 20_000) throw refuse('defaultSettings', 'The default settings are too long.');
  return settings;
}

function rolesField(body) {
  const roles = fields.list(body, 'defaultRoles', 'The default roles', { required: false, max: 50, fallback: [] });
  if (roles.some((r) => typeof r !== 'string' || !/^[A-Z_]{2,40}$/.test(r))) throw refuse('defaultRoles', 'Each default role must be a role code.');
  return roles;
}

async function createTemplate(ctx) {
  const body = await readJsonObject(ctx.req);
  const name = fields.text(body, 'name', 'The template name', { required: true, max: 200 });
  const at = now();
  const record = {
    id: newId(), organizationId: organisationOf(ctx), name,
    description: fields.text(body, 'description', 'The description', { multiline: true, max: 2000, fallback: '' }) ?? '',
    defaultSettings: settingsField(body), defaultRoles: rolesField(body),
    isActive: fields.flag(body, 'isActive', 'Active', { fallback: true }), createdAt: at, updatedAt: at,
  };
  return { status: 201, body: ctx.app.store.insert(TEMPLATES, '', record) };
}

async function editTemplate(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  return store.transaction(() => {
    const next = { ...template(ctx), updatedAt: now() };
    if ('name' in body) next.name = fields.text(body, 'name', 'The template name', { required: true, max: 200 });
    if ('description' in body) next.description = fields.text(body, 'description', 'The description', { multiline: true, max: 2000, fallback: '' }) ?? '';
    if ('isActive' in body) next.isActive = fields.flag(body, 'isActive', 'Active', { fallback: false });
    if ('defaultSettings' in body) next.defaultSettings = settingsField(body);
    if ('defaultRoles' in body) next.defaultRoles = rolesField(body);
    return { status: 200, body: store.update(TEMPLATES, '', next) };
  });
}

function deleteTemplate(ctx) {
  const found = template(ctx);
  ctx.app.store.remove(TEMPLATES, '', found.id);
  return { status: 200, body: { ok: true } };
}

async function applyTemplate(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const name = fields.text(body, 'name', 'The clinic name', { required: true, max: 200 });
  const parentId = fields.id(body, 'parentSiteId', 'The parent hospital');
  return store.transaction(() => {
    const found = template(ctx);
    if (found.isActive !== true) throw new HttpError(409, 'TEMPLATE_INACTIVE', `The template "${found.name}" is inactive; activate it first.`);
    const parent = store.get('sites', '', parentId);
    if (!isMainHospital(parent)) throw refuse('parentSiteId', 'A satellite clinic needs a main hospital as its parent.');
    requireSite(ctx.sites, parent.id);
    const site = insertSatellite(store, parent, name, 'SAT');
    const settings = { ...site.settings, ...found.defaultSettings, featureFlags: { ...(site.settings?.featureFlags ?? {}) } };
    const made = store.update('sites', '', { ...site, settings, templateId: found.id, defaultRoles: [...(found.defaultRoles ?? [])] });
    // The deploying administrator works at the new clinic from now on (the organisation-wide
    // roles already work everywhere).
    if (!ctx.sites.all) joinSite(ctx.app, ctx.session.user.id, made.id);
    return { status: 201, body: made };
  });
}

function siteTemplateRoutes(writers) {
  return [
    { method: 'GET', path: '/api/site-templates', handler: listTemplates },
    { method: 'POST', path: '/api/site-templates', fields: { name: { kind: 'text', max: 200 }, description: { kind: 'note', max: 2000 }, defaultSettings: 'record', defaultRoles: 'list', isActive: 'flag', organizationId: 'id' }, handler: createTemplate },
    { method: 'PATCH', path: '/api/site-templates/:id', fields: { name: { kind: 'text', max: 200 }, description: { kind: 'note', max: 2000 }, isActive: 'flag', defaultSettings: 'record', defaultRoles: 'list' }, handler: editTemplate },
    { method: 'DELETE', path: '/api/site-templates/:id', fields: {}, handler: deleteTemplate },
    { method: 'POST', path: '/api/site-templates/:id/apply', fields: { name: { kind: 'text', max: 200 }, parentSiteId: 'id' }, handler: applyTemplate },
  ].map((r) => ({ ...r, needs: writers }));
}

module.exports = { siteTemplateRoutes };
