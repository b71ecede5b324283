'use strict';
// A supervisor's approval on the spot: their e-mail address and password,
// checked as sign-in checks them (failures count towards the same lock), give
// a one-time token that one void, reduction or refund consumes. The token is
// the supervisor's authority, whoever is signed in; the audit trail names both.

const crypto = require('node:crypto');
const { HttpError, readJsonObject } = require('../../http.cjs');
const { verifyPassword, spendCheckTime } = require('../../passwords.cjs');
const { isLocked } = require('../../accounts.cjs');
const { newId, now } = require('../../store.cjs');

const SUPERVISOR_ROLES = new Set(['ACCOUNTANT', 'SITE_ADMIN', 'ORG_ADMIN', 'INSTITUTIONAL_OWNER', 'PLATFORM_SUPER_ADMIN',
  'MEDICAL_DIRECTOR']);
const VALID_MINUTES = 5;
const REFUSED = 'The supervisor e-mail or password is not correct.';

// token -> {supervisorId, supervisorName, expiresMs}; kept for the backend's run only.
const tokens = new Map();

async function verifySupervisor(ctx) {
  const { app, session } = ctx;
  const body = await readJsonObject(ctx.req);
  const email = typeof body.supervisorEmail === 'string' ? body.supervisorEmail.trim() : '';
  const password = typeof body.password === 'string' ? body.password : '';
  const nowMs = Date.now();
  const account = email ? app.local.byEmail(email.replace(/[A-Z]/g, (c) => c.toLowerCase())) : null;
  if (!account) {
    await spendCheckTime(password);
    return { status: 200, body: { verified: false, message: REFUSED } };
  }
  if (isLocked(account, nowMs)) {
    return { status: 200, body: { verified: false, message: 'This supervisor account is locked after too many failed attempts.' } };
  }
  if (!(await verifyPassword(password, account.passwordHash))) {
    app.local.recordFailure(account.id, Date.now());
    return { status: 200, body: { verified: false, message: REFUSED } };
  }
  app.local.clearFailures(account.id, nowMs);
  if (!account.isActive || !SUPERVISOR_ROLES.has(account.role)) {
    return { status: 200, body: { verified: false, message: 'This account may not approve billing changes.' } };
  }
  if (account.id === session.user.id) {
    return { status: 200, body: { verified: false, message: 'Another person must approve your change.' } };
  }
  const token = crypto.randomBytes(24).toString('hex');
  tokens.set(token, { supervisorId: account.id, supervisorName: account.fullName, expiresMs: nowMs + VALID_MINUTES * 60_000 });
  return {
    status: 200,
    body: { verified: true, verificationToken: token, supervisorName: account.fullName, validMinutes: VALID_MINUTES },
  };
}

// Uses the token up; answers its supervisor, or refuses the change.
function consumeToken(value) {
  const entry = typeof value === 'string' ? tokens.get(value) : undefined;
  if (entry) tokens.delete(value);
  if (!entry || entry.expiresMs < Date.now()) {
    throw new HttpError(403, 'SUPERVISOR_REQUIRED', "This change needs a supervisor's approval. Verify again.");
  }
  return entry;
}

// One line of the audit trail for a supervised change.
function recordSupervised(store, { action, session, supervisor, subjectId, reason, details = {} }) {
  const at = now();
  store.insert('audit-events', '', {
    id: newId(), action, userId: session.user.id, userName: session.user.fullName ?? null,
    supervisorId: supervisor.supervisorId, supervisorName: supervisor.supervisorName, subjectId, reason, ...details,
    createdAt: at, updatedAt: at,
  });
}

module.exports = { verifySupervisor, consumeToken, recordSupervised };
