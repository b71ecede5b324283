'use strict';
// Sign-in, multi-factor code, sign-out, password change, and what the
// signed-in user is and may do.
//
// Online (the usual case) the password is checked against the online
// directory, and a successful sign-in copies the account to this computer.
// Offline only an account that has signed in online here before may sign in,
// with the password saved by that sign-in.

const { HttpError, readJsonObject } = require('../../http.cjs');
const { organization } = require('../../data.cjs');
const { requiredText } = require('../../fields.cjs');
const { hashPassword, verifyPassword, spendCheckTime, passwordLength, MIN_PASSWORD } = require('../../passwords.cjs');
const { isLocked } = require('../../accounts.cjs');
const { matchCode } = require('../../totp.cjs');
const { allowedSites, sessionSite } = require('../../site-access.cjs');
const installcare = require('../installcare/api.cjs');
const { record } = require('../audit/api.cjs');

const fail = (status, code, message) => () => new HttpError(status, code, message);
const INVALID_CREDENTIALS = fail(401, 'INVALID_CREDENTIALS', 'The e-mail or password is not correct.');
const ACCOUNT_LOCKED = fail(423, 'ACCOUNT_LOCKED',
  'This account is locked after too many failed attempts. Try again in 15 minutes or ask an administrator.');
const ACCOUNT_DISABLED = fail(403, 'ACCOUNT_DISABLED', 'This account is disabled. Ask an administrator.');
const NEEDS_INTERNET = fail(503, 'NEEDS_INTERNET', 'The first sign-in on this computer needs the online service.');
const NO_SITE = fail(403, 'NO_SITE', 'This account may not work at any site yet. Ask an administrator.');
const INVALID_CODE = fail(401, 'INVALID_CODE', 'The code is not correct.');
const CODE_EXPIRED = fail(410, 'CODE_EXPIRED', 'This sign-in has expired. Sign in again.');

const SIGNED_IN = {
  online: 'Signed in online.',
  offline: 'Signed in offline with the password saved on this computer.',
};

// Issues the session. An online sign-in first brings this computer's copy of
// the account up to date with the online one.
function completeSignIn(app, userId, via, nowMs) {
  if (via === 'online') {
    const online = app.directory.byId(userId);
    if (!online) throw CODE_EXPIRED();
    app.local.saveReplacingEmail({
      ...online,
      lastOnlineSignInAt: new Date(nowMs).toISOString(),
      failedAttempts: 0,
      lockedUntil: null,
      createdAt: app.local.byId(userId)?.createdAt ?? online.createdAt,
      updatedAt: new Date(nowMs).toISOString(),
    });
  }
  const user = app.local.byId(userId);
  if (!user || !user.isActive) throw ACCOUNT_DISABLED();
  const sites = allowedSites(app.store, user);
  const site = sessionSite(sites, app.clinicSiteId);
  if (!site) throw NO_SITE();
  // The first online sign-in links this computer to the central system.
  if (via === 'online') installcare.noteOnlineSignIn(app, user.email);
  const { token, claims } = app.sessions.issue(user, site.id, nowMs);
  record(app.store, { action: 'LOGIN', entity: 'users', entityId: user.id, user, siteId: site.id, meta: { via } });
  return {
    status: 200,
    body: {
      accessToken: token,
      expiresAt: new Date(claims.exp * 1000).toISOString(),
      via,
      message: SIGNED_IN[via],
      mustChangePassword: user.mustChangePassword,
      user: { id: user.id, fullName: user.fullName, email: user.email, role: user.role, siteId: site.id },
      sites: sites.map((s) => ({ id: s.id, name: s.name, code: s.code })),
    },
  };
}

async function login(ctx) {
  const { app } = ctx;
  const body = await readJsonObject(ctx.req);
  const email = requiredText(body, 'email', 'The e-mail address');
  const password = requiredText(body, 'password', 'The password', { trim: false });
  const via = app.online ? 'online' : 'offline';
  const accounts = app.online ? app.directory : app.local;
  const nowMs = Date.now();

  const account = accounts.byEmail(email);
  if (!account) {
    // Offline this computer cannot tell an unknown address from one that
    // has simply never signed in here.
    if (!app.online) throw NEEDS_INTERNET();
    await spendCheckTime(password);
    throw INVALID_CREDENTIALS();
  }
  if (!app.online && !account.lastOnlineSignInAt) throw NEEDS_INTERNET();
  if (isLocked(account, nowMs)) throw ACCOUNT_LOCKED();
  if (!(await verifyPassword(password, account.passwordHash))) {
    throw accounts.recordFailure(account.id, Date.now()) ? ACCOUNT_LOCKED() : INVALID_CREDENTIALS();
  }
  if (!account.isActive) throw ACCOUNT_DISABLED();
  accounts.clearFailures(account.id, nowMs);

  if (account.mfaSecret) {
    return {
      status: 200,
      body: {
        mfaRequired: true,
        mfaTicket: app.sessions.createTicket(account.id, via, nowMs),
        message: 'Enter the 6-digit code from your authenticator app.',
      },
    };
  }
  return completeSignIn(app, account.id, via, nowMs);
}

