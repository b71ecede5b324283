'use strict';
// User accounts. The same table layout serves twice: `users` in the local
// records (who may sign in on this computer) and `directory_accounts` in
// online-directory.sqlite, which plays the online service that the real
// backend would ask. The directory is its own file so that restoring a local
// backup never rolls the online accounts back. Both tables are made by
// migrations.cjs.
//
// This computer's copies (`users`) keep the authenticator secret sealed
// (secret-box.cjs) when the table is given the records' key; the backend always
// is. A copy that cannot be opened here (a backup from another computer) fails
// closed: the account still needs a code and no code matches it until an
// online sign-in brings a fresh copy.

const path = require('node:path');
const Database = require('better-sqlite3');
const { SecretBox } = require('./secret-box.cjs');
const { newSecret } = require('./totp.cjs');
const { migrate, DIRECTORY } = require('./migrations.cjs');

const LOCK_AFTER_FAILURES = 5;
const LOCK_MINUTES = 15;

// Table names are constants of this file, never request input.
const TABLES = new Set(['users', 'directory_accounts']);

function fromRow(row) {
  if (!row) return null;
  return {
    id: row.id,
    email: row.email,
    fullName: row.full_name,
    role: row.role,
    siteIds: JSON.parse(row.site_ids),
    passwordHash: row.password_hash,
    mustChangePassword: row.must_change_password === 1,
    mfaSecret: row.mfa_secret,
    mfaLastStep: row.mfa_last_step,
    lastOnlineSignInAt: row.last_online_sign_in_at,
    failedAttempts: row.failed_attempts,
    lockedUntil: row.locked_until,
    isActive: row.is_active === 1,
    isSupervisor: row.is_supervisor === 1,
    specialization: row.specialization ?? null,
    createdAt: row.created_at,
    updatedAt: row.updated_at,
  };
}

function toParams(a) {
  return {
    id: a.id,
    email: a.email,
    full_name: a.fullName,
    role: a.role,
    site_ids: JSON.stringify(a.siteIds ?? []),
    password_hash: a.passwordHash,
    must_change_password: a.mustChangePassword ? 1 : 0,
    mfa_secret: a.mfaSecret ?? null,
    mfa_last_step: a.mfaLastStep ?? null,
    last_online_sign_in_at: a.lastOnlineSignInAt ?? null,
    failed_attempts: a.failedAttempts ?? 0,
    locked_until: a.lockedUntil ?? null,
    is_active: a.isActive === false ? 0 : 1,
    is_supervisor: a.isSupervisor === true ? 1 : 0,
    specialization: a.specialization ?? null,
    created_at: a.createdAt,
    updated_at: a.updatedAt,
  };
}

const COLUMNS = Object.keys(toParams({}));

class AccountTable {
  // `box`: a SecretBox that seals the authenticator secrets (this computer's copies).
  constructor(db, table, { box = null, log = () => {} } = {}) {
    if (!TABLES.has(table)) throw new Error(`unknown account table ${table}`);
    this.db = db;
    this.box = box;
    this.log = log;
    this.unreadable = new Set(); // accounts already logged as unreadable
    const set = COLUMNS.filter((c) => c !== 'id' && c !== 'created_at').map((c) => `${c} = excluded.${c}`).join(', ');
    this.sql = {
      byEmail: db.prepare(`SELECT * FROM ${table} WHERE email = ?`),
      byId: db.prepare(`SELECT * FROM ${table} WHERE id = ?`),
      count: db.prepare(`SELECT COUNT(*) AS n FROM ${table}`),
      all: db.prepare(`SELECT * FROM ${table} ORDER BY created_at, id`),
      countAtSite: db.prepare(`SELECT COUNT(*) AS n FROM ${table} WHERE EXISTS (SELECT 1 FROM json_each(site_ids) WHERE value = ?)`),
      upsert: db.prepare(
        `INSERT INTO ${table} (${COLUMNS.join(', ')}) VALUES (${COLUMNS.map((c) => `@${c}`).join(', ')})
         ON CONFLICT (id) DO UPDATE SET ${set}`),
      removeOtherWithEmail: db.prepare(`DELETE FROM ${table} WHERE email = ? AND id <> ?`),
      failure: db.prepare(
        `UPDATE ${table} SET failed_attempts = failed_attempts + 1, updated_at = ? WHERE id = ? RETURNING failed_attempts`),
      lock: db.prepare(`UPDATE ${table} SET failed_attempts = 0, locked_until = ?, updated_at = ? WHERE id = ?`),
      clearFailures: db.prepare(
        `UPDATE ${table} SET failed_attempts = 0, locked_until = NULL, updated_at = ? WHERE id = ?
           AND (failed_attempts <> 0 OR locked_until IS NOT NULL)`),
      mfaStep: db.prepare(`UPDATE ${table} SET mfa_last_step = ?, updated_at = ? WHERE id = ?`),
      joinSite: db.prepare(
        `UPDATE ${table} SET site_ids = json_insert(site_ids, '$[#]', ?), updated_at = ? WHERE id = ?
           AND NOT EXISTS (SELECT 1 FROM json_each(site_ids) WHERE value = ?)`),
      secrets: db.prepare(`SELECT id, mfa_secret FROM ${table} WHERE mfa_secret IS NOT NULL`),
      setSecret: db.prepare(`UPDATE ${table} SET mfa_secret = ? WHERE id = ?`),
      remove: db.prepare(`DELETE FROM ${table} WHERE id = ?`),
    };
  }

