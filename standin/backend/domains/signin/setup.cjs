'use strict';
// POST /api/desktop/setup: the welcome screen's one request, which makes the
// first administrator and names the organisation. Answers without a sign-in.

const { HttpError, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { organization } = require('../../data.cjs');
const { requiredText, checkEmail } = require('../../fields.cjs');
const { hashPassword, passwordLength, MIN_PASSWORD } = require('../../passwords.cjs');

const ALREADY_CONFIGURED = () => new HttpError(409, 'ALREADY_CONFIGURED', 'This computer is already set up.');

async function setup(ctx) {
  const { store, local, directory } = ctx.app;
  if (local.count() > 0) throw ALREADY_CONFIGURED();
  const body = await readJsonObject(ctx.req);
  const organizationName = requiredText(body, 'organizationName', 'The organisation name');
  const fullName = requiredText(body, 'fullName', 'The full name');
  const email = checkEmail(requiredText(body, 'email', 'The e-mail address'));
  const password = requiredText(body, 'password', 'The password', { trim: false });
  if (passwordLength(password) < MIN_PASSWORD) {
    throw new HttpError(400, 'WEAK_PASSWORD', 'The password needs at least 10 characters.', { field: 'password' });
  }
  const passwordHash = await hashPassword(password);

  // Checked again after the slow hash: two set-ups may have raced.
  if (local.count() > 0) throw ALREADY_CONFIGURED();
  if (directory.byEmail(email)) {
    throw new HttpError(409, 'EMAIL_TAKEN', 'An account with this e-mail address already exists.', { field: 'email' });
  }
  const at = now();
  const account = {
    id: newId(), email, fullName, role: 'ORG_ADMIN', siteIds: [], passwordHash,
    mustChangePassword: false, mfaSecret: null, isActive: true, createdAt: at, updatedAt: at,
  };
  store.transaction(() => {
    const org = organization(store);
    if (org) store.update('organizations', '', { ...org, name: organizationName, updatedAt: at });
    else store.insert('organizations', '', { id: newId(), name: organizationName, createdAt: at, updatedAt: at });
    account.siteIds = store.list('sites').map((s) => s.id);
    // Registered online from this computer, so it counts as an online sign-in here.
    local.save({ ...account, lastOnlineSignInAt: at });
  });
  directory.save(account);
  return { status: 201, body: { user: { id: account.id, fullName, email, role: account.role } } };
}

module.exports = { setup };
