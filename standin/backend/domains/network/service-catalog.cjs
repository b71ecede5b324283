'use strict';
// The network's master service catalogue (the services offerings refer to), kept per
// organisation, and the hospital's own Service Catalog as set-up keeps it, searched for the
// offering editor and published into the master catalogue. Set-up's catalogue is read through
// orgsetup/api.cjs only.

const { HttpError, readJsonObject, notFound } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const orgsetup = require('../orgsetup/api.cjs');
const { CATALOG, OFFERINGS, orgOf, partnerRecords } = require('./common.cjs');

const SERVICE_TYPES = ['CONSULTATION', 'PROCEDURE', 'LABORATORY', 'IMAGING', 'PHARMACY', 'TELEMEDICINE', 'HOME_VISIT', 'EMERGENCY_TRANSPORT', 'OTHER'];
const SERVICE_CATEGORIES = ['GENERAL_MEDICINE', 'SPECIALIST_CARE', 'DIAGNOSTICS', 'LABORATORY', 'RADIOLOGY', 'SURGERY', 'MATERNITY', 'DENTAL',
  'MENTAL_HEALTH', 'PHARMACY', 'HOME_CARE', 'AMBULANCE', 'REHABILITATION', 'OTHER'];
const INTERNAL_LIMIT = 50;

const ENTRY_FIELDS = {
  serviceCode: { kind: 'text', max: 60, required: true }, serviceName: { kind: 'text', max: 200, required: true }, serviceType: SERVICE_TYPES,
  serviceCategory: SERVICE_CATEGORIES, specialty: { kind: 'text', max: 200 }, description: { kind: 'text', max: 1000 },
};

// Set-up's free-text category as the network's type and category codes.
function codesOf(category) {
  const c = String(category ?? '').toLowerCase();
  if (/lab/.test(c)) return ['LABORATORY', 'LABORATORY'];
  if (/radio|imag|x-?ray|scan|ultra/.test(c)) return ['IMAGING', 'RADIOLOGY'];
  if (/dental/.test(c)) return ['PROCEDURE', 'DENTAL'];
  if (/pharm|prescription|otc|drug/.test(c)) return ['PHARMACY', 'PHARMACY'];
  if (/procedure|surg|theatre/.test(c)) return ['PROCEDURE', 'SURGERY'];
  if (/ambulance/.test(c)) return ['EMERGENCY_TRANSPORT', 'AMBULANCE'];
  if (/consult|general|walk/.test(c)) return ['CONSULTATION', 'GENERAL_MEDICINE'];
  return ['OTHER', 'OTHER'];
}

// The organisation's sites the user reaches (the platform's staff acting for it: all of them).
function siteIdsOf(ctx, org) {
  return orgsetup.siteList(ctx.app.store).filter((s) => String(s.organizationId) === org && (ctx.sites.all || ctx.sites.ids.has(s.id))).map((s) => s.id);
}

// The hospital's own active services matching `q` (name, code or category), at most `limit`.
function ownServices(ctx, q, limit) {
  const org = orgOf(ctx);
  return orgsetup.catalogueServices(ctx.app.store, siteIdsOf(ctx, org), q, limit);
}

// The master catalogue entry of the organisation, else 400 naming `field`.
function catalogEntry(store, org, id, field) {
  const e = id ? store.get(CATALOG, '', String(id)) : null;
  if (!e || String(e.organizationId) !== org) throw new HttpError(400, 'BAD_FIELD', 'The service is not in the network catalogue.', { field });
  return e;
}

// The master catalogue entry made from one of the hospital's own services, added when missing.
// The caller holds the transaction.
function entryForInternal(ctx, org, internalServiceId, at) {
  const { store } = ctx.app;
  const service = orgsetup.catalogueServices(store, siteIdsOf(ctx, org), '', Infinity, String(internalServiceId))[0];
  if (!service) throw new HttpError(400, 'BAD_FIELD', "The service is not in this hospital's own Service Catalog.", { field: 'internalServiceId' });
  const entries = partnerRecords(store, CATALOG, org);
  const existing = entries.find((e) => String(e.internalServiceId ?? '') === String(service.id));
  if (existing) return existing;
  const [serviceType, serviceCategory] = codesOf(service.category);
  // The service's own code, made unique in the catalogue (an entry keeps its code through edits).
  const taken = new Set(entries.map((e) => String(e.serviceCode ?? '').trim().toLowerCase()));
  const base = (service.serviceCode || `SVC-${String(service.id).slice(0, 8).toUpperCase()}`).slice(0, 56);
  let serviceCode = base;
  for (let n = 2; taken.has(serviceCode.toLowerCase()); n++) serviceCode = `${base}-${n}`;
  return store.insert(CATALOG, '', {
    id: newId(), organizationId: org, serviceCode,
    serviceName: service.name, serviceType, serviceCategory, specialty: null, description: null, active: true, internalServiceId: service.id,
    createdAt: at, updatedAt: at,
  });
}

