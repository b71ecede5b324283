'use strict';
// Records the online service held back from the central records, and the online review session
// a reviewer opens to decide on them. The session is opened with the signed-in user's online
// password (and the 6-digit code of an account with an authenticator), lasts 20 minutes and is
// kept here, per user, for the backend's run; a review call without one is refused with
// REVIEW_LOCKED. The held records stand for the online service's: they are read and decided on
// only while that service can be reached.

const crypto = require('node:crypto');
const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { now } = require('../../store.cjs');
const { verifyPassword, spendCheckTime } = require('../../passwords.cjs');
const { isLocked } = require('../../accounts.cjs');
const { matchCode } = require('../../totp.cjs');
const { inScope, scopeIds } = require('../../site-access.cjs');
const { record } = require('./trail.cjs');

const SESSION_MINUTES = 20;
const TICKET_MINUTES = 5;
const COLLECTION = 'held-records';
const STATUSES = ['AWAITING_REVIEW', 'READY', 'MISSING_DEPENDENCY', 'DUPLICATE_SUSPECTED', 'CONFLICT', 'DEFERRED', 'APPLIED', 'REJECTED'];
const ENTITIES = ['patients', 'visits', 'appointments', 'doctor_notes', 'prescription_items', 'lab_orders', 'lab_results', 'invoices',
  'payments', 'stock_movements', 'care_releases'];
const DECISIONS = {
  merge: { status: 'APPLIED', history: 'DESKTOP_SYNC_MERGE' },
  reject: { status: 'REJECTED', history: 'DESKTOP_SYNC_REJECT' },
  defer: { status: 'DEFERRED', history: 'DESKTOP_SYNC_DEFER' },
};
const FINAL = new Set(['APPLIED', 'REJECTED']);
const DAY_TEXT = /^\d{4}-\d{2}-\d{2}$/;

// user id -> the session's end (ms); code ticket -> {userId, expiresMs}.
const sessions = new Map();
const tickets = new Map();

const NEEDS_INTERNET = () => new HttpError(503, 'NEEDS_INTERNET', 'The online service cannot be reached. Check the internet connection.');
const LOCKED = () => new HttpError(403, 'REVIEW_LOCKED', 'The online review session has ended. Enter your online password to continue.');
const WRONG = () => new HttpError(401, 'INVALID_CREDENTIALS', 'The online password or code is not correct.');
const ACCOUNT_LOCKED = () => new HttpError(423, 'ACCOUNT_LOCKED',
  'This online account is locked after too many failed attempts. Try again in 15 minutes.');

function isOpen(userId, nowMs = Date.now()) {
  const end = sessions.get(userId);
  if (end === undefined) return false;
  if (end <= nowMs) {
    sessions.delete(userId);
    return false;
  }
  return true;
}

// For the review calls: the online service reachable and the user's session open.
function requireSession(ctx) {
  if (!ctx.app.online) throw NEEDS_INTERNET();
  if (!isOpen(ctx.session.user.id)) throw LOCKED();
}

// GET /api/desktop/review/state
function state(ctx) {
  const userId = ctx.session.user.id;
  const unlocked = isOpen(userId);
  return { status: 200, body: { unlocked, expiresAt: unlocked ? new Date(sessions.get(userId)).toISOString() : null } };
}

function open(userId, nowMs) {
  sessions.set(userId, nowMs + SESSION_MINUTES * 60_000);
  return {
    status: 200,
    body: { unlocked: true, expiresAt: new Date(nowMs + SESSION_MINUTES * 60_000).toISOString(),
      message: `The review session is open for ${SESSION_MINUTES} minutes.` },
  };
}

// POST /api/desktop/review/unlock {password} | {mfaTicket, mfaCode}
async function unlock(ctx) {
  const { app } = ctx;
  if (!app.online) throw NEEDS_INTERNET();
  const body = await readJsonObject(ctx.req);
  const userId = ctx.session.user.id;
  const nowMs = Date.now();
  if (typeof body.mfaTicket === 'string' && body.mfaTicket !== '') {
    const ticket = tickets.get(body.mfaTicket);
    // One use: a wrong code ends the ticket too, so the code step is not a way to guess codes.
    tickets.delete(body.mfaTicket);
    if (!ticket || ticket.userId !== userId || ticket.expiresMs < nowMs) {
      throw new HttpError(410, 'CODE_EXPIRED', 'This code step has expired. Enter your online password again.');
    }
    const account = app.directory.byId(userId);
    const code = typeof body.mfaCode === 'string' ? body.mfaCode.replace(/\s+/g, '') : '';
    const step = account?.mfaSecret ? matchCode(account.mfaSecret, code, nowMs, account.mfaLastStep) : null;
    if (step === null) {
      if (account) app.directory.recordFailure(account.id, nowMs);
      throw WRONG();
    }
    app.directory.setMfaStep(account.id, step, nowMs);
    return open(userId, nowMs);
  }
  const password = typeof body.password === 'string' ? body.password : '';
  const account = app.directory.byId(userId);
  if (!account || !account.isActive) {
    await spendCheckTime(password);
    throw WRONG();
  }
  if (isLocked(account, nowMs)) throw ACCOUNT_LOCKED();
  if (!(await verifyPassword(password, account.passwordHash))) {
    throw app.directory.recordFailure(account.id, Date.now()) ? ACCOUNT_LOCKED() : WRONG();
  }
  app.directory.clearFailures(account.id, nowMs);
  if (account.mfaSecret) {
    const ticket = crypto.randomBytes(24).toString('hex');
    tickets.set(ticket, { userId, expiresMs: nowMs + TICKET_MINUTES * 60_000 });
    return { status: 200, body: { mfaRequired: true, mfaTicket: ticket, message: 'Enter the 6-digit code from your authenticator app.' } };
  }
  return open(userId, nowMs);
}

