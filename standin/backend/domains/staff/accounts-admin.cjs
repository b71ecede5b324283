'use strict';
// The staff screen's requests: the accounts an administrator may see, making one, switching it on
// or off, a new temporary password, a specialty, a role, the supervisor privilege, further sites
// it manages, and deleting it with a reason (kept in the audit trail). Every change is written to
// this computer's accounts and the directory's together, as sign-in reads both. An administrator
// changes only their own account or one of a lower role, and never deactivates, demotes or
// deletes themselves. Also the visiting doctors, who have no account.

const { HttpError, notFound, readJsonObject, FORBIDDEN } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { hashPassword, passwordLength, MIN_PASSWORD } = require('../../passwords.cjs');
const { ASSIGNABLE_ROLES, roleLevel } = require('../../permissions.cjs');
const { inScope, requireSite, scopeIds } = require('../../site-access.cjs');
const { staffFor, makeAccount } = require('./users.cjs');
const audit = require('../audit/api.cjs');

const SITE_GRANTS = 'site-access-grants'; // {id: `${userId}:${siteId}`, userId, siteId, grantedById, grantedByName, grantedAt}
const VISITING = 'visiting-doctors';

// An account as the staff screen lists it.
function staffRow(a) {
  return {
    id: String(a.id), fullName: a.fullName, email: a.email, role: a.role, siteId: a.siteIds?.[0] ?? null,
    isActive: a.isActive !== false, isSupervisor: a.isSupervisor === true, specialization: a.specialization ?? null,
  };
}

// GET /api/admin/users
function listAdminUsers(ctx) {
  return { status: 200, body: { data: staffFor(ctx).map(staffRow) } };
}

// POST /api/admin/users {fullName, email, role, password, siteId}
async function createAdminUser(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const fullName = fields.text(body, 'fullName', 'The full name', { required: true, max: 200 });
  const siteId = fields.id(body, 'siteId', 'The site');
  if (!store.get('sites', '', siteId)) throw new HttpError(400, 'BAD_FIELD', 'The site does not exist.', { field: 'siteId' });
  requireSite(ctx.sites, siteId);
  const account = await makeAccount(ctx, { fullName, email: body.email, role: body.role, password: body.password, siteIds: [siteId] });
  return { status: 201, body: staffRow(account) };
}

// The account of the address, when the signed-in user may see it and change it: their own, or
// one of a role below theirs. 404 for one they cannot see, 403 for one above them.
function changeable(ctx) {
  const found = staffFor(ctx).find((a) => String(a.id) === ctx.params.id);
  if (!found) throw notFound();
  const me = ctx.session.user;
  if (found.id !== me.id && roleLevel(found.role) >= roleLevel(me.role)) {
    throw new HttpError(403, 'FORBIDDEN', 'You can only change accounts of roles below your own.');
  }
  return found;
}

const notYourself = (what) => new HttpError(409, 'OWN_ACCOUNT', `You cannot ${what} your own account.`);

// Writes `change` to both copies of the account (the directory's may be missing for an account
// never known online; this computer's is where the staff list reads).
function saveBoth(app, id, change) {
  const at = now();
  let saved = null;
  for (const accounts of [app.directory, app.local]) {
    const current = accounts.byId(id);
    if (current) saved = accounts.save({ ...current, ...change(current), updatedAt: at }) ?? saved;
  }
  return app.local.byId(id) ?? saved;
}

