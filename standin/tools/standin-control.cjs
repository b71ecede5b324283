#!/usr/bin/env node
'use strict';
// Flips the stand-in's outside world while it runs (the backend reads these on every request,
// the agent reads the update feed on every command):
//
//   node tools/standin-control.cjs <data dir> online | offline
//   node tools/standin-control.cjs <data dir> link | revoke        the central system knows this computer, or removed it
//   node tools/standin-control.cjs <data dir> expire-sign-in       the online sign-in that syncing rests on has expired
//   node tools/standin-control.cjs <data dir> fail-sends <n>       the next n records sent are refused
//   node tools/standin-control.cjs <data dir> change-central <patients|visits|appointments> <id> <field>=<value> ...
//                                                                  the central system's copy of a record changes
//   node tools/standin-control.cjs <data dir> add-booking <online id> <patient name> <when> <reason>
//   node tools/standin-control.cjs <data dir> feed <version> [--required] [--size <bytes>] [--notes "a|b"]
//                                                  [--database-changes] [--manual "<command>"] [--released <date>]
//                                                                  lays down an update feed: manifest and package
//   node tools/standin-control.cjs <data dir> no-feed              takes the feed away

const fs = require('node:fs');
const path = require('node:path');
const crypto = require('node:crypto');
const { changeControl } = require('../backend/domains/installcare/control.cjs');

const KINDS = new Set(['patients', 'visits', 'appointments']);
const FIELDS = /^[A-Za-z][A-Za-z0-9]*$/;

function stop(message) {
  process.stderr.write(`standin-control: ${message}\n`);
  process.exit(2);
}

function option(args, name) {
  const i = args.indexOf(name);
  if (i < 0) return undefined;
  const value = args[i + 1];
  if (value === undefined) stop(`${name} needs a value`);
  return value;
}

function layFeed(dataDir, args) {
  const version = args[0];
  if (!version || !/^\d+(\.\d+){1,3}$/.test(version)) stop('feed needs a version such as 1.4.0');
  const size = option(args, '--size');
  const bytes = size === undefined ? 3 * 1048576 : Number(size);
  if (!Number.isInteger(bytes) || bytes < 1 || bytes > 512 * 1048576) stop('--size must be a whole number of bytes up to 512 MB');
  const notes = option(args, '--notes');
  const manual = option(args, '--manual');
  const feed = path.join(dataDir, 'update-feed');
  fs.mkdirSync(feed, { recursive: true, mode: 0o700 });
  const packageName = `veltora-${version}.pkg`;
  fs.writeFileSync(path.join(feed, packageName), crypto.randomBytes(bytes), { mode: 0o600 });
  const manifest = {
    version, required: args.includes('--required'), releaseDate: option(args, '--released') ?? new Date().toISOString().slice(0, 10),
    notes: notes ? notes.split('|').map((n) => n.trim()).filter(Boolean) : [], databaseChanges: args.includes('--database-changes'),
    package: packageName, sizeBytes: bytes, manualInstall: manual ? { command: manual } : null,
  };
  fs.writeFileSync(path.join(feed, 'manifest.json'), `${JSON.stringify(manifest, null, 2)}\n`, { mode: 0o600 });
  return `feed: version ${version} (${bytes} bytes)`;
}

function main() {
  const [dataDir, command, ...args] = process.argv.slice(2);
  if (!dataDir || !command) stop('usage: standin-control.cjs <data dir> <command> [arguments]; see the head of this file');
  if (!fs.existsSync(dataDir)) stop(`no data folder at ${dataDir}`);
  let said;
  switch (command) {
    case 'online':
    case 'offline':
      changeControl(dataDir, (c) => { c.online = command === 'online'; });
      said = command;
      break;
    case 'link':
    case 'revoke':
      changeControl(dataDir, (c) => { c.device = command === 'revoke' ? 'REVOKED' : 'ACTIVE'; });
      said = command === 'revoke' ? 'this computer removed' : 'this computer linked';
      break;
    case 'expire-sign-in':
      changeControl(dataDir, (c) => { c.signInExpired = true; });
      said = 'online sign-in expired';
      break;
    case 'fail-sends': {
      const n = Number(args[0]);
      if (!Number.isInteger(n) || n < 0) stop('fail-sends needs a whole number');
      changeControl(dataDir, (c) => { c.failSends = n; });
      said = `the next ${n} send(s) fail`;
      break;
    }
    case 'change-central': {
      const [kind, id, ...pairs] = args;
      if (!KINDS.has(kind) || !id || pairs.length === 0) stop('change-central <patients|visits|appointments> <id> <field>=<value> ...');
      const changes = {};
      for (const pair of pairs) {
        const eq = pair.indexOf('=');
        if (eq < 1 || !FIELDS.test(pair.slice(0, eq))) stop(`not a field=value pair: ${pair}`);
        changes[pair.slice(0, eq)] = pair.slice(eq + 1);
      }
      changeControl(dataDir, (c) => {
        const key = `${kind}/${id}`;
        c.central[key] = { data: { ...(c.central[key]?.data ?? {}), ...changes }, changed: true, at: new Date().toISOString() };
      });
      said = `central copy of ${kind}/${id} changed`;
      break;
    }
    case 'add-booking': {
      const [cloudAppointmentId, patientName, scheduledFor, reason] = args;
      if (!cloudAppointmentId || !patientName) stop('add-booking <online id> <patient name> <when> <reason>');
      changeControl(dataDir, (c) => {
        c.bookings = c.bookings.filter((b) => b.cloudAppointmentId !== cloudAppointmentId);
        c.bookings.push({ cloudAppointmentId, payload: { patientName, scheduledFor: scheduledFor ?? null, reason: reason ?? null } });
      });
      said = `booking request ${cloudAppointmentId} added`;
      break;
    }
    case 'feed':
      said = layFeed(dataDir, args);
      break;
    case 'no-feed':
      fs.rmSync(path.join(dataDir, 'update-feed'), { recursive: true, force: true });
      said = 'feed removed';
      break;
    default:
      stop(`unknown command ${command}`);
  }
  process.stdout.write(`${said}\n`);
}

main();
