'use strict';
// Departments of a site, the specialties filed under them, and which staff
// work in which department. Read by the front desk, the visit queue and the
// patient register; written by the administration roles. A user's set of
// departments is written whole (PUT replaces it).

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { inScope, scopeIds } = require('../../site-access.cjs');
const fields = require('../../fields.cjs');
const { staffList, staffMember } = require('../staff/api.cjs');

const MEMBERS = 'department-members'; // one record per user: {id: userId, departmentIds}

function byField(store, collection, field, value) {
  return store.query(collection, '', { filters: [{ names: [field], values: [value] }] });
}

function listDepartments(ctx) {
  const site = ctx.url.searchParams.get('siteId') ?? ctx.url.searchParams.get('site_id');
  const query = { sites: scopeIds(ctx.sites) };
  if (site) query.filters = [{ names: ['siteId'], values: [site] }];
  return { status: 200, body: ctx.app.store.query('departments', '', query) };
}

function department(ctx, id) {
  const found = ctx.app.store.get('departments', '', String(id));
  if (!found || !inScope(ctx.sites, found.siteId)) throw notFound();
  return found;
}

function readDepartment(ctx) {
  return { status: 200, body: department(ctx, ctx.params.id) };
}

async function createDepartment(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const name = fields.text(body, 'name', 'The department name', { required: true });
  const code = fields.text(body, 'code', 'The department code', { required: true, max: 40 });
  const siteId = fields.id(body, 'siteId', 'The site');
  const site = store.get('sites', '', siteId);
  if (!site) throw new HttpError(400, 'BAD_FIELD', 'The site does not exist.', { field: 'siteId' });
  if (!inScope(ctx.sites, siteId)) throw new HttpError(403, 'FORBIDDEN', 'You do not work at that site.');
  const at = now();
  const record = { id: newId(), name, code, organizationId: site.organizationId ?? null, siteId, isActive: true, createdAt: at, updatedAt: at };
  return { status: 201, body: store.insert('departments', '', record) };
}

async function editDepartment(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  return store.transaction(() => {
    const found = department(ctx, ctx.params.id);
    const next = { ...found, updatedAt: now() };
    if ('name' in body) next.name = fields.text(body, 'name', 'The department name', { required: true });
    if ('code' in body) next.code = fields.text(body, 'code', 'The department code', { max: 40, fallback: '' });
    if ('isActive' in body) next.isActive = fields.flag(body, 'isActive', 'Active', { fallback: true });
    return { status: 200, body: store.update('departments', '', next) };
  });
}

// Its specialties and memberships go with it.
function deleteDepartment(ctx) {
  const { store } = ctx.app;
  return store.transaction(() => {
    const found = department(ctx, ctx.params.id);
    for (const s of byField(store, 'specialties', 'departmentId', found.id)) store.remove('specialties', '', s.id);
    for (const m of store.listAll(MEMBERS)) {
      if ((m.departmentIds ?? []).includes(found.id)) {
        store.update(MEMBERS, '', { ...m, departmentIds: m.departmentIds.filter((d) => d !== found.id), updatedAt: now() });
      }
    }
    store.remove('departments', '', found.id);
    return { status: 200, body: { ok: true } };
  });
}

function departmentIdsOf(store, userId) {
  return store.get(MEMBERS, '', String(userId))?.departmentIds ?? [];
}

function departmentUsers(ctx) {
  const { store } = ctx.app;
  const found = department(ctx, ctx.params.id);
  const rows = staffList(ctx).filter((u) => departmentIdsOf(store, u.id).includes(found.id));
  return { status: 200, body: rows };
}

function member(ctx) {
  const user = staffMember(ctx, ctx.params.uid);
  if (!user) throw notFound();
  return user;
}

function userDepartments(ctx) {
  const { store } = ctx.app;
  const user = member(ctx);
  const rows = departmentIdsOf(store, user.id).map((id) => store.get('departments', '', id)).filter(Boolean);
  return { status: 200, body: rows };
}

async function setUserDepartments(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const user = member(ctx);
  const list = fields.list(body, 'departmentIds', 'The departments', { max: 200 });
  const ids = [];
  for (const [i, v] of list.entries()) {
    const id = fields.id({ v }, 'v', `Department ${i + 1}`);
    const found = store.get('departments', '', id);
    if (!found || !inScope(ctx.sites, found.siteId)) {
      throw new HttpError(400, 'BAD_FIELD', `Department ${i + 1} does not exist.`, { field: 'departmentIds' });
    }
    if (!ids.includes(id)) ids.push(id);
  }
  return store.transaction(() => {
    const at = now();
    const existing = store.get(MEMBERS, '', user.id);
    if (existing) store.update(MEMBERS, '', { ...existing, departmentIds: ids, updatedAt: at });
    else store.insert(MEMBERS, '', { id: user.id, departmentIds: ids, createdAt: at, updatedAt: at });
    return { status: 200, body: ids.map((id) => store.get('departments', '', id)) };
  });
}

// ---- Specialties -----------------------------------------------------------------------------

function listSpecialties(ctx) {
  const { store } = ctx.app;
  const rows = store.listAll('specialties').filter((s) => {
    const dept = s.departmentId ? store.get('departments', '', String(s.departmentId)) : null;
    return !dept || inScope(ctx.sites, dept.siteId);
  });
  return { status: 200, body: rows };
}

function specialty(ctx, id) {
  const found = ctx.app.store.get('specialties', '', String(id));
  if (!found) throw notFound();
  return found;
}

function departmentField(ctx, body) {
  const id = fields.id(body, 'departmentId', 'The department');
  const found = ctx.app.store.get('departments', '', id);
  if (!found || !inScope(ctx.sites, found.siteId)) {
    throw new HttpError(400, 'BAD_FIELD', 'The department does not exist.', { field: 'departmentId' });
  }
  return found;
}

async function createSpecialty(ctx) {
  const body = await readJsonObject(ctx.req);
  const name = fields.text(body, 'name', 'The specialty name', { required: true });
  const dept = departmentField(ctx, body);
  const at = now();
  const record = { id: newId(), name, departmentId: dept.id, organizationId: dept.organizationId ?? null, isActive: true, createdAt: at, updatedAt: at };
  return { status: 201, body: ctx.app.store.insert('specialties', '', record) };
}

async function editSpecialty(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  return store.transaction(() => {
    const found = specialty(ctx, ctx.params.id);
    const next = { ...found, updatedAt: now() };
    if ('name' in body) next.name = fields.text(body, 'name', 'The specialty name', { required: true });
    if ('departmentId' in body) next.departmentId = departmentField(ctx, body).id;
    if ('isActive' in body) next.isActive = fields.flag(body, 'isActive', 'Active', { fallback: true });
    return { status: 200, body: store.update('specialties', '', next) };
  });
}

function deleteSpecialty(ctx) {
  const found = specialty(ctx, ctx.params.id);
  ctx.app.store.remove('specialties', '', found.id);
  return { status: 200, body: { ok: true } };
}

module.exports = {
  listDepartments, readDepartment, createDepartment, editDepartment, deleteDepartment, departmentUsers,
  userDepartments, setUserDepartments, listSpecialties, createSpecialty, editSpecialty, deleteSpecialty,
};
