'use strict';
// Step-up: a signed-in user confirms it is them again, with an authenticator code (checked as
// sign-in checks it, never twice the same step) or one of their recovery codes (each works once;
// kept hashed), before a protected action. The token answered travels in `x-mfa-step-up` and is
// good for ten minutes, for its user only. Tokens and the count of wrong codes are kept here for
// the backend's run; five wrong codes lock step-up for 15 minutes.

const crypto = require('node:crypto');
const { HttpError, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { matchCode } = require('../../totp.cjs');

const TOKEN_SECONDS = 600;
const LOCK_AFTER = 5;
const LOCK_MS = 15 * 60_000;
const RECOVERY_CODES = 'mfa-recovery-codes';

// token -> {userId, expiresMs}; user id -> {failures, lockedUntilMs}.
const tokens = new Map();
const failures = new Map();

const hashOf = (code) => crypto.createHash('sha256').update(String(code).trim().toLowerCase()).digest('hex');

// The user's recovery codes as made: `count` fresh codes, replacing any before; answers the codes
// in the clear, once (only their hashes are kept).
function makeRecoveryCodes(store, userId, count = 8) {
  const at = now();
  store.transaction(() => {
    for (const old of store.query(RECOVERY_CODES, '', { filters: [{ names: ['userId'], values: [String(userId)] }] })) {
      store.remove(RECOVERY_CODES, '', old.id);
    }
  });
  const codes = Array.from({ length: count }, () => {
    const raw = crypto.randomBytes(5).toString('hex');
    return `${raw.slice(0, 5)}-${raw.slice(5)}`;
  });
  store.transaction(() => {
    for (const code of codes) {
      store.insert(RECOVERY_CODES, '', { id: newId(), userId: String(userId), codeHash: hashOf(code), usedAt: null, createdAt: at, updatedAt: at });
    }
  });
  return codes;
}

// Spends the user's recovery code when it is one of theirs and unused; answers whether it was.
function spendRecoveryCode(store, userId, code) {
  const hash = hashOf(code);
  const found = store.query(RECOVERY_CODES, '', { filters: [{ names: ['userId'], values: [String(userId)] }] })
    .find((r) => r.usedAt === null && crypto.timingSafeEqual(Buffer.from(r.codeHash, 'hex'), Buffer.from(hash, 'hex')));
  if (!found) return false;
  const at = now();
  store.update(RECOVERY_CODES, '', { ...found, usedAt: at, updatedAt: at });
  return true;
}

const LOCKED = () => new HttpError(429, 'LOCKED', 'Step-up LOCKED after too many wrong codes. Try again in 15 minutes.');

// POST /api/auth/mfa/step-up {token} | {recoveryCode}: {stepUpToken, expiresInSeconds}.
async function stepUp(ctx) {
  const { app } = ctx;
  const body = await readJsonObject(ctx.req);
  const user = ctx.session.user;
  const nowMs = Date.now();
  const given = typeof body.token === 'string' ? body.token.replace(/\s+/g, '') : '';
  const recovery = typeof body.recoveryCode === 'string' ? body.recoveryCode.trim() : '';
  if ((given === '') === (recovery === '')) {
    throw new HttpError(400, 'MISSING_FIELD', 'Give your authenticator code or one recovery code.', { field: given ? 'recoveryCode' : 'token' });
  }
  const account = app.local.byId(user.id);
  if (!account || !account.mfaSecret) {
    throw new HttpError(403, 'MFA_ENROLMENT_REQUIRED', 'MFA ENROLMENT required: set up an authenticator before this action.');
  }
  const state = failures.get(user.id) ?? { failures: 0, lockedUntilMs: 0 };
  if (state.lockedUntilMs > nowMs) throw LOCKED();
  let accepted = false;
  if (given) {
    const step = matchCode(account.mfaSecret, given, nowMs, account.mfaLastStep);
    if (step !== null) {
      app.local.setMfaStep(account.id, step, nowMs);
      accepted = true;
    }
  } else {
    accepted = spendRecoveryCode(app.store, account.id, recovery);
  }
  if (!accepted) {
    state.failures += 1;
    if (state.failures >= LOCK_AFTER) {
      failures.set(user.id, { failures: 0, lockedUntilMs: nowMs + LOCK_MS });
      throw LOCKED();
    }
    failures.set(user.id, state);
    throw new HttpError(401, 'INVALID_CODE', given ? 'The code is not correct.' : 'The recovery code is not correct or was already used.');
  }
  failures.delete(user.id);
  const token = crypto.randomBytes(32).toString('hex');
  for (const [t, held] of tokens) if (held.expiresMs <= nowMs) tokens.delete(t);
  tokens.set(token, { userId: user.id, expiresMs: nowMs + TOKEN_SECONDS * 1000 });
  return { status: 200, body: { stepUpToken: token, expiresInSeconds: TOKEN_SECONDS } };
}

// Refuses the request unless it carries a step-up token of its own user still in time.
function requireStepUp(ctx) {
  const raw = ctx.req.headers['x-mfa-step-up'];
  const held = typeof raw === 'string' ? tokens.get(raw) : undefined;
  if (!held || held.userId !== ctx.session.user.id || held.expiresMs <= Date.now()) {
    throw new HttpError(403, 'STEP_UP_REQUIRED', 'Confirm it is you with your authenticator code first.');
  }
}

module.exports = { stepUp, requireStepUp, makeRecoveryCodes, RECOVERY_CODES, TOKEN_SECONDS };
