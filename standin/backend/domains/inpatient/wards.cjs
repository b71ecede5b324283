'use strict';
// Wards and beds of each site. A ward's totalBeds follows its bed records, so
// the set-up screen's resize counts what is there. A bed that holds an
// admitted patient stays OCCUPIED: it cannot be set otherwise, deleted, or
// lose its ward; a ward with an occupied bed is not deleted. A bed held for a
// referral stays RESERVED the same way until its hold ends; beds are read
// after the holds past their end have let theirs go.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { inScope, requireSite } = require('../../site-access.cjs');
const { expireHolds } = require('./holds.cjs');

const WARD_TYPES = ['GENERAL', 'ICU', 'MATERNITY', 'PEDIATRIC', 'SURGICAL', 'PRIVATE'];
const SETTABLE = ['AVAILABLE', 'MAINTENANCE', 'RESERVED'];

const rateOf = (cents) => (cents === null ? null : cents / 100);

function wardsOfSite(store, siteId) {
  return store.query('wards', '', siteId ? { filters: [{ names: ['siteId'], values: [String(siteId)] }] } : {});
}

function bedsOfWard(store, wardId) {
  return store.query('beds', '', { filters: [{ names: ['wardId'], values: [String(wardId)] }] });
}

function visibleWard(ctx, id) {
  const ward = ctx.app.store.get('wards', '', String(id));
  if (!ward || !inScope(ctx.sites, ward.siteId)) throw notFound();
  return ward;
}

// Beds read as they stand now: a hold past its end keeps nothing.
function freshBeds(store) {
  store.transaction(() => expireHolds(store));
}

const HELD = 'This bed is held for a referral; release the hold first.';

function visibleBed(ctx, id) {
  const bed = ctx.app.store.get('beds', '', String(id));
  if (!bed || !inScope(ctx.sites, bed.siteId)) throw notFound();
  return bed;
}

// The ward's count of beds kept in step with its bed records.
function recount(store, wardId) {
  const ward = store.get('wards', '', String(wardId));
  if (ward) store.update('wards', '', { ...ward, totalBeds: bedsOfWard(store, wardId).length, updatedAt: now() });
}

function wardFields(body, { partial }) {
  const out = {};
  if (!partial || 'name' in body) out.name = fields.text(body, 'name', 'The ward name', { required: true, max: 120 });
  if (!partial || 'wardType' in body) out.wardType = fields.oneOf(body, 'wardType', 'The ward type', WARD_TYPES, { required: false, fallback: 'GENERAL' });
  if (!partial || 'dailyRate' in body) out.dailyRate = rateOf(fields.amountCents(body, 'dailyRate', 'The daily rate', { required: false, minExclusive: false }));
  if (!partial || 'location' in body) out.location = fields.text(body, 'location', 'The location', { max: 200 });
  return out;
}

// GET /api/wards?site_id=: a bare list.
function listWards(ctx) {
  const site = ctx.url.searchParams.get('site_id');
  const rows = wardsOfSite(ctx.app.store, site).filter((w) => inScope(ctx.sites, w.siteId));
  return { status: 200, body: rows };
}

function readWard(ctx) {
  return { status: 200, body: visibleWard(ctx, ctx.params.id) };
}

// POST /api/wards {name, wardType, dailyRate, location, siteId, totalBeds}
async function createWard(ctx) {
  const body = await readJsonObject(ctx.req);
  const values = wardFields(body, { partial: false });
  // Without a site the ward is the signed-in user's site's.
  const siteId = fields.text(body, 'siteId', 'The site') ?? ctx.session.claims?.siteId ?? ctx.session.user?.siteId ?? null;
  if (!siteId) throw new HttpError(400, 'MISSING_FIELD', 'The site is missing.', { field: 'siteId' });
  requireSite(ctx.sites, siteId);
  const { store } = ctx.app;
  const id = fields.text(body, 'id', 'The ward id') ?? newId();
  if (store.get('wards', '', id)) throw new HttpError(409, 'DUPLICATE', 'A ward with this id exists.', { field: 'id' });
  const at = now();
  // Beds come one by one after the ward; the count follows them.
  const ward = store.insert('wards', '', { id, ...values, siteId, totalBeds: 0, createdAt: at, updatedAt: at });
  return { status: 201, body: ward };
}