// PATCH /api/admin/users/:id {isActive?, password?, specialization?}: a new password is temporary
// (changed at the next sign-in).
async function patchAdminUser(ctx) {
  const body = await readJsonObject(ctx.req);
  const target = changeable(ctx);
  const change = {};
  if ('isActive' in body) {
    change.isActive = fields.flag(body, 'isActive', 'Active', { fallback: true });
    if (!change.isActive && target.id === ctx.session.user.id) throw notYourself('deactivate');
  }
  if ('specialization' in body) {
    change.specialization = fields.text(body, 'specialization', 'The specialty', { max: 200 }) || null;
  }
  if ('password' in body) {
    const password = fields.requiredText(body, 'password', 'The password', { trim: false });
    if (passwordLength(password) < MIN_PASSWORD) {
      throw new HttpError(400, 'WEAK_PASSWORD', 'The password needs at least 10 characters.', { field: 'password' });
    }
    change.passwordHash = await hashPassword(password);
    change.mustChangePassword = true;
    change.failedAttempts = 0;
    change.lockedUntil = null;
  }
  return { status: 200, body: staffRow(saveBoth(ctx.app, target.id, () => change)) };
}

// PATCH /api/admin/users/:id/role {role}: one of the roles staff may have.
async function patchAdminUserRole(ctx) {
  const body = await readJsonObject(ctx.req);
  const role = fields.oneOf(body, 'role', 'The role', [...ASSIGNABLE_ROLES]);
  const target = changeable(ctx);
  if (target.id === ctx.session.user.id) throw notYourself('change the role of');
  return { status: 200, body: staffRow(saveBoth(ctx.app, target.id, () => ({ role }))) };
}

// PATCH /api/admin/users/:id/supervisor {isSupervisor}
async function patchAdminUserSupervisor(ctx) {
  const body = await readJsonObject(ctx.req);
  if (typeof body.isSupervisor !== 'boolean') {
    throw new HttpError(400, 'MISSING_FIELD', 'Say whether the account is a supervisor (true or false).', { field: 'isSupervisor' });
  }
  const target = changeable(ctx);
  return { status: 200, body: staffRow(saveBoth(ctx.app, target.id, () => ({ isSupervisor: body.isSupervisor }))) };
}

// DELETE /api/admin/users/:id {reason}: the account goes from this computer and the directory;
// its past records keep its id and name. The audit trail names who removed whom, and why.
async function deleteAdminUser(ctx) {
  const { app } = ctx;
  const body = await readJsonObject(ctx.req);
  const reason = fields.text(body, 'reason', 'The reason', { required: true, max: 500 });
  const target = changeable(ctx);
  if (target.id === ctx.session.user.id) throw notYourself('delete');
  app.store.transaction(() => {
    for (const grant of app.store.list(SITE_GRANTS).filter((g) => g.userId === target.id)) app.store.remove(SITE_GRANTS, '', grant.id);
    audit.recordEvent(app.store, {
      action: 'USER_DELETED', session: ctx.session, subjectId: target.id, reason,
      details: { entityType: 'USER', subjectName: target.fullName, subjectEmail: target.email, subjectRole: target.role },
    });
    app.directory.remove(target.id);
    app.local.remove(target.id);
  });
  return { status: 200, body: { ok: true } };
}

// The account's further sites (beyond its first, its primary one), each with who granted it.
function accessRows(ctx, account) {
  const { store } = ctx.app;
  return (account.siteIds ?? []).slice(1).filter((siteId) => inScope(ctx.sites, siteId)).map((siteId) => {
    const grant = store.get(SITE_GRANTS, '', `${account.id}:${siteId}`);
    return {
      siteId, siteName: store.get('sites', '', siteId)?.name ?? '', grantedById: grant?.grantedById ?? null,
      grantedByName: grant?.grantedByName ?? null, grantedAt: grant?.grantedAt ?? null,
    };
  });
}

// GET /api/admin/users/:id/site-access
function listSiteAccess(ctx) {
  const found = staffFor(ctx).find((a) => String(a.id) === ctx.params.id);
  if (!found) throw notFound();
  return { status: 200, body: { data: accessRows(ctx, found) } };
}

