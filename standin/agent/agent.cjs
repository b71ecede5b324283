'use strict';
// The local agent: started by the desktop client as a child process, it runs
// the REST backend, remembers which clinic this computer works for, and does
// backups, restores and update bookkeeping on the client's behalf. It speaks JSON lines on stdin/stdout (see ../README.md);
// stdout carries protocol lines only, diagnostics go to stderr. Request lines
// are never echoed anywhere because they carry the wrap key and passphrases.

const { spawn } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const readline = require('node:readline');

const { sealBackup, openBackup, BackupFileError } = require('./backup-file.cjs');
const { recordsKey } = require('../backend/secret-box.cjs');
const { loadSettings, saveSettings, sealSecret, openSecret } = require('./settings.cjs');
const { snapshotRecords, stageRestore, swapInRecords, removeQuietly, siteExists, RecordsError } = require('./records.cjs');

const BACKEND_START_LIMIT_MS = 20_000;
const BACKEND_STOP_GRACE_MS = 5_000;
const SCHEDULE_CHECK_MS = 60_000;
const SHUTDOWN_WAIT_MS = 60_000;
const NO_UPDATE_SERVER = 'This installation has no update server; new versions are installed by hand.';

function log(line) {
  process.stderr.write(`agent: ${line}\n`);
}

class AgentError extends Error {
  constructor(code, message) {
    super(message);
    this.code = code;
  }
}

// ---------------------------------------------------------------- environment

function readEnvironment(env) {
  const problems = [];
  const cfg = {
    dataDir: env.VELTORA_DATA_DIR || '',
    serverCmd: env.VELTORA_SERVER_CMD || '',
    serverArgs: [],
    serverCwd: env.VELTORA_SERVER_CWD || '',
    appVersion: env.VELTORA_APP_VERSION || '',
  };
  if (!cfg.dataDir) {
    problems.push('VELTORA_DATA_DIR is not set.');
  } else {
    try {
      fs.mkdirSync(cfg.dataDir, { recursive: true, mode: 0o700 });
      // Also when the folder was there already, perhaps made wider by an older version.
      fs.chmodSync(cfg.dataDir, 0o700);
    } catch (err) {
      problems.push(`The data folder ${cfg.dataDir} cannot be created (${err.code}).`);
      cfg.dataDir = '';
    }
  }
  if (!env.VELTORA_PG_BIN || !fs.existsSync(env.VELTORA_PG_BIN)) {
    problems.push(`The database programs folder ${env.VELTORA_PG_BIN || '(VELTORA_PG_BIN is not set)'} does not exist.`);
  }
  if (!cfg.serverCmd) problems.push('VELTORA_SERVER_CMD is not set.');
  let args;
  try {
    args = JSON.parse(env.VELTORA_SERVER_ARGS ?? '');
  } catch {
    args = null;
  }
  if (Array.isArray(args) && args.every((a) => typeof a === 'string')) {
    cfg.serverArgs = args;
  } else {
    problems.push('VELTORA_SERVER_ARGS must be a JSON array of strings.');
  }
  if (!cfg.serverCwd || !isDirectory(cfg.serverCwd)) {
    problems.push(`The backend's working folder ${cfg.serverCwd || '(VELTORA_SERVER_CWD is not set)'} does not exist.`);
  }
  return { cfg, problems };
}

function isDirectory(p) {
  try {
    return fs.statSync(p).isDirectory();
  } catch {
    return false;
  }
}

// Files and folders this process makes are the user's alone.
process.umask(0o077);
const { cfg, problems } = readEnvironment(process.env);
for (const p of problems) log(p);

function requireEnvironment() {
  if (problems.length) throw new AgentError('BAD_ENVIRONMENT', `The service is not set up correctly: ${problems.join(' ')}`);
}

function requireDataDir() {
  if (!cfg.dataDir) throw new AgentError('BAD_ENVIRONMENT', `The service is not set up correctly: ${problems.join(' ')}`);
}

// ---------------------------------------------------------------- state

let settings = loadSettings(cfg.dataDir, log);
let wrapKey = null;          // Buffer, known once `start` has been sent
let backend = null;          // { child, port, token } while the backend listens
let wantBackend = false;     // `start` was sent and no shutdown since
let restartUsed = false;     // one automatic restart per `start`
let closing = false;
let lastAutoAttemptAt = 0;
const children = new Set();  // every backend process still alive, starting or running
const intentional = new WeakSet();

