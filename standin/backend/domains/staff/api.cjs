'use strict';
// What other areas may ask of staff: the accounts a user may see, as names and roles, an
// account joining a new site, and whether an account holds the supervisor privilege.

const { staffFor, publicAccount } = require('./users.cjs');

// The account with this id as {id, fullName, email, role}, when the signed-in user may see it; else null.
function staffMember(ctx, id) {
  const found = staffFor(ctx).find((a) => a.id === String(id));
  return found ? publicAccount(found) : null;
}

// Every account the signed-in user may see, as {id, fullName, email, role, siteIds, isActive};
// with `siteIds`, only those that work at one of those sites (the reports' staff filter).
function staffList(ctx, { siteIds = null } = {}) {
  const seen = staffFor(ctx).map(publicAccount);
  return siteIds ? seen.filter((a) => a.siteIds.some((s) => siteIds.includes(String(s)))) : seen;
}

// Adds a site to those the account works at (this computer's copy and the online one), so that
// an administrator who opens a clinic can then work there.
function joinSite(app, userId, siteId) {
  const at = Date.now();
  app.local.joinSite(userId, siteId, at);
  app.directory.joinSite(userId, siteId, at);
}

// Whether the account is active and holds the supervisor privilege given on the staff screen
// (billing's supervisor check admits it beside the supervising roles).
function isSupervisor(app, userId) {
  const account = app.local.byId(String(userId));
  return Boolean(account && account.isActive && account.isSupervisor);
}

// The account's name and role by id, whoever asks (the shift lists name their staff): {id,
// fullName, role}, or null when there is no such account.
function accountBrief(app, userId) {
  const account = userId ? app.local.byId(String(userId)) : null;
  return account ? { id: account.id, fullName: account.fullName, role: account.role } : null;
}

module.exports = { staffMember, staffList, joinSite, isSupervisor, accountBrief };