  _fromRow(row) {
    const account = fromRow(row);
    if (account && this.box && SecretBox.isSealed(account.mfaSecret)) {
      const opened = this.box.open(account.mfaSecret, account.id);
      if (opened === null) {
        if (!this.unreadable.has(account.id)) {
          this.unreadable.add(account.id);
          this.log('the authenticator secret of a local account cannot be opened here; it needs an online sign-in');
        }
        // Fail closed: a code is still needed, and none matches a secret nobody knows.
        account.mfaSecret = newSecret();
        account.mfaUnreadable = true;
      } else {
        account.mfaSecret = opened;
      }
    }
    return account;
  }

  _toParams(account) {
    const params = toParams(account);
    if (this.box && params.mfa_secret !== null && !SecretBox.isSealed(params.mfa_secret)) {
      params.mfa_secret = this.box.seal(params.mfa_secret, account.id);
    }
    return params;
  }

  // Seals the secrets still kept in clear (written before sealing, or by a
  // tool without the key). Returns how many were sealed.
  sealClearSecrets() {
    if (!this.box) return 0;
    return this.db.transaction(() => {
      let sealed = 0;
      for (const row of this.sql.secrets.all()) {
        if (SecretBox.isSealed(row.mfa_secret)) continue;
        this.sql.setSecret.run(this.box.seal(row.mfa_secret, row.id), row.id);
        sealed += 1;
      }
      return sealed;
    })();
  }

  byEmail(email) {
    return this._fromRow(this.sql.byEmail.get(email));
  }

  byId(id) {
    return this._fromRow(this.sql.byId.get(id));
  }

  count() {
    return this.sql.count.get().n;
  }

  // Every account, oldest first (secrets left sealed: callers read names and roles).
  list() {
    return this.sql.all.all().map((row) => fromRow(row));
  }

  // How many accounts may work at the site.
  countAtSite(siteId) {
    return this.sql.countAtSite.get(String(siteId)).n;
  }

  // Inserts or replaces the account with this id. The e-mail address must not
  // belong to another account.
  save(account) {
    this.sql.upsert.run(this._toParams(account));
    return this.byId(account.id);
  }

  // The online service decides who owns an e-mail address: a local account
  // that holds it under another id gives way.
  saveReplacingEmail(account) {
    return this.db.transaction(() => {
      this.sql.removeOtherWithEmail.run(account.email, account.id);
      return this.save(account);
    })();
  }

  // Counts a wrong password; the fifth in a row locks the account.
  // Returns true when this failure locked it.
  recordFailure(id, nowMs) {
    return this.db.transaction(() => {
      const at = new Date(nowMs).toISOString();
      const row = this.sql.failure.get(at, id);
      if (!row || row.failed_attempts < LOCK_AFTER_FAILURES) return false;
      this.sql.lock.run(new Date(nowMs + LOCK_MINUTES * 60_000).toISOString(), at, id);
      return true;
    })();
  }

  clearFailures(id, nowMs) {
    this.sql.clearFailures.run(new Date(nowMs).toISOString(), id);
  }

  // Adds a site to those the account works at; nothing else of the account changes.
  joinSite(id, siteId, nowMs) {
    this.sql.joinSite.run(String(siteId), new Date(nowMs).toISOString(), id, String(siteId));
  }

  setMfaStep(id, step, nowMs) {
    this.sql.mfaStep.run(step, new Date(nowMs).toISOString(), id);
  }

  // Removes the account; answers whether there was one.
  remove(id) {
    return this.sql.remove.run(id).changes > 0;
  }
}

function isLocked(account, nowMs) {
  return account.lockedUntil !== null && Date.parse(account.lockedUntil) > nowMs;
}

const DIRECTORY_FILE = 'online-directory.sqlite';

function openDirectory(dataDir) {
  const db = new Database(path.join(dataDir, DIRECTORY_FILE));
  try {
    db.pragma('journal_mode = WAL');
    db.pragma('busy_timeout = 5000');
    migrate(db, DIRECTORY, DIRECTORY_FILE);
  } catch (err) {
    db.close();
    throw err;
  }
  return { db, accounts: new AccountTable(db, 'directory_accounts') };
}

module.exports = { AccountTable, openDirectory, isLocked, LOCK_AFTER_FAILURES, LOCK_MINUTES, DIRECTORY_FILE };