// Changes a copy, writes it, and only then adopts it, so memory never holds
// settings that the file does not.
function changeSettings(change) {
  const next = structuredClone(settings);
  change(next);
  try {
    saveSettings(cfg.dataDir, next);
  } catch (err) {
    throw new AgentError('SETTINGS_FAILED', `The service's settings could not be saved (${err.code || err.message}).`);
  }
  settings = next;
}

// ---------------------------------------------------------------- output

function writeLine(obj) {
  return new Promise((resolve) => process.stdout.write(`${JSON.stringify(obj)}\n`, () => resolve()));
}

function announceReady() {
  if (closing || !backend) return Promise.resolve();
  return writeLine({ event: 'ready', port: backend.port, desktopToken: backend.token });
}

// Commands run one at a time so that a restore, a backup and a restart of the
// backend never interleave.
let chain = Promise.resolve();
function serial(fn) {
  const run = chain.then(fn);
  chain = run.catch(() => {});
  return run;
}

// ---------------------------------------------------------------- backend

function spawnBackend() {
  return new Promise((resolve, reject) => {
    const token = crypto.randomBytes(32).toString('hex');
    let settled = false;
    const child = spawn(cfg.serverCmd, cfg.serverArgs, {
      cwd: cfg.serverCwd,
      stdio: ['ignore', 'ignore', 'pipe', 'ipc'],
    });
    children.add(child);
    readline.createInterface({ input: child.stderr }).on('line', (line) => {
      process.stderr.write(`backend: ${line}\n`);
    });

    const timer = setTimeout(() => {
      finish(new Error('it did not start listening in time'));
      terminate(child);
    }, BACKEND_START_LIMIT_MS);

    function finish(err, port) {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      if (err) reject(err);
      else resolve({ child, port, token });
    }

    child.on('error', (err) => {
      if (child.pid === undefined) children.delete(child); // never ran, so no exit will follow
      finish(new Error(`${cfg.serverCmd} could not be run (${err.code || err.message})`));
    });
    child.on('message', (msg) => {
      if (msg && msg.type === 'listening' && Number.isInteger(msg.port)) {
        if (closing) {
          terminate(child);
          finish(new Error('the service is shutting down'));
        } else {
          finish(null, msg.port);
        }
      } else if (msg && msg.type === 'failed') {
        finish(new Error(String(msg.message || 'it reported a failure')));
      }
    });
    child.on('exit', (code, signal) => {
      children.delete(child);
      finish(new Error(`it exited before listening (${signal || `exit code ${code}`})`));
      if (backend && backend.child === child) {
        backend = null;
        if (!intentional.has(child)) onBackendLost(code, signal);
      }
    });

    try {
      child.send({
        desktopToken: token, recordsKey: recordsKey(wrapKey).toString('hex'), dataDir: cfg.dataDir, appVersion: cfg.appVersion,
        clinicSiteId: settings.clinic ? settings.clinic.siteId : null,
      });
    } catch {
      // The exit or error handler reports why.
    }
  });
}

function terminate(child) {
  intentional.add(child);
  return new Promise((resolve) => {
    if (child.pid === undefined || child.exitCode !== null || child.signalCode !== null) {
      resolve();
      return;
    }
    const killer = setTimeout(() => child.kill('SIGKILL'), BACKEND_STOP_GRACE_MS);
    child.once('exit', () => {
      clearTimeout(killer);
      resolve();
    });
    child.kill('SIGTERM');
  });
}

async function stopBackend() {
  const current = backend;
  backend = null;
  if (current) await terminate(current.child);
}

async function startBackend(failurePrefix = 'The local backend could not be started') {
  try {
    backend = await spawnBackend();
  } catch (err) {
    throw new AgentError('BACKEND_FAILED', `${failurePrefix}: ${err.message}.`);
  }
}

function onBackendLost(code, signal) {
  log(`backend exited unexpectedly (${signal || `exit code ${code}`})`);
  if (closing || !wantBackend) return;
  if (restartUsed) {
    log('backend already restarted once; not restarting again');
    return;
  }
  restartUsed = true;
  serial(async () => {
    if (closing || backend || !wantBackend) return;
    await startBackend();
    log('backend restarted');
    await announceReady();
  }).catch((err) => log(err.message));
}

// ---------------------------------------------------------------- argument checks

function text(req, key, what) {
  const v = req[key];
  if (typeof v !== 'string' || v === '') throw new AgentError('BAD_ARGUMENT', `${what} is missing.`);
  return v;
}

