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

// The platform console's accounts: those working at any of these sites; the platform's own staff;
// an account made on a temporary password (a new hospital's administrator, a platform
// administrator); an account switched on or off; an account removed. Both copies of an account
// (this computer's and the online directory's) change together.
const { hashPassword } = require('../../passwords.cjs');
const { newId: makeId } = require('../../store.cjs');

module.exports.accountsAt = (app, siteIds) => {
  const wanted = new Set(siteIds.map(String));
  return app.local.list().filter((a) => (a.siteIds ?? []).some((s) => wanted.has(String(s)))).map(publicAccount);
};
module.exports.accountsWithRoles = (app, roles) => app.local.list().filter((a) => roles.includes(a.role))
  .map((a) => ({ ...publicAccount(a), mustChangePassword: a.mustChangePassword === true, hasAuthenticator: Boolean(a.mfaSecret),
    lastOnlineSignInAt: a.lastOnlineSignInAt ?? null, createdAt: a.createdAt }));
module.exports.emailTaken = (app, email) => Boolean(app.directory.byEmail(email) || app.local.list().some((a) => a.email === email));
module.exports.makeTemporaryAccount = async (app, { fullName, email, role, password, siteIds }) => {
  const at = new Date().toISOString();
  const account = {
    id: makeId(), email, fullName, role, siteIds, passwordHash: await hashPassword(password), mustChangePassword: true, mfaSecret: null,
    isActive: true, isSupervisor: false, specialization: null, createdAt: at, updatedAt: at,
  };
  app.local.save(account);
  app.directory.save(account);
  return publicAccount(account);
};
module.exports.setAccountActive = (app, id, isActive) => {
  const at = new Date().toISOString();
  for (const accounts of [app.directory, app.local]) {
    const current = accounts.byId(String(id));
    if (current) accounts.save({ ...current, isActive, updatedAt: at });
  }
  const saved = app.local.byId(String(id));
  return saved ? publicAccount(saved) : null;
};
module.exports.removeAccount = (app, id) => {
  const gone = app.local.remove(String(id));
  app.directory.remove(String(id));
  return gone;
};