// POST /api/desktop/review/lock
function lock(ctx) {
  sessions.delete(ctx.session.user.id);
  return { status: 200, body: { unlocked: false } };
}

// A day of the query (the clinics' clock) as the instant it starts; a 400 naming the field.
function dayBound(q, key, end) {
  const t = (q.get(key) ?? '').trim();
  if (!t) return null;
  const ms = DAY_TEXT.test(t) ? Date.parse(`${t}T00:00:00+03:00`) : NaN;
  if (Number.isNaN(ms)) throw new HttpError(400, 'BAD_QUERY', `${key} must be a day (YYYY-MM-DD).`, { field: key });
  return ms + (end ? 86_400_000 : 0);
}

function oneOfQuery(q, key, allowed) {
  const v = (q.get(key) ?? '').trim();
  if (v && !allowed.includes(v)) throw new HttpError(400, 'BAD_QUERY', `${key} must be one of ${allowed.join(', ')}.`, { field: key });
  return v;
}

// The list's row of a held record.
function rowOf(r) {
  const out = { id: r.id, entity: r.entity, status: r.status, author: r.author, submittedAt: r.submittedAt,
    originalCreatedAt: r.originalCreatedAt, attempts: r.attempts ?? 0, version: r.version };
  if (r.siteName) out.siteName = r.siteName;
  if (r.reason) out.reason = r.reason;
  return out;
}

// GET /api/desktop/review/records?status&entity&from&to: in the service's order (as sent).
function list(ctx) {
  requireSession(ctx);
  const q = ctx.url.searchParams;
  const status = oneOfQuery(q, 'status', STATUSES);
  const entity = oneOfQuery(q, 'entity', ENTITIES);
  const lo = dayBound(q, 'from', false);
  const hi = dayBound(q, 'to', true);
  const filters = [];
  if (status) filters.push({ names: ['status'], values: [status] });
  if (entity) filters.push({ names: ['entity'], values: [entity] });
  const sites = scopeIds(ctx.sites);
  const records = ctx.app.store.query(COLLECTION, '', { filters, sites })
    .filter((r) => {
      const at = Date.parse(r.submittedAt ?? '');
      return (lo === null || at >= lo) && (hi === null || at < hi);
    })
    .map(rowOf);
  return { status: 200, body: { records } };
}

function held(ctx, id) {
  const r = ctx.app.store.get(COLLECTION, '', id);
  if (!r || !inScope(ctx.sites, r.siteId)) throw notFound();
  return r;
}

// GET /api/desktop/review/records/:id
function detail(ctx) {
  requireSession(ctx);
  return { status: 200, body: held(ctx, ctx.params.id) };
}

// POST /api/desktop/review/records/:id/:action {expectedVersion, reason}
async function decide(ctx) {
  requireSession(ctx);
  const decision = DECISIONS[ctx.params.action];
  if (!decision) throw notFound();
  const body = await readJsonObject(ctx.req);
  const expected = body.expectedVersion;
  if (!Number.isSafeInteger(expected)) {
    throw new HttpError(400, 'BAD_FIELD', 'The record version (expectedVersion) must be a whole number.', { field: 'expectedVersion' });
  }
  const reason = typeof body.reason === 'string' ? body.reason.trim() : '';
  if (ctx.params.action !== 'merge' && !reason) {
    throw new HttpError(400, 'REASON_REQUIRED', 'Say why: a reason is kept with the record history.', { field: 'reason' });
  }
  const { store } = ctx.app;
  return store.transaction(() => {
    const r = held(ctx, ctx.params.id);
    if (r.version !== expected) {
      throw new HttpError(409, 'VERSION_CHANGED', 'This record changed since you opened it. Go back to the list and open it again.');
    }
    if (FINAL.has(r.status)) throw new HttpError(409, 'ALREADY_DECIDED', `This record was already ${r.status === 'APPLIED' ? 'applied' : 'rejected'}.`);
    if (ctx.params.action === 'merge' && (r.status !== 'READY' || r.canApply !== true)) {
      throw new HttpError(409, 'CANNOT_APPLY', 'This record cannot be applied until the problem shown is resolved.');
    }
    const at = now();
    const by = ctx.session.user.fullName ?? '';
    const entry = { at, action: decision.history, by, ...(reason ? { reason } : {}) };
    const next = {
      ...r, status: decision.status, version: r.version + 1, attempts: (r.attempts ?? 0) + 1,
      canApply: false, updatedAt: at, history: [...(r.history ?? []), entry],
    };
    store.update(COLLECTION, '', next);
    record(store, {
      action: 'STATUS_CHANGED', entity: r.entity, entityId: r.id, session: ctx.session, siteId: r.siteId ?? '',
      before: { status: r.status, version: r.version }, after: { status: next.status, version: next.version },
      meta: { decision: ctx.params.action, ...(reason ? { reason } : {}) },
    });
    return { status: 200, body: { ok: true, status: next.status, version: next.version } };
  });
}

// Ends every session (tests that restart the clock).
function endSessions() {
  sessions.clear();
  tickets.clear();
}

module.exports = { state, unlock, lock, list, detail, decide, endSessions, requireSession, STATUSES, ENTITIES, DECISIONS, COLLECTION, SESSION_MINUTES };