function fullPath(req, key, what) {
  const v = text(req, key, what);
  if (!path.isAbsolute(v)) throw new AgentError('BAD_ARGUMENT', `${what} must be a full path.`);
  return v;
}

function newPassphrase(req) {
  const v = text(req, 'passphrase', 'The passphrase');
  if (v.length < 10) throw new AgentError('WEAK_PASSPHRASE', 'Use a passphrase of at least 10 characters.');
  return v;
}

// ---------------------------------------------------------------- backups

async function writeBackup(file, passphrase) {
  requireDataDir();
  let snap;
  try {
    snap = await snapshotRecords(cfg.dataDir);
  } catch (err) {
    if (err instanceof RecordsError) throw new AgentError(err.code, err.message);
    throw new AgentError('BACKUP_FAILED', `The records could not be copied: ${err.message}`);
  }
  const sealed = await sealBackup(snap.bytes, passphrase, {
    createdAt: new Date().toISOString(),
    documents: snap.documents,
  });
  // Written beside the target and renamed, so a failure never leaves a
  // half-written file where an older good backup was.
  const tmp = `${file}.${process.pid}.part`;
  try {
    fs.writeFileSync(tmp, sealed, { mode: 0o600 });
    fs.renameSync(tmp, file);
  } catch (err) {
    fs.rmSync(tmp, { force: true });
    if (err.code === 'ENOENT') throw new AgentError('WRITE_FAILED', `The folder ${path.dirname(file)} does not exist.`);
    throw new AgentError('WRITE_FAILED', `The backup could not be written to ${file} (${err.code || err.message}).`);
  }
  return sealed.length;
}

async function readBackup(file, passphrase) {
  let bytes;
  try {
    bytes = fs.readFileSync(file);
  } catch (err) {
    if (err.code === 'ENOENT') throw new AgentError('FILE_NOT_FOUND', `The file ${file} was not found.`);
    if (err.code === 'EISDIR') throw new AgentError('BAD_FILE', 'This file is not a backup.');
    throw new AgentError('READ_FAILED', `The file ${file} could not be read (${err.code || err.message}).`);
  }
  try {
    return await openBackup(bytes, passphrase);
  } catch (err) {
    if (err instanceof BackupFileError) throw new AgentError(err.code, err.message);
    throw err;
  }
}

