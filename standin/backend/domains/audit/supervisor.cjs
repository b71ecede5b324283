'use strict';
// A supervisor's approval on the spot: their e-mail address and password
// (and the 6-digit code of an account that has one), checked as sign-in checks
// them (failures count towards the same lock), give a one-time token that one
// void, reduction or refund consumes. The token is the supervisor's authority
// for the change it was asked for: the caller names the action, the record and
// (for a refund) the amount, and only that caller may spend it, on exactly that
// change, once. A check that names no change (the audit screen's) proves the
// credentials and gives a token no change accepts. The audit trail names both.
//
// The check must not become a way to test passwords: only the roles whose
// screens use it may call it, each caller gets five tries a minute, and every
// refusal (unknown address, wrong password or code, locked or inactive
// account, a role that may not approve, approving one's own change) reads the
// same. The code is asked only once everything else has passed.

const crypto = require('node:crypto');
const { HttpError, readJsonObject, FORBIDDEN } = require('../../http.cjs');
const { verifyPassword, spendCheckTime } = require('../../passwords.cjs');
const { isLocked } = require('../../accounts.cjs');
const { matchCode } = require('../../totp.cjs');
const { record, ipOf } = require('./trail.cjs');
const fields = require('../../fields.cjs');
const staff = require('../staff/api.cjs');

// The changes a token may be asked for.
const ACTIONS = ['VOID_LINE', 'REDUCE_LINE', 'REFUND'];

const SUPERVISOR_ROLES = new Set(['ACCOUNTANT', 'SITE_ADMIN', 'ORG_ADMIN', 'INSTITUTIONAL_OWNER', 'PLATFORM_SUPER_ADMIN',
  'MEDICAL_DIRECTOR']);
// Who may ask: the invoice line editors and refund roles (billing), and the
// administrators' audit screen.
const CALLER_ROLES = ['CASHIER', 'ACCOUNTANT', 'SITE_ADMIN', 'ORG_ADMIN', 'INSTITUTIONAL_OWNER', 'PLATFORM_SUPER_ADMIN',
  'PLATFORM_SUPPORT_ADMIN', 'MEDICAL_DIRECTOR'];
const VALID_MINUTES = 5;
const TRIES_PER_MINUTE = 5;
const REFUSED = 'The supervisor could not be verified. Check the e-mail address, password and code.';
const CODE_NEEDED = "Enter the 6-digit code from the supervisor's authenticator app.";

// token -> {supervisorId, supervisorName, expiresMs, callerId, action, subjectId, amountCents};
// kept for the backend's run only.
const tokens = new Map();
// caller's user id -> times (ms) of their tries in the last minute.
const tries = new Map();

function countTry(userId, nowMs) {
  const recent = (tries.get(userId) ?? []).filter((at) => at > nowMs - 60_000);
  if (recent.length >= TRIES_PER_MINUTE) {
    tries.set(userId, recent);
    throw new HttpError(429, 'TOO_MANY_TRIES', 'Too many verification tries. Wait a minute, then try again.');
  }
  recent.push(nowMs);
  tries.set(userId, recent);
}

const refused = () => ({ status: 200, body: { verified: false, message: REFUSED } });

async function checkSupervisor(ctx) {
  const { app, session } = ctx;
  if (!CALLER_ROLES.includes(session.user.role)) throw FORBIDDEN();
  countTry(session.user.id, Date.now());
  const body = await readJsonObject(ctx.req);
  const change = changeAskedFor(body);
  const email = typeof body.supervisorEmail === 'string' ? body.supervisorEmail.trim() : '';
  const password = typeof body.password === 'string' ? body.password : '';
  const code = typeof body.code === 'string' ? body.code.replace(/\s+/g, '') : '';
  const nowMs = Date.now();
  const account = email ? app.local.byEmail(email.replace(/[A-Z]/g, (c) => c.toLowerCase())) : null;
  if (!account) {
    await spendCheckTime(password);
    return refused();
  }
  const passwordRight = await verifyPassword(password, account.passwordHash);
  // Read again: the hash took a while, and the lock or the account may have changed meanwhile.
  const current = app.local.byId(account.id);
  if (!current || isLocked(current, Date.now())) return refused();
  if (!passwordRight) {
    app.local.recordFailure(current.id, Date.now());
    return refused();
  }
  // A supervisor by role, or an account given the privilege on the staff screen.
  const approves = SUPERVISOR_ROLES.has(current.role) || staff.isSupervisor(app, current.id);
  if (!current.isActive || !approves || current.id === session.user.id) return refused();
  if (current.mfaSecret) {
    if (code === '') return { status: 200, body: { verified: false, codeRequired: true, message: CODE_NEEDED } };
    const step = matchCode(current.mfaSecret, code, Date.now(), current.mfaLastStep);
    if (step === null) {
      app.local.recordFailure(current.id, Date.now());
      return refused();
    }
    app.local.setMfaStep(current.id, step, Date.now());
  }
  app.local.clearFailures(current.id, Date.now());
  const token = crypto.randomBytes(24).toString('hex');
  tokens.set(token, {
    supervisorId: current.id, supervisorName: current.fullName, expiresMs: nowMs + VALID_MINUTES * 60_000,
    callerId: session.user.id, ...change,
  });
  return {
    status: 200,
    body: {
      verified: true, verificationToken: token, supervisorName: current.fullName, supervisorRole: current.role,
      validMinutes: VALID_MINUTES, expiresInSeconds: VALID_MINUTES * 60,
    },
  };
}

