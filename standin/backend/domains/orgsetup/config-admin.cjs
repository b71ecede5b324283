'use strict';
// The configuration builder's own requests: picklist sets and their items,
// custom form definitions and print templates. Bodies come in camel case and
// records are served in snake case, as the builder reads them. One store with
// config-forms.cjs, which serves the same forms and picklists to a visit: a
// form files its `applies_to` as the `entity_type` a visit asks for, and a
// picklist set is filed under its key with its items inside it.
//
// Keys keep to capitals, digits and "_"; a key in use is refused. A new
// version copies a definition under the same key with the key's highest
// version + 1; a visit sees the newest active version of each key.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { inScope, requireSite } = require('../../site-access.cjs');
const fields = require('../../fields.cjs');

const PICKLISTS = 'config-picklists';
const FORMS = 'config-forms';
const TEMPLATES = 'config-print-templates';
const KEY = /^[A-Z0-9_]+$/;
const SCOPES = ['ORG', 'SITE', 'DEPARTMENT'];
const APPLIES_TO = ['VISIT', 'APPOINTMENT', 'ADMISSION', 'IMAGING_REQUEST'];

const refuse = (field, message) => new HttpError(400, 'BAD_FIELD', message, { field });
const keyOf = (record) => record.key ?? record.id;
const activeOf = (record) => record.is_active !== false;

function keyField(body) {
  const key = fields.text(body, 'key', 'The key', { required: true, max: 100 });
  if (!KEY.test(key)) throw refuse('key', 'The key may hold only capital letters, digits and "_".');
  return key;
}

// The scope and its site: a site only for the SITE scope (null otherwise), one the user works at.
function scopeFields(ctx, body) {
  const scope = fields.oneOf(body, 'scope', 'The scope', SCOPES, { required: false, fallback: 'ORG' });
  let siteId = null;
  if (scope === 'SITE' && body.siteId !== null && body.siteId !== undefined && body.siteId !== '') {
    siteId = fields.id(body, 'siteId', 'The site');
    if (!ctx.app.store.get('sites', '', siteId)) throw refuse('siteId', 'The site does not exist.');
    requireSite(ctx.sites, siteId);
  }
  return { scope, site_id: siteId };
}

// ORG records and, with ?siteId=, that site's; without it every record of the user's sites.
function visibleRows(ctx, collection) {
  const site = ctx.url.searchParams.get('siteId');
  return ctx.app.store.list(collection).filter((r) => inScope(ctx.sites, r.site_id)
    && (!site || !r.site_id || r.site_id === site));
}

function stamp(record, at) {
  return { ...record, created_at: record.created_at ?? at, updated_at: at, createdAt: record.createdAt ?? at, updatedAt: at };
}

function found(ctx, collection, id) {
  const record = ctx.app.store.get(collection, '', String(id));
  if (!record || !inScope(ctx.sites, record.site_id)) throw notFound();
  return record;
}

// ---- Picklist sets and items ------------------------------------------------------------------

function setRow(set) {
  const { items, ...rest } = set;
  return {
    ...rest, key: keyOf(set), scope: set.scope ?? 'ORG', site_id: set.site_id ?? null, is_active: activeOf(set),
    item_count: Array.isArray(items) ? items.length : 0,
  };
}

const order = (a, b) => (Number(a.sort_order) || 0) - (Number(b.sort_order) || 0);

// The set's items by their order (ties in the order added); the seeded ones carry only value and label.
function itemsOf(set) {
  const items = Array.isArray(set.items) ? set.items : [];
  return items.map((item, i) => ({
    id: item.id ?? `${set.id}:${i + 1}`, value: item.value, label: item.label,
    sort_order: item.sort_order ?? i, is_active: activeOf(item),
  })).sort(order);
}

function listSets(ctx) {
  return { status: 200, body: visibleRows(ctx, PICKLISTS).map(setRow) };
}

async function createSet(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const key = keyField(body);
  const name = fields.text(body, 'name', 'The display name', { required: true, max: 200 });
  const scope = scopeFields(ctx, body);
  return store.transaction(() => {
    if (store.list(PICKLISTS).some((s) => keyOf(s) === key)) throw refuse('key', `A picklist with the key "${key}" already exists.`);
    const record = stamp({ id: key, key, name, ...scope, is_active: true, items: [] }, now());
    store.insert(PICKLISTS, '', record);
    return { status: 201, body: setRow(record) };
  });
}