function localDate(d) {
  const pad = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

const AUTO_NAME = /^veltora-backup-\d{4}-\d{2}-\d{2}\.vtbk$/;

// Keeps the newest `keep` automatic backups; the date in the name sorts them.
function pruneAutomaticBackups(folder, keep) {
  const names = fs.readdirSync(folder).filter((n) => AUTO_NAME.test(n)).sort().reverse();
  for (const name of names.slice(keep)) fs.rmSync(path.join(folder, name), { force: true });
}

function backupStatus() {
  const b = settings.backup;
  if (!b) {
    return {
      configured: false, intervalHours: null, folder: null, keep: null,
      lastSuccessAt: null, lastError: null, overdue: false, automatic: false, recoveryPassphrase: null,
    };
  }
  const last = b.lastSuccessAt ? Date.parse(b.lastSuccessAt) : NaN;
  return {
    configured: true,
    intervalHours: b.intervalHours,
    folder: b.folder,
    keep: b.keep,
    lastSuccessAt: b.lastSuccessAt || null,
    lastError: b.lastError || null,
    overdue: Number.isNaN(last) || Date.now() - last > b.intervalHours * 3_600_000,
    automatic: false,
    recoveryPassphrase: null,
  };
}

async function runAutomaticBackup() {
  const b = settings.backup;
  let lastSuccessAt = b.lastSuccessAt;
  lastAutoAttemptAt = Date.now();
  let error = null;
  const passphrase = openSecret(wrapKey, b.passphrase);
  if (passphrase === null) {
    error = 'The saved backup passphrase cannot be read on this computer; turn automatic backups on again.';
  } else {
    try {
      await writeBackup(path.join(b.folder, `veltora-backup-${localDate(new Date())}.vtbk`), passphrase);
      lastSuccessAt = new Date().toISOString();
      try {
        pruneAutomaticBackups(b.folder, b.keep);
      } catch (err) {
        error = `The backup was saved, but older backups could not be removed (${err.code || err.message}).`;
      }
    } catch (err) {
      error = err.message;
    }
  }
  if (error) log(`automatic backup: ${error}`);
  changeSettings((next) => {
    if (!next.backup) return;
    next.backup.lastSuccessAt = lastSuccessAt;
    next.backup.lastError = error;
  });
}

// After a failure the next try waits an hour (or the interval, when shorter)
// rather than hammering a missing folder every minute.
function automaticBackupDue() {
  const b = settings.backup;
  if (!b || !wrapKey || closing || !backupStatus().overdue) return false;
  const retryAfter = Math.min(b.intervalHours * 3_600_000, 3_600_000);
  return Date.now() - lastAutoAttemptAt >= retryAfter;
}

function checkSchedule() {
  if (!automaticBackupDue()) return;
  serial(async () => {
    if (automaticBackupDue()) await runAutomaticBackup();
  }).catch((err) => log(`automatic backup: ${err.message}`));
}

setInterval(checkSchedule, SCHEDULE_CHECK_MS).unref();

// ---------------------------------------------------------------- updates

const UPDATE_CHOICES = {
  autoCheck: (v) => typeof v === 'boolean',
  channel: (v) => v === 'stable' || v === 'testing',
  installMode: (v) => v === 'ask' || v === 'quiet-hours',
};

// The update feed stands in for an update server: <data dir>/update-feed/manifest.json and the
// package it names, laid down by tools/standin-control.cjs. Read on every command.
const FEED_DIR = 'update-feed';
const DOWNLOAD_DIR = 'updates';
const DOWNLOAD_STEP_MS = 40;
const DOWNLOAD_STEPS = 50;

// "1.10.0" > "1.9.2": compared part by part as numbers.
function newer(version, than) {
  const a = String(version).split('.').map(Number);
  const b = String(than || '0').split('.').map((n) => Number(n) || 0);
  for (let i = 0; i < Math.max(a.length, b.length); i += 1) {
    if ((a[i] ?? 0) !== (b[i] ?? 0)) return (a[i] ?? 0) > (b[i] ?? 0);
  }
  return false;
}

// The offered version, or null (no feed, a broken one, or nothing newer than this copy).
function feedOffer() {
  if (!cfg.dataDir) return null;
  let m;
  try {
    m = JSON.parse(fs.readFileSync(path.join(cfg.dataDir, FEED_DIR, 'manifest.json'), 'utf8'));
  } catch {
    return null;
  }
  if (!m || typeof m.version !== 'string' || !/^\d+(\.\d+)*$/.test(m.version) || typeof m.package !== 'string'
      || path.basename(m.package) !== m.package || !newer(m.version, cfg.appVersion)) return null;
  return m;
}

// Progress of the one download this agent runs; kept in memory (a restart starts it anew).
let download = { state: 'idle', received: 0, total: 0, error: null, version: null };
const installRequested = new Set();

function downloadedFile(offer) {
  return offer ? path.join(cfg.dataDir, DOWNLOAD_DIR, offer.package) : null;
}

function isDownloaded(offer) {
  if (!offer || (download.state === 'downloading' && download.version === offer.version)) return false;
  try {
    return fs.statSync(downloadedFile(offer)).size === fs.statSync(path.join(cfg.dataDir, FEED_DIR, offer.package)).size;
  } catch {
    return false;
  }
}

function updateStatus() {
  const u = settings.update;
  const offer = feedOffer();
  const downloaded = isDownloaded(offer);
  return {
    currentVersion: cfg.appVersion || null,
    available: offer ? {
      version: offer.version, required: offer.required === true, releaseDate: offer.releaseDate ?? null,
      sizeBytes: typeof offer.sizeBytes === 'number' ? offer.sizeBytes : null,
      notes: Array.isArray(offer.notes) ? offer.notes.filter((n) => typeof n === 'string') : [],
      databaseChanges: offer.databaseChanges === true,
    } : null,
    download: { state: download.state, received: download.received, total: download.total, error: download.error },
    downloaded,
    manualInstall: offer && offer.manualInstall && typeof offer.manualInstall.command === 'string' ? { command: offer.manualInstall.command } : null,
    settings: {
      autoCheck: u.autoCheck, channel: u.channel, installMode: u.installMode,
      quietStart: u.quietStart, quietEnd: u.quietEnd,
    },
    lastCheckAt: u.lastCheckAt || null,
    lastError: download.error ? { message: download.error } : null,
    notice: offer || fs.existsSync(path.join(cfg.dataDir || '', FEED_DIR)) ? null : NO_UPDATE_SERVER,
    history: Array.isArray(u.history) ? u.history : [],
  };
}

// "HH:MM" local time within [start, end), across midnight when start > end.
function inQuietHours(date, start, end) {
  const minutes = (t) => { const m = /^(\d{2}):(\d{2})$/.exec(t || ''); return m ? Number(m[1]) * 60 + Number(m[2]) : null; };
  const s = minutes(start);
  const e = minutes(end);
  if (s === null || e === null) return false;
  const n = date.getHours() * 60 + date.getMinutes();
  return s <= e ? n >= s && n < e : n >= s || n < e;
}

// Once a download is ready and installs are left to quiet hours, the program is asked to
// install (once per version and agent run) when quiet hours come.
function askToInstallWhenQuiet() {
  const offer = feedOffer();
  const u = settings.update;
  if (!offer || u.installMode !== 'quiet-hours' || installRequested.has(offer.version) || !isDownloaded(offer)) return;
  if (!inQuietHours(new Date(), u.quietStart, u.quietEnd)) return;
  installRequested.add(offer.version);
  writeLine({ event: 'update-install-request', version: offer.version, installMode: 'quiet-hours' });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Copies the package in steps, so that updateStatus (answered at once, out of turn) shows it move.
async function copyPackage(offer) {
  const from = path.join(cfg.dataDir, FEED_DIR, offer.package);
  const bytes = fs.readFileSync(from);
  const dir = path.join(cfg.dataDir, DOWNLOAD_DIR);
  fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  const part = `${downloadedFile(offer)}.part`;
  const out = fs.openSync(part, 'w', 0o600);
  try {
    download = { state: 'downloading', received: 0, total: bytes.length, error: null, version: offer.version };
    const step = Math.max(65536, Math.ceil(bytes.length / DOWNLOAD_STEPS));
    for (let at = 0; at < bytes.length; at += step) {
      fs.writeSync(out, bytes, at, Math.min(step, bytes.length - at));
      download.received = Math.min(bytes.length, at + step);
      await sleep(DOWNLOAD_STEP_MS);
    }
  } finally {
    fs.closeSync(out);
  }
  fs.renameSync(part, downloadedFile(offer));
}
setInterval(askToInstallWhenQuiet, SCHEDULE_CHECK_MS).unref();

// ---------------------------------------------------------------- commands

const COMMANDS = {
  async start(req, after) {
    const key = req.wrapKey;
    if (typeof key !== 'string' || !/^[0-9a-f]{64}$/.test(key)) {
      throw new AgentError('BAD_WRAP_KEY', 'The wrap key must be 64 lowercase hexadecimal digits.');
    }
    requireEnvironment();
    wrapKey = Buffer.from(key, 'hex');
    wantBackend = true;
    restartUsed = false;
    if (!backend) await startBackend();
    after.push(announceReady, async () => checkSchedule());
    return {};
  },

  async backupStatus() {
    return backupStatus();
  },

  async backup(req) {
    const file = fullPath(req, 'path', 'The backup path');
    const passphrase = newPassphrase(req);
    return { bytes: await writeBackup(file, passphrase) };
  },

  async verifyBackup(req) {
    const file = fullPath(req, 'path', 'The backup path');
    const passphrase = text(req, 'passphrase', 'The passphrase');
    const { header } = await readBackup(file, passphrase);
    return { createdAt: header.createdAt, documents: header.documents };
  },

  async restore(req, after) {
    const file = fullPath(req, 'path', 'The backup path');
    const passphrase = text(req, 'passphrase', 'The passphrase');
    requireDataDir();
    const { sqliteBytes } = await readBackup(file, passphrase);
    let staged;
    try {
      staged = stageRestore(cfg.dataDir, sqliteBytes);
    } catch (err) {
      if (err instanceof RecordsError) throw new AgentError(err.code, err.message);
      throw new AgentError('RESTORE_FAILED', `The backup could not be unpacked (${err.code || err.message}).`);
    }
    const restart = wantBackend;
    await stopBackend();
    let aside;
    try {
      aside = swapInRecords(cfg.dataDir, staged);
    } catch (err) {
      removeQuietly(staged);
      if (restart) {
        await startBackend().catch((e) => log(e.message));
        after.push(announceReady);
      }
      throw new AgentError('RESTORE_FAILED', `The records could not be replaced (${err.code || err.message}); nothing was changed.`);
    }
    if (aside) log(`records before the restore kept as ${path.basename(aside)}`);
    if (restart) {
      await startBackend('The records were restored, but the local backend could not be started again');
      after.push(announceReady);
    }
    return {};
  },

  async setBackupSchedule(req) {
    requireDataDir();
    const folder = fullPath(req, 'folder', 'The backup folder');
    const passphrase = newPassphrase(req);
    const { intervalHours, keep } = req;
    if (typeof intervalHours !== 'number' || !(intervalHours > 0 && intervalHours <= 8760)) {
      throw new AgentError('BAD_ARGUMENT', 'The backup interval must be a positive number of hours, at most 8760.');
    }
    if (!Number.isInteger(keep) || keep < 1 || keep > 1000) {
      throw new AgentError('BAD_ARGUMENT', 'The number of backups to keep must be a whole number from 1 to 1000.');
    }
    if (!isDirectory(folder)) throw new AgentError('BAD_FOLDER', `The folder ${folder} does not exist.`);
    if (!wrapKey) throw new AgentError('NOT_STARTED', 'The service has not been started yet.');
    changeSettings((next) => {
      next.backup = {
        folder, intervalHours, keep,
        passphrase: sealSecret(wrapKey, passphrase),
        lastSuccessAt: null,
        lastError: null,
      };
    });
    lastAutoAttemptAt = 0;
    return backupStatus();
  },

  async backupNow() {
    if (!settings.backup) throw new AgentError('NOT_CONFIGURED', 'Automatic backups are not turned on.');
    if (!wrapKey) throw new AgentError('NOT_STARTED', 'The service has not been started yet.');
    await runAutomaticBackup();
    return backupStatus();
  },

  async stopBackupSchedule() {
    requireDataDir();
    changeSettings((next) => { next.backup = null; });
    return backupStatus();
  },

  async updateStatus() {
    return updateStatus();
  },

  async clinicStatus() {
    return { siteId: settings.clinic ? settings.clinic.siteId : null };
  },

  // The backend learns the clinic only when it starts, so a running one is
  // restarted (new port and token, announced by `ready` after the reply).
  async selectClinic(req, after) {
    requireDataDir();
    const siteId = text(req, 'siteId', 'The clinic');
    let known;
    try {
      known = siteExists(cfg.dataDir, siteId);
    } catch (err) {
      throw new AgentError('READ_FAILED', `The records could not be read (${err.code || err.message}).`);
    }
    if (!known) throw new AgentError('UNKNOWN_SITE', "This clinic is not one of the organisation's sites.");
    changeSettings((next) => { next.clinic = { siteId }; });
    if (wantBackend) {
      await stopBackend();
      await startBackend('The clinic was saved, but the local backend could not be started again');
      after.push(announceReady);
    }
    return { siteId };
  },

  async updateCheck() {
    requireDataDir();
    changeSettings((next) => { next.update.lastCheckAt = new Date().toISOString(); });
    return updateStatus();
  },

  async updateDownload() {
    requireDataDir();
    const offer = feedOffer();
    if (!offer) throw new AgentError('NO_UPDATE', 'No update is available.');
    if (!isDownloaded(offer)) {
      try {
        await copyPackage(offer);
      } catch (err) {
        download = { ...download, state: 'failed', error: `The update could not be downloaded (${err.code || err.message}).` };
        throw new AgentError('DOWNLOAD_FAILED', download.error);
      }
    }
    download = { state: 'done', received: download.total, total: download.total, error: null, version: offer.version };
    askToInstallWhenQuiet();
    return updateStatus();
  },

  // Installing and reopening are not played: the installation is recorded in the history, and a
  // copy from the system package manager is told to update there.
  async updateInstall() {
    requireDataDir();
    const offer = feedOffer();
    if (!offer) throw new AgentError('NO_UPDATE', 'No update is available.');
    if (!isDownloaded(offer)) throw new AgentError('NOT_DOWNLOADED', 'Download the update before installing it.');
    const manual = Boolean(offer.manualInstall && typeof offer.manualInstall.command === 'string');
    changeSettings((next) => {
      const history = Array.isArray(next.update.history) ? next.update.history : [];
      next.update.history = [{
        result: manual ? 'MANUAL' : 'INSTALLED', fromVersion: cfg.appVersion || null, toVersion: offer.version, at: new Date().toISOString(),
        detail: manual ? 'Left to the system package manager.' : null,
      }, ...history].slice(0, 50);
    });
    return { manual };
  },

  async updateSettings(req) {
    requireDataDir();
    const change = req.settings;
    if (!change || typeof change !== 'object' || Array.isArray(change)) {
      throw new AgentError('BAD_SETTINGS', 'The update preferences must be an object.');
    }
    for (const [key, value] of Object.entries(change)) {
      const valid = UPDATE_CHOICES[key];
      if (!valid) throw new AgentError('BAD_SETTINGS', `Unknown update preference: ${key}.`);
      if (!valid(value)) throw new AgentError('BAD_SETTINGS', `The value for ${key} is not allowed.`);
    }
    changeSettings((next) => Object.assign(next.update, change));
    return {};
  },
};

// ---------------------------------------------------------------- dispatch

function handleLine(line) {
  if (line.trim() === '') return;
  let req;
  try {
    req = JSON.parse(line);
  } catch {
    req = undefined;
  }
  if (!req || typeof req !== 'object' || Array.isArray(req)) {
    log('ignored a line that is not a JSON object');
    return;
  }
  if (typeof req.id !== 'number' || !Number.isFinite(req.id)) {
    log('ignored a request without a numeric id');
    return;
  }
  const { id, cmd } = req;
  if (cmd === 'shutdown') {
    shutdown(id);
    return;
  }
  // The two status reads answer out of turn, so a download or a backup in progress can be watched.
  if ((cmd === 'updateStatus' || cmd === 'backupStatus') && !closing) {
    Promise.resolve().then(() => COMMANDS[cmd]()).then(
      (result) => writeLine({ id, ok: true, result }),
      (err) => writeLine({ id, ok: false, code: err instanceof AgentError ? err.code : 'INTERNAL', error: err.message }),
    );
    return;
  }
  if (closing) {
    writeLine({ id, ok: false, code: 'SHUTTING_DOWN', error: 'The service is shutting down.' });
    return;
  }
  if (typeof cmd !== 'string' || cmd === '') {
    writeLine({ id, ok: false, code: 'UNKNOWN_COMMAND', error: 'The request has no command.' });
    return;
  }
  const handler = Object.hasOwn(COMMANDS, cmd) ? COMMANDS[cmd] : null;
  if (!handler) {
    writeLine({ id, ok: false, code: 'UNKNOWN_COMMAND', error: `Unknown command: ${cmd}.` });
    return;
  }
  serial(async () => {
    const after = [];
    let reply;
    try {
      reply = { id, ok: true, result: (await handler(req, after)) ?? {} };
    } catch (err) {
      if (err instanceof AgentError) {
        reply = { id, ok: false, code: err.code, error: err.message };
      } else {
        log(`${cmd} failed: ${err && err.stack ? err.stack : err}`);
        reply = { id, ok: false, code: 'INTERNAL', error: `The service could not complete ${cmd}: ${err && err.message}` };
      }
    }
    await writeLine(reply);
    for (const step of after) await step();
  }).catch((err) => log(`${cmd}: ${err.message}`));
}

// ---------------------------------------------------------------- stopping

let shutdownStarted = false;
const shutdownReplies = [];

// `replyId` is undefined when stdin closed: nobody is left to answer.
function shutdown(replyId) {
  if (replyId !== undefined) shutdownReplies.push(replyId);
  if (shutdownStarted) return;
  shutdownStarted = true;
  closing = true;
  wantBackend = false;
  (async () => {
    // Let a command in progress (a restore, say) finish rather than cut it in half.
    await Promise.race([chain, new Promise((r) => setTimeout(r, SHUTDOWN_WAIT_MS).unref())]);
    await stopAll();
    for (const id of shutdownReplies) await writeLine({ id, ok: true, result: {} });
    process.exit(0);
  })();
}

async function stopAll() {
  backend = null;
  await Promise.all([...children].map(terminate));
}

function onSignal() {
  closing = true;
  wantBackend = false;
  stopAll().then(() => process.exit(0));
}

process.on('SIGTERM', onSignal);
process.on('SIGINT', onSignal);
// Should the agent die some other way, its backend still goes with it (the
// backend also exits when the IPC channel drops).
process.on('exit', () => {
  for (const child of children) child.kill('SIGTERM');
});

const input = readline.createInterface({ input: process.stdin, crlfDelay: Infinity });
input.on('line', handleLine);
input.on('close', () => shutdown(undefined));