// Every check answered is in the trail as SUPERVISOR_VERIFIED: who asked, the address checked,
// the outcome and the supervisor when verified. Never the password or the code.
async function verifySupervisor(ctx) {
  const out = await checkSupervisor(ctx);
  const body = await readJsonObject(ctx.req);
  const verified = out.body.verified === true;
  const entry = verified ? tokens.get(out.body.verificationToken) : null;
  record(ctx.app.store, {
    action: 'SUPERVISOR_VERIFIED', entity: 'users', entityId: entry?.supervisorId ?? '', session: ctx.session,
    siteId: ctx.session.claims?.siteId ?? '', ip: ipOf(ctx), approvedByUserId: entry?.supervisorId ?? null,
    meta: {
      verified, supervisorEmail: typeof body.supervisorEmail === 'string' ? body.supervisorEmail.trim() : '',
      ...(verified ? { supervisorName: out.body.supervisorName, supervisorRole: out.body.supervisorRole } : {}),
      ...(out.body.codeRequired ? { codeRequired: true } : {}),
      ...(entry?.action ? { change: entry.action, subjectId: entry.subjectId } : {}),
    },
  });
  return out;
}

// The change a check is asked for: {action, subjectId, amountCents}, all null when it names none.
function changeAskedFor(body) {
  if (body.action === undefined || body.action === null) return { action: null, subjectId: null, amountCents: null };
  const action = fields.oneOf(body, 'action', 'The change', ACTIONS);
  const subjectId = fields.id(body, 'subjectId', 'The record changed');
  const amountCents = action === 'REFUND' ? fields.amountCents(body, 'amount', 'The amount') : null;
  return { action, subjectId, amountCents };
}

const NEEDS_APPROVAL = () => new HttpError(403, 'SUPERVISOR_REQUIRED', "This change needs a supervisor's approval. Verify again.");

// Uses the token up on the change `wanted` ({session, action, subjectId, amountCents}); answers its
// supervisor, or refuses the change. A token asked for another caller or change is refused and
// left as it is, so a stray one cannot be spent by anyone else or burnt for its owner.
function consumeToken(value, wanted) {
  const entry = typeof value === 'string' ? tokens.get(value) : undefined;
  if (!entry) throw NEEDS_APPROVAL();
  const same = entry.callerId === wanted.session.user.id && entry.action === wanted.action
    && entry.subjectId === String(wanted.subjectId) && entry.amountCents === (wanted.amountCents ?? null);
  if (!same) throw NEEDS_APPROVAL();
  tokens.delete(value);
  if (entry.expiresMs < Date.now()) throw NEEDS_APPROVAL();
  return entry;
}

// The trail's action codes of the supervised changes.
const TRAIL_ACTION = { INVOICE_LINE_VOIDED: 'VOID_ITEM', INVOICE_LINE_REDUCED: 'REDUCE_QTY', INVOICE_REFUNDED: 'REFUND_PROCESSED' };

// One entry of the audit trail for a supervised change, with its supervisor as the approver.
function recordSupervised(store, { action, session, supervisor, subjectId, reason, siteId = null, invoiceId = null, details = {} }) {
  record(store, {
    action: TRAIL_ACTION[action] ?? action, entity: 'invoice', entityId: invoiceId ?? subjectId, session, siteId,
    approvedByUserId: supervisor.supervisorId,
    meta: { reason, supervisorName: supervisor.supervisorName, lineId: invoiceId && invoiceId !== subjectId ? subjectId : undefined, ...details },
  });
}

module.exports = { verifySupervisor, consumeToken, recordSupervised, CALLER_ROLES, REFUSED, TRIES_PER_MINUTE };
