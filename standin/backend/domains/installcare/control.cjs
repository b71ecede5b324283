'use strict';
// The switches a person trying the program flips from outside (tools/standin-control.cjs), read
// on every request from <data dir>/standin-control.json, so that they reach a backend the program
// started: whether the online service can be reached (sign-in follows it too), whether the central
// system still knows this computer, an expired online sign-in, sends that fail, and the central
// system's side of the records (its copies, patients' online booking requests). A missing or
// unreadable file leaves every switch at its default (online from VELTORA_STANDIN_ONLINE).

const fs = require('node:fs');
const path = require('node:path');

const FILE_NAME = 'standin-control.json';

function defaults() {
  return { online: null, device: 'ACTIVE', signInExpired: false, failSends: 0, central: {}, bookings: [] };
}

function readControl(dataDir) {
  const base = defaults();
  if (!dataDir) return base;
  let stored;
  try {
    stored = JSON.parse(fs.readFileSync(path.join(dataDir, FILE_NAME), 'utf8'));
  } catch {
    return base;
  }
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return base;
  return {
    online: typeof stored.online === 'boolean' ? stored.online : null,
    device: stored.device === 'REVOKED' ? 'REVOKED' : 'ACTIVE',
    signInExpired: stored.signInExpired === true,
    failSends: Number.isInteger(stored.failSends) && stored.failSends > 0 ? stored.failSends : 0,
    central: stored.central && typeof stored.central === 'object' && !Array.isArray(stored.central) ? stored.central : {},
    bookings: Array.isArray(stored.bookings) ? stored.bookings.filter((b) => b && typeof b === 'object') : [],
  };
}

// Reads, changes and writes the switches whole (a rename, so a reader never sees half a file).
function changeControl(dataDir, change) {
  const next = readControl(dataDir);
  change(next);
  const file = path.join(dataDir, FILE_NAME);
  const tmp = `${file}.${process.pid}.tmp`;
  fs.writeFileSync(tmp, `${JSON.stringify(next, null, 2)}\n`, { mode: 0o600 });
  fs.renameSync(tmp, file);
  return next;
}

// Whether the online service can be reached now: the switch when set, else the run's default.
function onlineNow(dataDir, fallback) {
  const { online } = readControl(dataDir);
  return online === null ? fallback : online;
}

module.exports = { readControl, changeControl, onlineNow, CONTROL_FILE: FILE_NAME };
