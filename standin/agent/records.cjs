'use strict';
// File-level work on the backend's SQLite records: consistent snapshots for
// backups, and swapping a restored copy into place.

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const Database = require('better-sqlite3');
const { RECORDS: RECORDS_STEPS } = require('../backend/migrations.cjs');

const RECORDS_FILE = 'records.sqlite';

class RecordsError extends Error {
  constructor(code, message) {
    super(message);
    this.code = code;
  }
}

function removeQuietly(file) {
  for (const f of [file, `${file}-wal`, `${file}-shm`, `${file}-journal`]) fs.rmSync(f, { force: true });
}

function countRecords(db) {
  const table = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'records'").get();
  return table ? db.prepare('SELECT COUNT(*) AS n FROM records').get().n : null;
}

// SQLite's online backup gives a consistent copy while the backend keeps
// writing. The copy is switched out of WAL so it is one self-contained file.
async function snapshotRecords(dataDir) {
  const source = path.join(dataDir, RECORDS_FILE);
  if (!fs.existsSync(source)) throw new RecordsError('NO_RECORDS', 'There are no records to back up yet.');
  const copy = path.join(dataDir, `snapshot-${crypto.randomUUID()}.sqlite`);
  try {
    const db = new Database(source, { fileMustExist: true });
    try {
      db.pragma('busy_timeout = 5000');
      await db.backup(copy);
    } finally {
      db.close();
    }
    const snap = new Database(copy, { fileMustExist: true });
    let documents;
    try {
      snap.pragma('journal_mode = DELETE');
      documents = countRecords(snap) ?? 0;
    } finally {
      snap.close();
    }
    return { bytes: fs.readFileSync(copy), documents };
  } finally {
    removeQuietly(copy);
  }
}

// Writes the restored records next to the live file and checks that SQLite
// can read them, before anything live is touched.
function stageRestore(dataDir, sqliteBytes) {
  const staged = path.join(dataDir, `restore-${crypto.randomUUID()}.sqlite`);
  fs.writeFileSync(staged, sqliteBytes, { mode: 0o600 });
  let usable = false;
  let newer = false;
  try {
    const db = new Database(staged, { fileMustExist: true });
    try {
      usable = db.pragma('integrity_check', { simple: true }) === 'ok' && countRecords(db) !== null;
      // The backend would refuse to open it, and the restore would leave it stopped.
      newer = db.pragma('user_version', { simple: true }) > RECORDS_STEPS.length;
    } finally {
      db.close();
    }
  } catch {
    usable = false;
  }
  if (!usable) {
    removeQuietly(staged);
    throw new RecordsError('BAD_FILE', 'This backup does not hold readable records.');
  }
  if (newer) {
    removeQuietly(staged);
    throw new RecordsError('BAD_FILE', 'This backup was made by a newer version of the program and cannot be restored here.');
  }
  return staged;
}

function stamp(date) {
  return date.toISOString().replace(/[:.]/g, '-');
}

// Moves the live records aside (as one self-contained file) and puts the
// staged copy in their place. Call only while the backend is stopped.
// Returns the name of the file the old records were kept in, if any.
function swapInRecords(dataDir, staged) {
  const live = path.join(dataDir, RECORDS_FILE);
  let aside = null;
  if (fs.existsSync(live)) {
    const db = new Database(live, { fileMustExist: true });
    try {
      db.pragma('journal_mode = DELETE'); // folds any WAL content into the main file
    } finally {
      db.close();
    }
    aside = path.join(dataDir, `records-before-restore-${stamp(new Date())}.sqlite`);
    fs.renameSync(live, aside);
    for (const f of [`${live}-wal`, `${live}-shm`]) fs.rmSync(f, { force: true });
  }
  try {
    fs.renameSync(staged, live);
  } catch (err) {
    if (aside) fs.renameSync(aside, live);
    throw err;
  }
  return aside;
}

// Whether the records hold a site with this id; false when there are no records yet.
function siteExists(dataDir, siteId) {
  const file = path.join(dataDir, RECORDS_FILE);
  if (!fs.existsSync(file)) return false;
  const db = new Database(file, { readonly: true, fileMustExist: true });
  try {
    db.pragma('busy_timeout = 5000');
    return Boolean(db.prepare("SELECT 1 FROM records WHERE collection = 'sites' AND parent_id = '' AND id = ?").get(siteId));
  } finally {
    db.close();
  }
}

module.exports = { siteExists, snapshotRecords, stageRestore, swapInRecords, removeQuietly, RecordsError };