async function switchSet(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const isActive = fields.flag(body, 'isActive', 'Active', { fallback: null });
  return store.transaction(() => {
    const set = found(ctx, PICKLISTS, ctx.params.id);
    const next = { ...set };
    if (isActive !== null) next.is_active = isActive;
    if ('name' in body) next.name = fields.text(body, 'name', 'The display name', { required: true, max: 200 });
    return { status: 200, body: setRow(store.update(PICKLISTS, '', stamp(next, now()))) };
  });
}

function listItems(ctx) {
  return { status: 200, body: itemsOf(found(ctx, PICKLISTS, ctx.params.id)) };
}

async function addItem(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const value = fields.text(body, 'value', 'The value', { required: true, max: 200 });
  const label = fields.text(body, 'label', 'The label', { required: true, max: 500 });
  const sortOrder = fields.wholeNumber(body, 'sortOrder', 'The order', { required: false, min: -1e6, max: 1e6, fallback: null });
  return store.transaction(() => {
    const set = found(ctx, PICKLISTS, ctx.params.id);
    const items = itemsOf(set);
    if (items.some((i) => i.value === value)) throw refuse('value', `The set already has the value "${value}".`);
    const item = { id: newId(), value, label, sort_order: sortOrder ?? items.length, is_active: true };
    store.update(PICKLISTS, '', stamp({ ...set, items: [...items, item] }, now()));
    return { status: 201, body: item };
  });
}

async function editItem(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const isActive = fields.flag(body, 'isActive', 'Active', { fallback: null });
  const sortOrder = 'sortOrder' in body
    ? fields.wholeNumber(body, 'sortOrder', 'The order', { min: -1e6, max: 1e6 }) : null;
  return store.transaction(() => {
    const id = String(ctx.params.id);
    const set = store.list(PICKLISTS).find((s) => inScope(ctx.sites, s.site_id) && itemsOf(s).some((i) => String(i.id) === id));
    if (!set) throw notFound();
    let changed = null;
    const items = itemsOf(set).map((i) => {
      if (String(i.id) !== id) return i;
      changed = { ...i };
      if (isActive !== null) changed.is_active = isActive;
      if (sortOrder !== null) changed.sort_order = sortOrder;
      if ('label' in body) changed.label = fields.text(body, 'label', 'The label', { required: true, max: 500 });
      return changed;
    });
    store.update(PICKLISTS, '', stamp({ ...set, items }, now()));
    return { status: 200, body: changed };
  });
}

// ---- Form definitions and print templates -----------------------------------------------------

// The record's fields as a body gives them; `known` is the record being changed, if any.
function formFields(ctx, body, known) {
  const out = {
    title: fields.text(body, 'title', 'The title', { required: true, max: 200 }),
    description: fields.text(body, 'description', 'The description', { multiline: true, max: 2000, fallback: '' }) ?? '',
    ...scopeFields(ctx, body),
  };
  out.applies_to = fields.oneOf(body, 'appliesTo', 'Applies to', APPLIES_TO, { required: false, fallback: known?.applies_to ?? 'VISIT' });
  out.entity_type = out.applies_to;
  const schema = body.schemaJson;
  if (schema === undefined || schema === null) out.schema_json = { fields: [] };
  else if (typeof schema !== 'object' || Array.isArray(schema) || !Array.isArray(schema.fields)) {
    throw refuse('schemaJson', 'The schema must be an object with a list of fields.');
  } else {
    if (schema.fields.length > 300) throw refuse('schemaJson', 'A form holds at most 300 fields.');
    if (schema.fields.some((f) => !f || typeof f !== 'object' || Array.isArray(f))) throw refuse('schemaJson', 'Each field must be an object.');
    out.schema_json = schema;
  }
  return out;
}

function templateFields(ctx, body) {
  const html = body.templateHtml;
  if (typeof html !== 'string' || html === '') throw refuse('templateHtml', 'The HTML template is missing.');
  if (html.length > 200_000) throw refuse('templateHtml', 'The HTML template is longer than 200,000 characters.');
  return {
    name: fields.text(body, 'name', 'The name', { required: true, max: 200 }),
    template_html: html,
    ...scopeFields(ctx, body),
  };
}

