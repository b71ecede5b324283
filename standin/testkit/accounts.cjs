'use strict';
// Test fixtures for sign-in: accounts written straight into a data folder's
// online directory and/or local accounts, the first administrator made through
// the set-up request, and direct access to the SQLite files for moving a
// deadline into the past.

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const Database = require('better-sqlite3');
const { api, launchAgent, newWrapKey } = require('./harness.cjs');
const { AccountTable, DIRECTORY_FILE } = require('../backend/accounts.cjs');
const { hashPassword } = require('../backend/passwords.cjs');
const { newSecret } = require('../backend/totp.cjs');

const ADMIN = { organizationName: 'Mbale Health', fullName: 'Ruth Admin', email: 'ruth@mbale.example', password: 'admin password 1' };

function openDb(dataDir, file) {
  const db = new Database(path.join(dataDir, file), { fileMustExist: true });
  db.pragma('busy_timeout = 5000');
  return db;
}

function siteIds(dataDir) {
  const db = openDb(dataDir, 'records.sqlite');
  try {
    return db.prepare("SELECT id FROM records WHERE collection = 'sites' ORDER BY seq").all().map((r) => r.id);
  } finally {
    db.close();
  }
}

// where: 'online' (directory only: never signed in on this computer) or
// 'both' (also local, as after an online sign-in here).
async function addAccount(dataDir, {
  email, password, role = 'DOCTOR', where = 'online', mfa = false, mustChangePassword = false, isActive = true,
  sites = null,
}) {
  const at = new Date().toISOString();
  const account = {
    id: crypto.randomUUID(), email, fullName: `Test ${role.toLowerCase()}`, role,
    siteIds: sites ?? siteIds(dataDir).slice(0, 1), passwordHash: await hashPassword(password),
    mustChangePassword, mfaSecret: mfa ? newSecret() : null, isActive, createdAt: at, updatedAt: at,
  };
  const dir = openDb(dataDir, DIRECTORY_FILE);
  try {
    new AccountTable(dir, 'directory_accounts').save(account);
  } finally {
    dir.close();
  }
  if (where === 'both') {
    const rec = openDb(dataDir, 'records.sqlite');
    try {
      new AccountTable(rec, 'users').save({ ...account, lastOnlineSignInAt: at });
    } finally {
      rec.close();
    }
  }
  return account;
}

// Runs `sql` with `params` on one of the data folder's files; a SELECT
// answers its first row.
function runSql(dataDir, file, sql, ...params) {
  const db = openDb(dataDir, file);
  try {
    const stmt = db.prepare(sql);
    return stmt.reader ? stmt.get(...params) : stmt.run(...params);
  } finally {
    db.close();
  }
}

async function setUpAdmin(ready) {
  const res = await api(ready, 'POST', '/api/desktop/setup', { body: ADMIN });
  if (res.status !== 201) throw new Error(`setup failed: ${res.status} ${JSON.stringify(res.body)}`);
  return res.body.user;
}

async function signIn(ready, email, password) {
  const res = await api(ready, 'POST', '/api/auth/login', { body: { email, password } });
  if (res.status !== 200 || !res.body.accessToken) throw new Error(`sign-in failed: ${res.status} ${JSON.stringify(res.body)}`);
  return res.body;
}

// Checks the signature with the stored key independently of the backend's
// code, and returns the payload.
function decodeVerified(dataDir, token) {
  const key = Buffer.from(fs.readFileSync(path.join(dataDir, 'session-key'), 'utf8').trim(), 'hex');
  const [h, p, s] = token.split('.');
  const expected = crypto.createHmac('sha256', key).update(`${h}.${p}`).digest('base64url');
  if (s !== expected) throw new Error('the token is not signed with the data folder key');
  return { header: JSON.parse(Buffer.from(h, 'base64url')), claims: JSON.parse(Buffer.from(p, 'base64url')), key };
}

function forge(key, header, claims) {
  const enc = (o) => Buffer.from(JSON.stringify(o)).toString('base64url');
  const body = `${enc(header)}.${enc(claims)}`;
  return `${body}.${crypto.createHmac('sha256', key).update(body).digest('base64url')}`;
}

// Starts an agent on `root` (see harness.cjs); `online: false` plays an
// online service that cannot be reached.
async function bootAgent(t, root, { online = true } = {}) {
  const agent = launchAgent(t, root, online ? {} : { VELTORA_STANDIN_ONLINE: '0' });
  const ready = await agent.start(newWrapKey());
  const call = (method, urlPath, opts) => api(ready, method, urlPath, opts);
  const login = (email, password) => call('POST', '/api/auth/login', { body: { email, password } });
  return { agent, ready, call, login, dataDir: path.join(root, 'data') };
}

async function stopAgent(agent) {
  await agent.ok('shutdown');
  await agent.exited;
}

module.exports = { ADMIN, bootAgent, stopAgent, addAccount, runSql, setUpAdmin, signIn, decodeVerified, forge, siteIds };
