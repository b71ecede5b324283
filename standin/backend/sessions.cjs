'use strict';
// Access tokens and sign-in tickets.
//
// Access tokens are HS256 JSON Web Tokens. The signing key is made once per
// data folder and kept in <data dir>/session-key (0600, 64 hex digits), so a
// backend restart (new port, clinic switch, restore) does not sign everyone
// out. Logged-out token ids and pending multi-factor tickets live in the local
// records; a ticket is stored only as its SHA-256, never as issued.

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const KEY_FILE = 'session-key';
const TOKEN_HOURS = 12;
const TICKET_MINUTES = 5;
const TICKET_TRIES = 5;

function readKey(file) {
  const text = fs.readFileSync(file, 'utf8').trim();
  return /^[0-9a-f]{64}$/.test(text) ? Buffer.from(text, 'hex') : null;
}

function loadSigningKey(dataDir, log) {
  const file = path.join(dataDir, KEY_FILE);
  let damaged = false;
  try {
    const key = readKey(file);
    if (key) {
      if ((fs.statSync(file).mode & 0o077) !== 0) fs.chmodSync(file, 0o600);
      return key;
    }
    damaged = true;
  } catch (err) {
    if (err.code !== 'ENOENT') throw err;
  }
  const key = crypto.randomBytes(32);
  const tmp = `${file}.${process.pid}.tmp`;
  fs.writeFileSync(tmp, `${key.toString('hex')}\n`, { mode: 0o600 });
  try {
    if (damaged) {
      fs.renameSync(tmp, file);
      log('the session key file was damaged; a new key was made and earlier sign-ins have ended');
      return key;
    }
    // link() will not replace a file: when another process (the backend and
    // tools/seed-demo.cjs may start together) made the key first, use theirs.
    try {
      fs.linkSync(tmp, file);
      return key;
    } catch (err) {
      if (err.code !== 'EEXIST') throw err;
      return readKey(file) ?? key;
    }
  } finally {
    fs.rmSync(tmp, { force: true });
  }
}

const b64url = (buf) => Buffer.from(buf).toString('base64url');
const HEADER = b64url(JSON.stringify({ alg: 'HS256', typ: 'JWT' }));

function signToken(claims, key) {
  const body = `${HEADER}.${b64url(JSON.stringify(claims))}`;
  return `${body}.${b64url(crypto.createHmac('sha256', key).update(body).digest())}`;
}

// Returns the claims of a well-formed, correctly signed, unexpired token, else null.
function verifyToken(token, key, nowSeconds) {
  const parts = typeof token === 'string' ? token.split('.') : [];
  if (parts.length !== 3) return null;
  let header;
  let claims;
  try {
    header = JSON.parse(Buffer.from(parts[0], 'base64url').toString('utf8'));
    claims = JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8'));
  } catch {
    return null;
  }
  // Only our own algorithm: "none" or a public-key algorithm must not slip through.
  if (!header || header.alg !== 'HS256') return null;
  const expected = crypto.createHmac('sha256', key).update(`${parts[0]}.${parts[1]}`).digest();
  const given = Buffer.from(parts[2], 'base64url');
  if (given.length !== expected.length || !crypto.timingSafeEqual(given, expected)) return null;
  if (!claims || typeof claims !== 'object' || typeof claims.jti !== 'string' || typeof claims.userId !== 'string') return null;
  if (!Number.isFinite(claims.exp) || claims.exp <= nowSeconds) return null;
  return claims;
}

const sha256 = (text) => crypto.createHash('sha256').update(text).digest('hex');

class Sessions {
  constructor(db, key) {
    this.key = key;
    this.db = db;
    this.sql = {
      revoke: db.prepare('INSERT OR IGNORE INTO revoked_tokens (jti, expires_at) VALUES (?, ?)'),
      isRevoked: db.prepare('SELECT 1 FROM revoked_tokens WHERE jti = ?'),
      purgeRevoked: db.prepare('DELETE FROM revoked_tokens WHERE expires_at <= ?'),
      addTicket: db.prepare('INSERT INTO sign_in_tickets (ticket_hash, user_id, via, expires_at) VALUES (?, ?, ?, ?)'),
      getTicket: db.prepare('SELECT * FROM sign_in_tickets WHERE ticket_hash = ?'),
      ticketTried: db.prepare('UPDATE sign_in_tickets SET tries = tries + 1 WHERE ticket_hash = ? RETURNING tries'),
      dropTicket: db.prepare('DELETE FROM sign_in_tickets WHERE ticket_hash = ?'),
      purgeTickets: db.prepare('DELETE FROM sign_in_tickets WHERE expires_at <= ?'),
    };
  }

  issue(user, siteId, nowMs) {
    this.sql.purgeRevoked.run(Math.floor(nowMs / 1000));
    const iat = Math.floor(nowMs / 1000);
    const claims = {
      sub: user.id,
      userId: user.id,
      role: user.role,
      name: user.fullName,
      siteId,
      iat,
      exp: iat + TOKEN_HOURS * 3600,
      jti: crypto.randomUUID(),
    };
    return { token: signToken(claims, this.key), claims };
  }

  verify(token, nowMs) {
    const claims = verifyToken(token, this.key, Math.floor(nowMs / 1000));
    if (!claims || this.sql.isRevoked.get(claims.jti)) return null;
    return claims;
  }

  revoke(claims) {
    this.sql.revoke.run(claims.jti, claims.exp);
  }

  createTicket(userId, via, nowMs) {
    this.sql.purgeTickets.run(nowMs);
    const ticket = crypto.randomBytes(32).toString('base64url');
    this.sql.addTicket.run(sha256(ticket), userId, via, nowMs + TICKET_MINUTES * 60_000);
    return ticket;
  }

  // The pending sign-in behind a ticket, or null when unknown, used or expired.
  findTicket(ticket, nowMs) {
    if (typeof ticket !== 'string' || ticket === '') return null;
    const row = this.sql.getTicket.get(sha256(ticket));
    if (!row || row.expires_at <= nowMs) return null;
    return { hash: row.ticket_hash, userId: row.user_id, via: row.via };
  }

  // A wrong code; after TICKET_TRIES of them the ticket is spent.
  ticketFailed(found) {
    const row = this.sql.ticketTried.get(found.hash);
    if (row && row.tries >= TICKET_TRIES) this.sql.dropTicket.run(found.hash);
  }

  // Single use: true only for the one caller that removed it.
  consumeTicket(found) {
    return this.sql.dropTicket.run(found.hash).changes === 1;
  }
}

module.exports = { Sessions, loadSigningKey, signToken, verifyToken, KEY_FILE, TOKEN_HOURS, TICKET_MINUTES, TICKET_TRIES };
