'use strict';
// Request keys: a write that carries an `Idempotency-Key` header happens once.
// The client sends one key per user action and sends it again when it repeats
// the action (Qt resends a POST by itself when a connection closes before the
// answer; the user presses again after an answer that did not arrive).
//
// For each user, key, method and path we keep the hash of what was asked
// (query and body) and the first reply, for 24 hours:
//   - the same request again gets the kept reply and writes nothing;
//   - the same key with another request gets 422;
//   - the same key while the first is still running gets 409.
// The reply is kept in the same SQLite transaction as the handler's writes:
// BEGIN IMMEDIATE, the handler (its own store.transaction calls nest as
// savepoints), the kept reply, COMMIT. A crash in between leaves neither.
//
// Only successful replies are kept. A refusal or a failure rolls back
// whatever the handler wrote, so it changed nothing: running it again is as
// safe as the first time, and a dialog that corrects its input after a
// refusal may send it again under the same key and be heard.
//
// While a keyed write's transaction is open nothing else may run on the
// connection, or its writes would join (and roll back with) ours: keyed
// writes take the gate alone, every other request shares it. Handlers whose
// awaits need no I/O (almost all) finish without yielding to anything else.
//
// Routes that answer with a credential (a token or a supervisor's approval)
// declare `keyed: false`: their replies must never be stored, and repeating
// them is harmless anyway. Public routes have no user and are never keyed.

const crypto = require('node:crypto');
const { HttpError, readBody } = require('./http.cjs');

const KEEP_MS = 24 * 60 * 60 * 1000;
const WRITES = new Set(['POST', 'PUT', 'PATCH', 'DELETE']);
const KEY_FORM = /^[\x21-\x7e]{1,255}$/;

const REUSED = () => new HttpError(422, 'IDEMPOTENCY_KEY_REUSED',
  'This request key was already used for a different request.');
const RUNNING = () => new HttpError(409, 'REQUEST_IN_PROGRESS', 'This request is still being processed.');
const BAD_KEY = () => new HttpError(400, 'BAD_IDEMPOTENCY_KEY',
  'The request key must be 1 to 255 visible characters.', { field: 'Idempotency-Key' });

// One shared/exclusive gate per app: readers run together, a writer alone.
class Gate {
  constructor() {
    this.readers = 0;
    this.writing = false;
    this.waiting = []; // [{exclusive, resolve}] in arrival order
  }

  async run(exclusive, fn) {
    if (!this._free(exclusive) || this.waiting.length) {
      await new Promise((resolve) => this.waiting.push({ exclusive, resolve }));
    } else {
      this._take(exclusive);
    }
    try {
      return await fn();
    } finally {
      if (exclusive) this.writing = false;
      else this.readers--;
      this._wake();
    }
  }

  _free(exclusive) {
    return exclusive ? !this.writing && this.readers === 0 : !this.writing;
  }

  _take(exclusive) {
    if (exclusive) this.writing = true;
    else this.readers++;
  }

  _wake() {
    while (this.waiting.length && this._free(this.waiting[0].exclusive)) {
      const next = this.waiting.shift();
      this._take(next.exclusive);
      next.resolve();
    }
  }
}

// Per app: its gate, the keys being worked on, and the prepared statements.
const states = new WeakMap();

function stateOf(app) {
  let state = states.get(app);
  if (!state) {
    const db = app.store.db;
    state = {
      gate: new Gate(),
      running: new Set(),
      sql: {
        find: db.prepare(`SELECT request_hash, status, reply FROM request_keys
                           WHERE user_id = ? AND request_key = ? AND method = ? AND path = ? AND created_ms > ?`),
        keep: db.prepare(`INSERT OR REPLACE INTO request_keys
                            (user_id, request_key, method, path, request_hash, status, reply, created_ms)
                          VALUES (?, ?, ?, ?, ?, ?, ?, ?)`),
        purge: db.prepare('DELETE FROM request_keys WHERE created_ms <= ?'),
      },
    };
    states.set(app, state);
  }
  return state;
}

// Runs `route`'s handler for one request (ctx as the handlers get it) and
// answers its {status, body}. Bodies of writes are read first, within their
// limits (the route's `bodyLimit`, else the JSON limit), so the handler's own
// read of the body waits on nothing.
async function runOnce(route, ctx) {
  const { req, app, session } = ctx;
  const state = stateOf(app);
  const key = req.headers['idempotency-key'];
  const keyed = WRITES.has(req.method) && key !== undefined && session && route.keyed !== false;
  if (!keyed) {
    if (WRITES.has(req.method)) await readBody(req, route.bodyLimit);
    return state.gate.run(false, () => route.handler(ctx));
  }
  if (!KEY_FORM.test(key)) throw BAD_KEY();
  const who = [session.user.id, key, req.method, ctx.url.pathname];
  const slot = JSON.stringify(who);
  if (state.running.has(slot)) throw RUNNING();
  state.running.add(slot);
  try {
    const body = await readBody(req, route.bodyLimit);
    const hash = crypto.createHash('sha256').update(ctx.url.search).update('\n').update(body).digest('hex');
    return await state.gate.run(true, () => inTransaction(app.store.db, state, who, hash, route, ctx));
  } finally {
    state.running.delete(slot);
  }
}

async function inTransaction(db, state, who, hash, route, ctx) {
  const nowMs = Date.now();
  db.exec('BEGIN IMMEDIATE');
  try {
    state.sql.purge.run(nowMs - KEEP_MS);
    const kept = state.sql.find.get(...who, nowMs - KEEP_MS);
    let out;
    if (kept) {
      if (kept.request_hash !== hash) throw REUSED();
      ctx.res.setHeader('idempotent-replayed', 'true');
      out = { status: kept.status, body: JSON.parse(kept.reply) };
    } else {
      out = await route.handler(ctx);
      if (out.status >= 200 && out.status < 300) {
        state.sql.keep.run(...who, hash, out.status, JSON.stringify(out.body ?? null), nowMs);
      }
    }
    db.exec('COMMIT');
    return out;
  } catch (err) {
    if (db.inTransaction) db.exec('ROLLBACK');
    throw err;
  }
}

module.exports = { runOnce, KEEP_MS };
