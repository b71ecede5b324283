'use strict';
// GET /api/users?role=&siteId=: this computer's staff accounts as other screens pick them (a
// doctor to assign to a post-mortem, staff to put in a department): names, e-mail, role, sites
// and whether the account is active; never a password hash or an authenticator secret. A user who
// works at some sites sees the accounts that share one of them (or work everywhere); asked for a
// role, only active accounts of that role come back.

const { HttpError, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { requiredText, checkEmail } = require('../../fields.cjs');
const { hashPassword, passwordLength, MIN_PASSWORD } = require('../../passwords.cjs');
const { ALL_SITE_ROLES, BUILT_IN_ROLES, ASSIGNABLE_ROLES } = require('../../permissions.cjs');
const { inScope } = require('../../site-access.cjs');
const { staffLimitAt } = require('../orgsetup/api.cjs');

function publicAccount(a) {
  return {
    id: a.id, fullName: a.fullName, email: a.email, role: a.role, siteIds: a.siteIds ?? [],
    isActive: a.isActive !== false,
  };
}

// Accounts visible to the signed-in user, in the order made.
function staffFor(ctx) {
  const all = ctx.app.local.list();
  const me = ctx.session.user;
  if (ALL_SITE_ROLES.has(me.role)) return all;
  const mine = new Set(me.siteIds ?? []);
  return all.filter((a) => (a.siteIds ?? []).length === 0 || (a.siteIds ?? []).some((s) => mine.has(s)));
}

function listUsers(ctx) {
  const q = ctx.url.searchParams;
  const role = q.get('role') ?? '';
  const siteId = q.get('siteId') ?? '';
  if (role && !BUILT_IN_ROLES.includes(role)) return { status: 200, body: { data: [] } };
  const data = staffFor(ctx)
    .filter((a) => !role || (a.role === role && a.isActive !== false))
    .filter((a) => !siteId || (a.siteIds ?? []).includes(siteId))
    .map(publicAccount);
  return { status: 200, body: { data } };
}

// POST /api/users {firstName, lastName, email, role, password, siteIds?}: a staff account made as
// the first administrator's is (the password rule, a hash, the directory and this computer), to
// change its password at first sign-in. Only the staff roles may be given (none above a site's
// administrator, so no account made here reaches further than its maker), and an account past
// the staff limit of the practice at its site is refused. It works at the sites given (each one
// of the maker's), else the maker's.
async function createUser(ctx) {
  const body = await readJsonObject(ctx.req);
  const firstName = requiredText(body, 'firstName', 'The first name');
  const lastName = requiredText(body, 'lastName', 'The last name');
  const siteIds = Array.isArray(body.siteIds) && body.siteIds.length > 0 ? body.siteIds.map(String) : null;
  const account = await makeAccount(ctx, { fullName: `${firstName} ${lastName}`, email: body.email, role: body.role, password: body.password, siteIds });
  return { status: 201, body: publicAccount(account) };
}

// A new staff account as every staff screen makes one: the e-mail checked and not taken, a role
// staff may have, the password rule, the staff limit of the practice at its site, the hash, and
// the directory and this computer written together (else no online sign-in). It works at
// `siteIds` (each one of the maker's), else the maker's practice site or sites, and changes its
// password at first sign-in.
async function makeAccount(ctx, { fullName, email: given, role: asked, password: typed, siteIds: chosen = null }) {
  const { local, directory, store } = ctx.app;
  const body = { email: given, role: asked, password: typed };
  const email = checkEmail(requiredText(body, 'email', 'The e-mail address').toLowerCase());
  const role = requiredText(body, 'role', 'The role').toUpperCase();
  if (!ASSIGNABLE_ROLES.has(role)) {
    throw new HttpError(400, 'BAD_FIELD', `"${role}" is not a role staff can have.`, { field: 'role' });
  }
  const password = requiredText(body, 'password', 'The password', { trim: false });
  if (passwordLength(password) < MIN_PASSWORD) {
    throw new HttpError(400, 'WEAK_PASSWORD', 'The password needs at least 10 characters.', { field: 'password' });
  }
  let siteIds = chosen;
  if (siteIds) {
    if (siteIds.some((id) => !store.get('sites', '', id) || !inScope(ctx.sites, id))) {
      throw new HttpError(400, 'BAD_FIELD', 'The account can only work at your sites.', { field: 'siteIds' });
    }
  } else {
    const practiceSite = staffLimitAt(store, store.list('sites').map((site) => site.id).filter((id) => inScope(ctx.sites, id)))?.siteId;
    siteIds = practiceSite ? [practiceSite] : [...(ctx.session.user.siteIds ?? [])];
  }
  const passwordHash = await hashPassword(password);
  if (directory.byEmail(email) || local.list().some((a) => a.email === email)) {
    throw new HttpError(409, 'EMAIL_TAKEN', 'An account with this e-mail address already exists.', { field: 'email' });
  }
  const practice = staffLimitAt(store, siteIds);
  if (practice && practice.limit !== null) {
    const active = local.list().filter((a) => a.isActive !== false && (a.siteIds ?? []).includes(practice.siteId)).length;
    if (active >= practice.limit) {
      throw new HttpError(409, 'STAFF_LIMIT', `The practice has reached its limit of ${practice.limit} staff.`);
    }
  }
  const at = now();
  const account = {
    id: newId(), email, fullName, role, siteIds, passwordHash, mustChangePassword: true, mfaSecret: null, isActive: true,
    isSupervisor: false, specialization: null, createdAt: at, updatedAt: at,
  };
  local.save(account);
  directory.save(account);
  return account;
}

module.exports = { listUsers, createUser, makeAccount, staffFor, publicAccount };
