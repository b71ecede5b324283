'use strict';
// GET /api/users?role=&siteId=: this computer's staff accounts as other screens pick them (a
// doctor to assign to a post-mortem, staff to put in a department): names, e-mail, role, sites
// and whether the account is active; never a password hash or an authenticator secret. A user who
// works at some sites sees the accounts that share one of them (or work everywhere); asked for a
// role, only active accounts of that role come back.

const { ALL_SITE_ROLES, BUILT_IN_ROLES } = require('../../permissions.cjs');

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

module.exports = { listUsers, staffFor, publicAccount };