async function mfa(ctx) {
  const { app } = ctx;
  const body = await readJsonObject(ctx.req);
  const ticketText = requiredText(body, 'mfaTicket', 'The sign-in ticket');
  const code = requiredText(body, 'code', 'The code').replace(/\s+/g, '');
  const nowMs = Date.now();

  const ticket = app.sessions.findTicket(ticketText, nowMs);
  if (!ticket) throw CODE_EXPIRED();
  const accounts = ticket.via === 'online' ? app.directory : app.local;
  const account = accounts.byId(ticket.userId);
  if (!account || !account.mfaSecret) {
    app.sessions.consumeTicket(ticket);
    throw CODE_EXPIRED();
  }
  const step = matchCode(account.mfaSecret, code, nowMs, account.mfaLastStep);
  if (step === null) {
    app.sessions.ticketFailed(ticket);
    throw INVALID_CODE();
  }
  if (!app.sessions.consumeTicket(ticket)) throw CODE_EXPIRED();
  accounts.setMfaStep(account.id, step, nowMs);
  return completeSignIn(app, account.id, ticket.via, nowMs);
}

function logout(ctx) {
  ctx.app.sessions.revoke(ctx.session.claims);
  return { status: 200, body: { ok: true } };
}

async function changePassword(ctx) {
  const { app, session } = ctx;
  const body = await readJsonObject(ctx.req);
  const current = requiredText(body, 'currentPassword', 'The current password', { trim: false });
  const next = requiredText(body, 'newPassword', 'The new password', { trim: false });
  // The online account must change too, or the next online sign-in would
  // bring the old password back.
  if (!app.online) throw new HttpError(503, 'NEEDS_INTERNET', 'Changing the password needs the online service.');
  // The online account holds the password in force; this computer's copy may lag.
  const online = app.directory.byId(session.user.id);
  if (!(await verifyPassword(current, (online ?? session.user).passwordHash))) {
    throw new HttpError(400, 'WRONG_PASSWORD', 'The current password is not correct.', { field: 'currentPassword' });
  }
  if (passwordLength(next) < MIN_PASSWORD) {
    throw new HttpError(400, 'WEAK_PASSWORD', 'The password needs at least 10 characters.', { field: 'newPassword' });
  }
  if (next.normalize('NFC') === current.normalize('NFC')) {
    throw new HttpError(400, 'SAME_PASSWORD', 'The new password must differ from the current one.', { field: 'newPassword' });
  }
  const passwordHash = await hashPassword(next);
  const at = new Date().toISOString();
  // Read again: the accounts may have changed while the hash was made.
  for (const accounts of [app.directory, app.local]) {
    const account = accounts.byId(session.user.id);
    if (account) accounts.save({ ...account, passwordHash, mustChangePassword: false, updatedAt: at });
  }
  return { status: 200, body: { ok: true } };
}

function me(ctx) {
  const { store } = ctx.app;
  const { user, claims } = ctx.session;
  const org = organization(store);
  const site = store.get('sites', '', claims.siteId);
  return {
    status: 200,
    body: {
      id: user.id,
      fullName: user.fullName,
      email: user.email,
      role: user.role,
      siteId: claims.siteId,
      siteName: site?.name ?? null,
      organizationId: org?.id ?? null,
      organizationName: org?.name ?? null,
      lastOnlineSignInAt: user.lastOnlineSignInAt,
    },
  };
}

function myPermissions(ctx) {
  const { role } = ctx.session.user;
  const permissions = ctx.app.permissions.forRole(role).map(({ fromDb, ...grant }) => grant);
  return { status: 200, body: { role, permissions } };
}

module.exports = { login, mfa, logout, changePassword, me, myPermissions };