// GET /api/network/internal-services?q= {data}: the hospital's own services, at most 50, with price.
function internalServices(ctx) {
  const q = ctx.url.searchParams.get('q') ?? '';
  const data = ownServices(ctx, q, INTERNAL_LIMIT).map((s) => ({ id: s.id, name: s.name, category: s.category ?? null, serviceCode: s.serviceCode ?? null,
    price: s.price ?? null }));
  return { status: 200, body: { data } };
}

// GET /api/network/service-catalog?q=: the master catalogue (a bare array), each entry with the
// number of offerings that use it.
function listCatalog(ctx) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const q = (ctx.url.searchParams.get('q') ?? '').trim().toLowerCase();
  const counts = new Map();
  for (const o of partnerRecords(store, OFFERINGS, org)) counts.set(String(o.catalogServiceId), (counts.get(String(o.catalogServiceId)) ?? 0) + 1);
  const rows = partnerRecords(store, CATALOG, org)
    .filter((e) => !q || [e.serviceCode, e.serviceName, e.specialty, e.serviceCategory].some((v) => String(v ?? '').toLowerCase().includes(q)))
    .map((e) => ({ ...e, offeringCount: counts.get(String(e.id)) ?? 0 }));
  return { status: 200, body: rows };
}

function entryFields(body, creating) {
  const has = (k) => creating || Object.hasOwn(body, k);
  const out = {};
  if (has('serviceCode')) out.serviceCode = fields.text(body, 'serviceCode', 'The code', { required: true, max: 60 });
  if (has('serviceName')) out.serviceName = fields.text(body, 'serviceName', 'The name', { required: true, max: 200 });
  if (has('serviceType')) out.serviceType = body.serviceType ?? 'CONSULTATION';
  if (has('serviceCategory')) out.serviceCategory = body.serviceCategory ?? 'GENERAL_MEDICINE';
  if (has('specialty')) out.specialty = fields.text(body, 'specialty', 'The specialty', { max: 200 }) || null;
  if (has('description')) out.description = fields.text(body, 'description', 'The description', { max: 1000 }) || null;
  if (Object.hasOwn(body, 'active')) out.active = fields.flag(body, 'active', 'Active');
  return out;
}

function checkCodeFree(store, org, code, self = null) {
  const key = String(code).trim().toLowerCase();
  if (partnerRecords(store, CATALOG, org).some((e) => e.id !== self && String(e.serviceCode ?? '').trim().toLowerCase() === key)) {
    throw new HttpError(409, 'ALREADY_EXISTS', `A service with the code "${code}" is already in the network catalogue.`, { field: 'serviceCode' });
  }
}

// POST /api/network/service-catalog: a new entry, switched on.
async function addEntry(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const values = entryFields(body, true);
  const at = now();
  let made;
  store.transaction(() => {
    checkCodeFree(store, org, values.serviceCode);
    made = store.insert(CATALOG, '', { id: newId(), organizationId: org, active: true, internalServiceId: null, ...values, createdAt: at, updatedAt: at });
  });
  return { status: 201, body: made };
}

// PATCH /api/network/service-catalog/:id: the entry's texts and codes, or its switch.
async function editEntry(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const e = store.get(CATALOG, '', String(ctx.params.id));
  if (!e || String(e.organizationId) !== org) throw notFound();
  const values = entryFields(body, false);
  let saved;
  store.transaction(() => {
    if (values.serviceCode !== undefined) checkCodeFree(store, org, values.serviceCode, e.id);
    const next = { ...e, ...values, updatedAt: now() };
    saved = store.update(CATALOG, '', next);
    // The offerings show the entry's name, category and specialty.
    if (['serviceName', 'serviceCategory', 'specialty'].some((k) => k in values)) {
      for (const o of partnerRecords(store, OFFERINGS, org).filter((x) => String(x.catalogServiceId) === String(e.id))) {
        store.update(OFFERINGS, '', { ...o, serviceName: next.serviceName, serviceCategory: next.serviceCategory, specialty: next.specialty ?? null });
      }
    }
  });
  return { status: 200, body: saved };
}

// POST /api/network/service-catalog/import-internal {imported}: every active service of the
// hospital's own catalogue not in the master catalogue yet.
async function importInternal(ctx) {
  await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const at = now();
  let imported = 0;
  store.transaction(() => {
    const linked = new Set(partnerRecords(store, CATALOG, org).map((e) => String(e.internalServiceId ?? '')));
    for (const s of ownServices(ctx, '', Infinity)) {
      if (linked.has(String(s.id))) continue;
      entryForInternal(ctx, org, s.id, at);
      linked.add(String(s.id));
      imported += 1;
    }
  });
  return { status: 200, body: { imported } };
}

module.exports = {
  SERVICE_TYPES, SERVICE_CATEGORIES, ENTRY_FIELDS, INTERNAL_LIMIT, codesOf, catalogEntry, entryForInternal, ownServices,
  internalServices, listCatalog, addEntry, editEntry, importInternal,
};