function definitionRoutes(base, collection, what, fieldsOf) {
  const list = (ctx) => ({ status: 200, body: visibleRows(ctx, collection).map((r) => ({ ...r, key: keyOf(r), version: r.version ?? 1, is_active: activeOf(r) })) });

  async function create(ctx) {
    const { store } = ctx.app;
    const body = await readJsonObject(ctx.req);
    const key = keyField(body);
    const values = fieldsOf(ctx, body, null);
    return store.transaction(() => {
      if (store.list(collection).some((r) => keyOf(r) === key)) throw refuse('key', `A ${what} with the key "${key}" already exists.`);
      const record = stamp({ id: newId(), key, ...values, version: 1, is_active: true }, now());
      return { status: 201, body: store.insert(collection, '', record) };
    });
  }

  async function edit(ctx) {
    const { store } = ctx.app;
    const body = await readJsonObject(ctx.req);
    return store.transaction(() => {
      const record = found(ctx, collection, ctx.params.id);
      if ('key' in body && body.key !== keyOf(record)) throw refuse('key', 'The key of a saved definition cannot change.');
      let next = { ...record };
      const onlySwitch = Object.keys(body).every((k) => k === 'isActive');
      if (!onlySwitch) next = { ...next, ...fieldsOf(ctx, body, record) };
      if ('isActive' in body) next.is_active = fields.flag(body, 'isActive', 'Active', { fallback: true });
      return { status: 200, body: store.update(collection, '', stamp(next, now())) };
    });
  }

  function version(ctx) {
    const { store } = ctx.app;
    return store.transaction(() => {
      const record = found(ctx, collection, ctx.params.id);
      const key = keyOf(record);
      const highest = Math.max(...store.list(collection).filter((r) => keyOf(r) === key).map((r) => Number(r.version ?? 1) || 1));
      const { created_at: _c, createdAt: _d, ...rest } = record;
      const copy = stamp({ ...rest, id: newId(), key, version: highest + 1, is_active: true }, now());
      return { status: 201, body: store.insert(collection, '', copy) };
    });
  }

  return { list, create, edit, version, base };
}

const forms = definitionRoutes('/api/admin/config/forms', FORMS, 'form', formFields);
const templates = definitionRoutes('/api/admin/config/print-templates', TEMPLATES, 'template', templateFields);
const SCOPED = { key: { kind: 'text', max: 100 }, scope: 'text', siteId: 'id', isActive: 'flag' };
forms.fields = { ...SCOPED, title: { kind: 'text', max: 200 }, description: { kind: 'note', max: 2000 }, appliesTo: 'text', schemaJson: 'record' };
// A template is HTML of several lines: tabs and line breaks, no other control characters.
templates.fields = { ...SCOPED, name: { kind: 'text', max: 200 }, templateHtml: { kind: 'note', max: 200_000 } };

function configAdminRoutes(writers) {
  const routes = [
    { method: 'GET', path: '/api/admin/config/picklists', handler: listSets },
    { method: 'POST', path: '/api/admin/config/picklists', fields: { key: { kind: 'text', max: 100 }, name: { kind: 'text', max: 200 }, scope: 'text', siteId: 'id' }, handler: createSet },
    { method: 'PATCH', path: '/api/admin/config/picklists/:id', fields: { isActive: 'flag', name: { kind: 'text', max: 200 } }, handler: switchSet },
    { method: 'GET', path: '/api/admin/config/picklists/:id/items', handler: listItems },
    { method: 'POST', path: '/api/admin/config/picklists/:id/items', fields: { value: { kind: 'text', max: 200 }, label: 'text', sortOrder: { kind: 'whole', min: -1000000, max: 1000000 } }, handler: addItem },
    { method: 'PATCH', path: '/api/admin/config/picklist-items/:id', fields: { isActive: 'flag', sortOrder: { kind: 'whole', min: -1000000, max: 1000000 }, label: 'text' }, handler: editItem },
  ];
  for (const d of [forms, templates]) {
    routes.push(
      { method: 'GET', path: d.base, handler: d.list },
      { method: 'POST', path: d.base, fields: d.fields, handler: d.create },
      { method: 'PATCH', path: `${d.base}/:id`, fields: d.fields, handler: d.edit },
      { method: 'POST', path: `${d.base}/:id/version`, fields: {}, handler: d.version },
    );
  }
  return routes.map((r) => ({ ...r, needs: writers }));
}

module.exports = { configAdminRoutes, itemsOf, keyOf, activeOf, KEY };