// PATCH /api/wards/:id {name, wardType, dailyRate, location}
async function updateWard(ctx) {
  const body = await readJsonObject(ctx.req);
  const values = wardFields(body, { partial: true });
  const { store } = ctx.app;
  return store.transaction(() => {
    const ward = visibleWard(ctx, ctx.params.id);
    const saved = { ...ward, ...values, updatedAt: now() };
    store.update('wards', '', saved);
    return { status: 200, body: saved };
  });
}

// DELETE /api/wards/:id: with its beds, unless one is occupied.
function deleteWard(ctx) {
  const { store } = ctx.app;
  return store.transaction(() => {
    const ward = visibleWard(ctx, ctx.params.id);
    expireHolds(store);
    const beds = bedsOfWard(store, ward.id);
    if (beds.some((b) => b.status === 'OCCUPIED')) {
      throw new HttpError(409, 'WARD_OCCUPIED', 'This ward has occupied beds and cannot be deleted.');
    }
    if (beds.some((b) => b.holdId)) throw new HttpError(409, 'WARD_HELD', 'A bed of this ward is held for a referral; release the hold first.');
    for (const b of beds) store.remove('beds', '', b.id);
    store.remove('wards', '', ward.id);
    return { status: 200, body: { deleted: true } };
  });
}

// GET /api/wards/:id/beds: a bare list in creation order.
function wardBeds(ctx) {
  freshBeds(ctx.app.store);
  const ward = visibleWard(ctx, ctx.params.id);
  return { status: 200, body: bedsOfWard(ctx.app.store, ward.id) };
}

// GET /api/beds?site_id=: a bare list.
function listBeds(ctx) {
  const site = ctx.url.searchParams.get('site_id');
  const { store } = ctx.app;
  freshBeds(store);
  const rows = store.query('beds', '', site ? { filters: [{ names: ['siteId'], values: [site] }] } : {})
    .filter((b) => inScope(ctx.sites, b.siteId));
  return { status: 200, body: rows };
}

function readBed(ctx) {
  freshBeds(ctx.app.store);
  return { status: 200, body: visibleBed(ctx, ctx.params.id) };
}

function sameNumberInWard(store, wardId, bedNumber, exceptId) {
  return bedsOfWard(store, wardId).some((b) => b.id !== exceptId && String(b.bedNumber).toLowerCase() === bedNumber.toLowerCase());
}

// POST /api/beds {wardId, bedNumber, status}
async function createBed(ctx) {
  const body = await readJsonObject(ctx.req);
  const wardId = fields.text(body, 'wardId', 'The ward', { required: true });
  const bedNumber = fields.text(body, 'bedNumber', 'The bed number', { required: true, max: 40 });
  const status = fields.oneOf(body, 'status', 'The bed status', SETTABLE, { required: false, fallback: 'AVAILABLE' });
  const { store } = ctx.app;
  return store.transaction(() => {
    const ward = store.get('wards', '', wardId);
    if (!ward || !inScope(ctx.sites, ward.siteId)) throw new HttpError(400, 'VALIDATION', 'No such ward.', { field: 'wardId' });
    if (sameNumberInWard(store, ward.id, bedNumber)) {
      throw new HttpError(409, 'DUPLICATE_BED', `Bed ${bedNumber} already exists in this ward.`, { field: 'bedNumber' });
    }
    const at = now();
    const id = fields.text(body, 'id', 'The bed id') ?? newId();
    const bed = store.insert('beds', '', { id, wardId: ward.id, siteId: ward.siteId ?? null, bedNumber, status, createdAt: at, updatedAt: at });
    recount(store, ward.id);
    return { status: 201, body: bed };
  });
}

