'use strict';
// GET /api/users: the staff accounts of this computer, for pickers (assigning
// staff to departments). Names, e-mail and role only: never a password hash or
// an authenticator secret. A user who works at some sites sees the accounts
// that share one of them.

const { ALL_SITE_ROLES } = require('../../permissions.cjs');

function publicAccount(a) {
  return { id: a.id, fullName: a.fullName, email: a.email, role: a.role, isActive: a.isActive !== false };
}

// Accounts visible to the signed-in user, in the order made.
function staffFor(ctx) {
  const all = ctx.app.local.list();
  const me = ctx.session.user;
  if (ALL_SITE_ROLES.has(me.role)) return all;
  const mine = new Set(me.siteIds ?? []);
  return all.filter((a) => ALL_SITE_ROLES.has(a.role) === false && (a.siteIds ?? []).some((s) => mine.has(s)));
}

function listUsers(ctx) {
  return { status: 200, body: staffFor(ctx).map(publicAccount) };
}

module.exports = { listUsers, staffFor, publicAccount };
