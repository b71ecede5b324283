'use strict';
// Staff audio calls. The audio runs between the two computers; the backend keeps only the call
// record that carries the signalling: the caller's offer, the callee's answer, each side's ICE
// candidates and the status (ringing → active, declined or ended; active → ended). A call left
// ringing past the ring time reads as missed: worked out on every read, so nothing has to run
// to mark it. Only its caller and callee touch a call; each may drop it from their own history.

const { HttpError, notFound, FORBIDDEN, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const staff = require('../staff/api.cjs');
const { me } = require('./common.cjs');

const CALLS = 'chat-calls';
const MAX_CANDIDATES = 200;

// How long a call rings before it is missed: VELTORA_CALL_RING_SECONDS (tests shorten it), else 30 s.
function ringMs() {
  const seconds = Number(process.env.VELTORA_CALL_RING_SECONDS);
  return Number.isFinite(seconds) && seconds > 0 ? seconds * 1000 : 30_000;
}

// The call's status as it reads now.
function statusOf(call, at = Date.now()) {
  if (call.status === 'ringing' && at - Date.parse(call.created_at) >= ringMs()) return 'missed';
  return call.status;
}

// The call when the caller is one of its two colleagues: 404 when there is none, 403 for anyone else.
function callFor(ctx, id) {
  const call = ctx.app.store.get(CALLS, '', String(id));
  if (!call) throw notFound();
  if (call.caller_id !== me(ctx).id && call.callee_id !== me(ctx).id) throw FORBIDDEN();
  return call;
}

const historyEntry = (call) => ({
  id: call.id, caller_id: call.caller_id, caller_name: call.caller_name, callee_id: call.callee_id, callee_name: call.callee_name,
  status: statusOf(call), created_at: call.created_at,
});

async function createCall(ctx) {
  const body = await readJsonObject(ctx.req);
  const user = me(ctx);
  const calleeId = String(body.calleeId ?? '');
  const callee = staff.staffList(ctx).find((a) => a.id === calleeId && a.isActive);
  if (!callee || callee.id === user.id) throw new HttpError(400, 'BAD_FIELD', 'Choose a colleague to call.', { field: 'calleeId' });
  if (typeof body.offer !== 'string' || body.offer.trim() === '') throw new HttpError(400, 'MISSING_FIELD', 'The offer is missing.', { field: 'offer' });
  const at = now();
  const call = {
    id: newId(), siteId: ctx.session.claims.siteId || null,
    caller_id: user.id, caller_name: user.fullName, callee_id: callee.id, callee_name: callee.fullName,
    status: 'ringing', offer: body.offer, answer: null, caller_ice: [], callee_ice: [], hidden_for: [],
    created_at: at, answered_at: null, ended_at: null, createdAt: at, updatedAt: at,
  };
  ctx.app.store.insert(CALLS, '', call);
  return { status: 201, body: historyEntry(call) };
}

const incomingStatements = new WeakMap();

// The newest call ringing for the caller, or {} when none is.
function incoming(ctx) {
  const { store } = ctx.app;
  let statement = incomingStatements.get(store.db);
  if (!statement) {
    statement = store.db.prepare(`SELECT data FROM records WHERE collection = 'chat-calls' AND data ->> '$.callee_id' = ?
      AND data ->> '$.status' = 'ringing' ORDER BY seq DESC`);
    incomingStatements.set(store.db, statement);
  }
  const call = statement.all(me(ctx).id).map((row) => JSON.parse(row.data)).find((c) => statusOf(c) === 'ringing');
  if (!call) return { status: 200, body: {} };
  return { status: 200, body: { id: call.id, caller_id: call.caller_id, caller_name: call.caller_name, offer: call.offer, status: 'ringing', created_at: call.created_at } };
}

// The candidate as stored: {candidate, sdpMid, sdpMLineIndex}, or a 400.
function candidateOf(value) {
  const bad = (message) => new HttpError(400, 'BAD_FIELD', message, { field: 'iceCandidate' });
  if (!value || typeof value !== 'object' || Array.isArray(value)) throw bad('The candidate must be an object.');
  const { candidate, sdpMid = null, sdpMLineIndex = null } = value;
  if (typeof candidate !== 'string' || candidate.length > 2000) throw bad('The candidate must be text of at most 2,000 characters.');
  if (sdpMid !== null && (typeof sdpMid !== 'string' || sdpMid.length > 100)) throw bad('The candidate\'s sdpMid must be text or null.');
  if (sdpMLineIndex !== null && !(Number.isInteger(sdpMLineIndex) && sdpMLineIndex >= 0 && sdpMLineIndex < 100)) {
    throw bad('The candidate\'s sdpMLineIndex must be a whole number or null.');
  }
  return { candidate, sdpMid, sdpMLineIndex };
}

// Which moves each side may make from each status.
const MOVES = {
  ringing: { caller: ['ended'], callee: ['active', 'declined', 'ended'] },
  active: { caller: ['ended'], callee: ['ended'] },
};

async function updateCall(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  return store.transaction(() => {
    const call = callFor(ctx, ctx.params.id);
    const side = call.caller_id === me(ctx).id ? 'caller' : 'callee';
    const status = statusOf(call);
    const at = now();
    const next = { ...call, updatedAt: at };
    if (body.iceCandidate !== undefined && body.iceCandidate !== null) {
      if (body.status !== undefined && body.status !== null) {
        throw new HttpError(400, 'BAD_FIELD', 'Send a candidate or a status, not both.', { field: 'status' });
      }
      if (typeof body.isCaller !== 'boolean') throw new HttpError(400, 'MISSING_FIELD', 'Say which side sends the candidate.', { field: 'isCaller' });
      if (body.isCaller !== (side === 'caller')) throw FORBIDDEN();
      if (!['ringing', 'active'].includes(status)) throw new HttpError(409, 'CALL_OVER', `This call is ${status}.`);
      const key = side === 'caller' ? 'caller_ice' : 'callee_ice';
      if (call[key].length >= MAX_CANDIDATES) throw new HttpError(409, 'TOO_MANY_CANDIDATES', 'This call has all the candidates it can take.', { field: 'iceCandidate' });
      next[key] = [...call[key], candidateOf(body.iceCandidate)];
    } else {
      const to = body.status;
      if (typeof to !== 'string') throw new HttpError(400, 'MISSING_FIELD', 'The status is missing.', { field: 'status' });
      if (!(MOVES[status]?.[side] ?? []).includes(to)) {
        throw new HttpError(409, 'BAD_STATUS', `A call that is ${status} cannot become ${to} from the ${side}'s side.`, { field: 'status' });
      }
      if (to === 'active') {
        if (typeof body.answer !== 'string' || body.answer.trim() === '') throw new HttpError(400, 'MISSING_FIELD', 'The answer is missing.', { field: 'answer' });
        next.answer = body.answer;
        next.answered_at = at;
      } else if (body.answer !== undefined && body.answer !== null) {
        throw new HttpError(400, 'BAD_FIELD', 'Only an answered call carries an answer.', { field: 'answer' });
      }
      next.status = to;
      if (to !== 'active') next.ended_at = at;
    }
    store.update(CALLS, '', next);
    return { status: 200, body: { id: next.id, status: statusOf(next) } };
  });
}

function signal(ctx) {
  const call = callFor(ctx, ctx.params.id);
  return {
    status: 200,
    body: { id: call.id, status: statusOf(call), answer: call.answer, caller_ice: call.caller_ice, callee_ice: call.callee_ice },
  };
}

// The caller's calls, made or received, newest first, without those dropped from their history.
function history(ctx) {
  const userId = me(ctx).id;
  const rows = ctx.app.store.listAll(CALLS)
    .filter((c) => (c.caller_id === userId || c.callee_id === userId) && !(c.hidden_for ?? []).includes(userId))
    .reverse().slice(0, 200).map(historyEntry);
  return { status: 200, body: rows };
}

function dropFromHistory(ctx) {
  const { store } = ctx.app;
  return store.transaction(() => {
    const call = callFor(ctx, ctx.params.id);
    const userId = me(ctx).id;
    const hidden = call.hidden_for ?? [];
    if (!hidden.includes(userId)) store.update(CALLS, '', { ...call, hidden_for: [...hidden, userId], updatedAt: now() });
    return { status: 200, body: { deleted: true } };
  });
}

module.exports = {
  CALLS,
  statusOf,
  callRoutes: [
    {
      method: 'POST', path: '/api/site-chat/calls', handler: createCall, needs: 'signed-in', siteExempt: 'a call is between two colleagues, filed under no record of a site',
      fields: { calleeId: { kind: 'id', required: true }, offer: { kind: 'note', max: 100000, required: true } },
    },
    { method: 'GET', path: '/api/site-chat/calls/incoming', handler: incoming, needs: 'signed-in' },
    { method: 'GET', path: '/api/site-chat/calls/history', handler: history, needs: 'signed-in' },
    { method: 'GET', path: '/api/site-chat/calls/:id/signal', handler: signal, needs: 'signed-in' },
    {
      method: 'PATCH', path: '/api/site-chat/calls/:id', handler: updateCall, needs: 'signed-in',
      fields: { status: ['active', 'declined', 'ended'], answer: { kind: 'note', max: 100000 }, iceCandidate: 'record', isCaller: 'flag' },
    },
    { method: 'DELETE', path: '/api/site-chat/calls/:id', handler: dropFromHistory, needs: 'signed-in', fields: {} },
  ],
};