// PATCH /api/beds/:id {bedNumber, status}: an occupied bed keeps its status.
async function updateBed(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const bedNumber = 'bedNumber' in body ? fields.text(body, 'bedNumber', 'The bed number', { required: true, max: 40 }) : undefined;
  return store.transaction(() => {
    expireHolds(store);
    const bed = visibleBed(ctx, ctx.params.id);
    let status = bed.status;
    if ('status' in body && body.status !== bed.status) {
      if (bed.status === 'OCCUPIED') {
        throw new HttpError(409, 'BED_OCCUPIED', 'This bed holds an admitted patient; it is freed by discharge or transfer.', { field: 'status' });
      }
      if (bed.holdId) throw new HttpError(409, 'BED_HELD', HELD, { field: 'status' });
      status = fields.oneOf(body, 'status', 'The bed status', SETTABLE);
    }
    if (bedNumber !== undefined && sameNumberInWard(store, bed.wardId, bedNumber, bed.id)) {
      throw new HttpError(409, 'DUPLICATE_BED', `Bed ${bedNumber} already exists in this ward.`, { field: 'bedNumber' });
    }
    const saved = { ...bed, ...(bedNumber !== undefined ? { bedNumber } : {}), status, updatedAt: now() };
    store.update('beds', '', saved);
    return { status: 200, body: saved };
  });
}

// DELETE /api/beds/:id: never an occupied bed.
function deleteBed(ctx) {
  const { store } = ctx.app;
  return store.transaction(() => {
    expireHolds(store);
    const bed = visibleBed(ctx, ctx.params.id);
    if (bed.status === 'OCCUPIED') throw new HttpError(409, 'BED_OCCUPIED', 'Cannot delete: this bed is currently occupied by a patient.');
    if (bed.holdId) throw new HttpError(409, 'BED_HELD', `Cannot delete: bed ${bed.bedNumber} is held for a referral; release the hold first.`);
    store.remove('beds', '', bed.id);
    recount(store, bed.wardId);
    return { status: 200, body: { deleted: true } };
  });
}

// Who sets up wards and beds.
const SETUP = { roles: ['SITE_ADMIN', 'ORG_ADMIN', 'INSTITUTIONAL_OWNER', 'PLATFORM_SUPER_ADMIN', 'MEDICAL_DIRECTOR'] };
const READ = { feature: ['inpatient', 'visits'], right: 'view' };

module.exports = {
  wardsOfSite, bedsOfWard, WARD_TYPES,
  routes: [
    { method: 'GET', path: '/api/wards', handler: listWards, needs: READ },
    { method: 'POST', path: '/api/wards', fields: { name: { kind: 'text', max: 120 }, wardType: 'text', dailyRate: 'amount', location: { kind: 'text', max: 200 }, siteId: 'text', id: 'text', totalBeds: 'amount' }, handler: createWard, needs: SETUP },
    { method: 'GET', path: '/api/wards/:id', handler: readWard, needs: READ },
    { method: 'PATCH', path: '/api/wards/:id', fields: { name: { kind: 'text', max: 120 }, wardType: 'text', dailyRate: 'amount', location: { kind: 'text', max: 200 } }, handler: updateWard, needs: SETUP },
    { method: 'DELETE', path: '/api/wards/:id', fields: {}, handler: deleteWard, needs: SETUP },
    { method: 'GET', path: '/api/wards/:id/beds', handler: wardBeds, needs: READ },
    { method: 'GET', path: '/api/beds', handler: listBeds, needs: READ },
    { method: 'POST', path: '/api/beds', fields: { wardId: 'text', bedNumber: { kind: 'text', max: 40 }, status: 'text', id: 'text', siteId: 'id' }, ids: { wardId: 'wards' }, handler: createBed, needs: SETUP },
    { method: 'GET', path: '/api/beds/:id', handler: readBed, needs: READ },
    { method: 'PATCH', path: '/api/beds/:id', fields: { bedNumber: { kind: 'text', max: 40 }, status: 'text' }, handler: updateBed, needs: SETUP },
    { method: 'DELETE', path: '/api/beds/:id', fields: {}, handler: deleteBed, needs: SETUP },
  ],
};
