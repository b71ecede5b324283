'use strict';
// The service catalogue, read by the invoice workspace (name and price), the
// laboratory (a test's code, result type, normal range, unit and specimen) and
// the set-up screen, and written by the set-up screen and the practice page.
// A service with a `siteId` belongs to that site; one without is the
// organisation's shared template, offered at every site.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { inScope } = require('../../site-access.cjs');
const fields = require('../../fields.cjs');
const { practiceSiteOf } = require('./practice.cjs');

const noSite = (v) => v === undefined || v === null || v === '';

function serviceCatalog(ctx) {
  const site = ctx.url.searchParams.get('site_id') ?? '';
  // Services made before the switch existed are active.
  const rows = ctx.app.store.listAll('service-catalog')
    .filter((s) => (!site || noSite(s.siteId) || s.siteId === site) && inScope(ctx.sites, s.siteId))
    .map((s) => (typeof s.isActive === 'boolean' ? s : { ...s, isActive: true }));
  return { status: 200, body: rows };
}

// The catalogue's money as a JSON number of exact hundredths (1500.5 stays 1500.5).
const asNumber = (cents) => (cents === null ? null : Number(cents) / 100);

// The fields a write may carry, each checked when present; `creating` makes the
// name, category and site required.
function checked(ctx, body, creating) {
  const out = {};
  const has = (k) => creating || k in body;
  if (has('name')) out.name = fields.text(body, 'name', 'The service name', { required: true });
  if (has('category')) out.category = fields.text(body, 'category', 'The category', { required: true, max: 100 });
  if (has('price')) out.price = asNumber(fields.amountCents(body, 'price', 'The price', { required: creating, min: 0, minExclusive: false, fallback: 0 }));
  if (has('serviceCode')) out.serviceCode = fields.text(body, 'serviceCode', 'The service code', { max: 60 });
  if (has('costPrice')) out.costPrice = asNumber(fields.amountCents(body, 'costPrice', 'The cost price', { required: false, min: 0, minExclusive: false }));
  if (has('vatPercentage')) out.vatPercentage = fields.decimal(body, 'vatPercentage', 'The VAT percentage', { required: false, min: 0, max: 100 });
  for (const [key, label] of [['specimenType', 'The specimen type'], ['labDepartment', 'The lab department'],
    ['normalRange', 'The normal range'], ['resultDataType', 'The result data type'], ['unitMeasure', 'The unit'],
    ['bookableAppointmentType', 'The appointment type']]) {
    if (has(key)) out[key] = fields.text(body, key, label, { max: 200 });
  }
  if (has('siteId')) {
    const siteId = fields.id(body, 'siteId', 'The site', { required: false });
    if (siteId !== null && !ctx.app.store.get('sites', '', siteId)) {
      throw new HttpError(400, 'BAD_FIELD', 'The site does not exist.', { field: 'siteId' });
    }
    if (siteId === null ? !ctx.sites.all : !inScope(ctx.sites, siteId)) {
      throw new HttpError(403, 'FORBIDDEN', 'You do not work at that site.');
    }
    out.siteId = siteId;
  }
  if (has('isBookable')) out.isBookable = fields.flag(body, 'isBookable', 'Bookable');
  if ('durationMinutes' in body) out.durationMinutes = fields.wholeNumber(body, 'durationMinutes', 'The duration', { required: false, min: 1, max: 1440 });
  if (has('isActive')) out.isActive = fields.flag(body, 'isActive', 'Active', { fallback: true });
  return out;
}

// The item when the user may change it: a site's item by its site's users, a
// shared one by the organisation-wide roles.
function writable(ctx, id) {
  const item = ctx.app.store.get('service-catalog', '', id);
  if (!item || !inScope(ctx.sites, item.siteId)) throw notFound();
  if (noSite(item.siteId) && !ctx.sites.all) throw new HttpError(403, 'FORBIDDEN', 'Only an organisation administrator can change a shared service.');
  return item;
}

async function addService(ctx) {
  const body = await readJsonObject(ctx.req);
  // The practice page names no site: its services are the practice's own.
  if (!('siteId' in body)) {
    const practice = practiceSiteOf(ctx);
    if (practice) body.siteId = practice;
  }
  const values = checked(ctx, body, true);
  const at = now();
  const item = { id: newId(), ...values, createdAt: at, updatedAt: at };
  return { status: 201, body: ctx.app.store.insert('service-catalog', '', item) };
}

async function editService(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  return store.transaction(() => {
    const item = writable(ctx, ctx.params.id);
    const values = checked(ctx, body, false);
    const next = { ...item, ...values, id: item.id, createdAt: item.createdAt, updatedAt: now() };
    return { status: 200, body: store.update('service-catalog', '', next) };
  });
}

function deleteService(ctx) {
  writable(ctx, ctx.params.id);
  ctx.app.store.remove('service-catalog', '', ctx.params.id);
  return { status: 200, body: { ok: true } };
}

module.exports = { serviceCatalog, addService, editService, deleteService };
