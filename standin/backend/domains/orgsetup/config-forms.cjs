'use strict';
// Custom forms of the configuration builder: the forms that apply to a kind
// of record at a site (a form without a site applies everywhere), the
// builder's picklists, and the responses filed against a record. Replies are
// in snake case, as the builder writes them; a response keeps the form's
// title and schema as they were when it was submitted.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { itemsOf, keyOf, activeOf } = require('./config-admin.cjs');
const { visibleRecord } = require('../../site-access.cjs');

const FORMS = 'config-forms';
const PICKLISTS = 'config-picklists';
const RESPONSES = 'config-form-responses';
// The records a form is filled for, by the form's kind of record.
const ENTITY_COLLECTIONS = { VISIT: 'visits', APPOINTMENT: 'appointments', ADMISSION: 'admissions', IMAGING_REQUEST: 'radiology-orders' };

// The record a form's answers are filed against, within the user's sites; 404 as if it did not
// exist when it is missing or another site's, so its answers are neither read nor stored.
function entityOf(ctx, entityType, entityId) {
  const collection = ENTITY_COLLECTIONS[entityType];
  const record = collection ? visibleRecord(ctx, collection, entityId) : null;
  if (!record) throw notFound();
  return record;
}

const text = (value) => (typeof value === 'string' ? value : value == null ? '' : String(value));
const fieldsOf = (form) => (Array.isArray(form?.schema_json?.fields) ? form.schema_json.fields.filter((f) => f && typeof f === 'object') : []);

// The active forms for a kind of record at a site: of each key, the newest active version.
function applicable(ctx) {
  const entityType = ctx.url.searchParams.get('entityType') ?? '';
  const siteId = ctx.url.searchParams.get('siteId') ?? '';
  const newest = new Map();
  for (const form of ctx.app.store.list(FORMS)) {
    if (!activeOf(form) || form.entity_type !== entityType || (form.site_id && form.site_id !== siteId)) continue;
    const held = newest.get(keyOf(form));
    if (!held || Number(form.version ?? 1) > Number(held.version ?? 1)) newest.set(keyOf(form), form);
  }
  const rows = [...newest.values()];
  return { status: 200, body: { data: rows } };
}

// A record's responses, newest first.
function responses(ctx) {
  entityOf(ctx, ctx.params.entityType, ctx.params.entityId);
  const rows = ctx.app.store.query(RESPONSES, '', {
    filters: [{ names: ['entity_type'], values: [ctx.params.entityType] }, { names: ['entity_id'], values: [ctx.params.entityId] }],
  }).reverse();
  return { status: 200, body: { data: rows } };
}

// A set's active items in order, as {value, label}; a switched-off set has none.
function picklistItems(ctx) {
  const { store } = ctx.app;
  const list = store.get(PICKLISTS, '', ctx.params.key) ?? store.list(PICKLISTS).find((s) => keyOf(s) === ctx.params.key);
  if (!list) throw notFound();
  const items = activeOf(list) ? itemsOf(list).filter((i) => i.is_active).map(({ value, label }) => ({ value, label })) : [];
  return { status: 200, body: { data: items } };
}

const empty = (answer) => answer === undefined || answer === null || answer === ''
  || (Array.isArray(answer) && answer.length === 0);

// Required fields must be answered; a ticked check box counts, an unticked one not.
async function submit(ctx) {
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  const form = store.get(FORMS, '', ctx.params.formId);
  if (!form) throw notFound();
  const answers = body.responseJson;
  if (!answers || typeof answers !== 'object' || Array.isArray(answers)) {
    throw new HttpError(400, 'BAD_BODY', 'The answers must be an object.', { field: 'responseJson' });
  }
  if (text(body.entityType) !== form.entity_type || text(body.entityId) === '') {
    throw new HttpError(400, 'BAD_BODY', 'Name the record this form is filled for.', { field: 'entityId' });
  }
  entityOf(ctx, form.entity_type, text(body.entityId));
  for (const field of fieldsOf(form)) {
    const answer = answers[text(field.name)];
    if (field.required === true && (empty(answer) || (field.type === 'checkbox' && answer !== true))) {
      throw new HttpError(400, 'REQUIRED_FIELD', `${text(field.label) || text(field.name)} is required.`, { field: text(field.name) });
    }
  }
  const at = now();
  const record = {
    id: newId(), form_id: form.id, form_title: form.title ?? '', schema_json: form.schema_json ?? {},
    entity_type: form.entity_type, entity_id: text(body.entityId), response_json: answers,
    created_by_name: ctx.session.user?.fullName ?? null, created_at: at, createdAt: at, updatedAt: at,
  };
  store.insert(RESPONSES, '', record);
  return { status: 201, body: record };
}

module.exports = {
  configFormRoutes: [
    { method: 'GET', path: '/api/config/forms/applicable', handler: applicable, needs: { feature: 'visits' } },
    { method: 'POST', path: '/api/config/forms/:formId/responses', fields: { responseJson: 'record', entityType: 'text', entityId: 'id' }, ids: { entityId: { by: 'entityType', of: ENTITY_COLLECTIONS } }, handler: submit, needs: { feature: 'visits' } },
    { method: 'GET', path: '/api/config/entities/:entityType/:entityId/forms', ids: { entityId: { by: 'entityType', of: ENTITY_COLLECTIONS } }, handler: responses, needs: { feature: 'visits' } },
    { method: 'GET', path: '/api/config/picklists/:key/items', handler: picklistItems, needs: { feature: 'visits' } },
  ],
};