// POST /api/admin/users/:id/site-access {siteId}: the account may work at the site too. A site it
// already works at changes nothing (and answers its access as it stands).
async function grantSiteAccess(ctx) {
  const { app } = ctx;
  const body = await readJsonObject(ctx.req);
  const siteId = fields.id(body, 'siteId', 'The site');
  const site = app.store.get('sites', '', siteId);
  if (!site) throw new HttpError(400, 'BAD_FIELD', 'The site does not exist.', { field: 'siteId' });
  if (!inScope(ctx.sites, siteId)) throw FORBIDDEN();
  const target = changeable(ctx);
  const known = () => accessRows(ctx, app.local.byId(target.id)).find((r) => r.siteId === siteId);
  if ((target.siteIds ?? []).includes(siteId)) {
    return { status: 200, body: known() ?? { siteId, siteName: site.name ?? '', grantedById: null, grantedByName: null, grantedAt: null } };
  }
  const at = now();
  app.store.transaction(() => {
    app.store.insert(SITE_GRANTS, '', {
      id: `${target.id}:${siteId}`, userId: target.id, siteId, grantedById: ctx.session.user.id,
      grantedByName: ctx.session.user.fullName ?? null, grantedAt: at, createdAt: at, updatedAt: at,
    });
    saveBoth(app, target.id, (a) => ({ siteIds: [...(a.siteIds ?? []), siteId] }));
  });
  return { status: 201, body: known() };
}

// DELETE /api/admin/users/:id/site-access/:siteId: never the account's primary site.
function revokeSiteAccess(ctx) {
  const { app } = ctx;
  const { siteId } = ctx.params;
  if (!inScope(ctx.sites, siteId)) throw FORBIDDEN();
  const target = changeable(ctx);
  const sites = target.siteIds ?? [];
  if (sites[0] === siteId) {
    throw new HttpError(409, 'PRIMARY_SITE', "The account's primary site cannot be taken away.", { field: 'siteId' });
  }
  if (!sites.includes(siteId)) throw notFound();
  app.store.transaction(() => {
    app.store.remove(SITE_GRANTS, '', `${target.id}:${siteId}`);
    saveBoth(app, target.id, (a) => ({ siteIds: (a.siteIds ?? []).filter((s) => s !== siteId) }));
  });
  return { status: 200, body: { ok: true } };
}

// GET /api/visiting-doctors: those of the user's sites (and those of no site).
function listVisitingDoctors(ctx) {
  return { status: 200, body: { data: ctx.app.store.query(VISITING, '', { sites: scopeIds(ctx.sites) }) } };
}

// POST /api/visiting-doctors {firstName, lastName, fullName?, specialization?, siteId ("" for none)}:
// the doctor with the next code (VD-0001, VD-0002 …).
async function createVisitingDoctor(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const firstName = fields.text(body, 'firstName', 'The first name', { required: true, max: 100 });
  const lastName = fields.text(body, 'lastName', 'The last name', { required: true, max: 100 });
  const specialization = fields.text(body, 'specialization', 'The specialization', { max: 200 }) || null;
  const siteId = fields.id(body, 'siteId', 'The site', { required: false });
  if (siteId !== null && !store.get('sites', '', siteId)) throw new HttpError(400, 'BAD_FIELD', 'The site does not exist.', { field: 'siteId' });
  requireSite(ctx.sites, siteId);
  return store.transaction(() => {
    const codes = store.list(VISITING).map((d) => Number(/^VD-(\d+)$/.exec(d.visitingDoctorCode ?? '')?.[1] ?? 0));
    const at = now();
    const record = {
      id: newId(), firstName, lastName, fullName: `${firstName} ${lastName}`, specialization, siteId,
      visitingDoctorCode: `VD-${String(Math.max(0, ...codes) + 1).padStart(4, '0')}`, isVisiting: true, isActive: true,
      createdById: ctx.session.user.id, createdAt: at, updatedAt: at,
    };
    return { status: 201, body: store.insert(VISITING, '', record) };
  });
}

module.exports = {
  listAdminUsers, createAdminUser, patchAdminUser, patchAdminUserRole, patchAdminUserSupervisor, deleteAdminUser,
  listSiteAccess, grantSiteAccess, revokeSiteAccess, listVisitingDoctors, createVisitingDoctor, staffRow, SITE_GRANTS, VISITING,
};
