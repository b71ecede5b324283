'use strict';
// Encrypted backups, checks, restores and the automatic schedule.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { tempDir, launchAgent, newWrapKey, api: rawApi } = require('../testkit/harness.cjs');
const Database = require('better-sqlite3');
const { ADMIN, setUpAdmin, signIn } = require('../testkit/accounts.cjs');
const { sealBackup } = require('../agent/backup-file.cjs');
const { RECORDS } = require('../backend/migrations.cjs');

const PASS = 'correct horse battery';

test('backup, verify, restore round trip', async (t) => {
  const root = tempDir(t);
  const out = tempDir(t);
  const agent = launchAgent(t, root);
  const ready = await agent.start(newWrapKey());
  await setUpAdmin(ready);
  const { accessToken } = await signIn(ready, ADMIN.email, ADMIN.password);
  // The session outlives the restore's backend restart: the account is in the backup.
  const api = (r, method, urlPath, opts) => rawApi(r, method, urlPath, { bearer: accessToken, ...opts });

  assert.equal((await api(ready, 'POST', '/api/patients', { body: { id: 'P1', firstName: 'Grace', lastName: 'Okello', name: 'Grace Okello' } })).status, 201);
  // sites + organisation + patient, and this computer's link (the online sign-in) with the patient waiting to be sent
  const before = (await api(ready, 'GET', '/api/sites')).body.length + 4;
  const file = path.join(out, 'my backup.vtbk');

  const asked = Date.now();
  const { bytes } = await agent.ok('backup', { path: file, passphrase: PASS });
  const answered = Date.now();
  assert.equal(bytes, fs.statSync(file).size);
  const contents = fs.readFileSync(file);
  assert.ok(!contents.includes(Buffer.from('Grace Okello')), 'records are encrypted');
  assert.deepEqual(fs.readdirSync(out), ['my backup.vtbk'], 'no temporary files left behind');

  const verified = await agent.ok('verifyBackup', { path: file, passphrase: PASS });
  assert.equal(verified.documents, before);
  // Made while the backup was asked for, however slow the machine (a second's slack for rounding).
  const made = Date.parse(verified.createdAt);
  assert.ok(made >= asked - 1000 && made <= answered + 1000, verified.createdAt);

  // A file that fails any check is refused and the records stay as they are.
  const notBackup = path.join(out, 'notes.txt');
  fs.writeFileSync(notBackup, 'just some text');
  const tampered = path.join(out, 'tampered.vtbk');
  const flipped = Buffer.from(contents);
  flipped[flipped.length - 40] ^= 1;
  fs.writeFileSync(tampered, flipped);
  const refusals = [
    [{ path: file, passphrase: 'wrong passphrase' }, 'BAD_PASSPHRASE', 'The passphrase does not open this backup.'],
    [{ path: notBackup, passphrase: PASS }, 'BAD_FILE', 'This file is not a backup.'],
    [{ path: out, passphrase: PASS }, 'BAD_FILE', 'This file is not a backup.'],
    [{ path: tampered, passphrase: PASS }, 'BAD_PASSPHRASE', null],
    [{ path: path.join(out, 'gone.vtbk'), passphrase: PASS }, 'FILE_NOT_FOUND', null],
    [{ path: 'relative.vtbk', passphrase: PASS }, 'BAD_ARGUMENT', null],
    [{ path: file }, 'BAD_ARGUMENT', null],
  ];
  for (const cmd of ['verifyBackup', 'restore']) {
    for (const [args, code, error] of refusals) {
      const reply = await agent.request(cmd, args);
      assert.equal(reply.code, code, `${cmd} ${JSON.stringify(args)}`);
      if (error) assert.equal(reply.error, error);
      assert.ok(!reply.error.includes(PASS));
    }
  }
  // Records from a newer stand-in would not open: refused before anything is stopped.
  const newer = path.join(out, 'newer.sqlite');
  const db = new Database(newer);
  db.exec('CREATE TABLE records (seq INTEGER PRIMARY KEY)');
  db.pragma(`user_version = ${RECORDS.length + 1}`);
  db.close();
  const newerFile = path.join(out, 'newer.vtbk');
  fs.writeFileSync(newerFile, await sealBackup(fs.readFileSync(newer), PASS, { createdAt: new Date().toISOString(), documents: 0 }));
  const refusedNewer = await agent.request('restore', { path: newerFile, passphrase: PASS });
  assert.deepEqual([refusedNewer.code, refusedNewer.error],
    ['BAD_FILE', 'This backup was made by a newer version of the program and cannot be restored here.']);
  fs.rmSync(newer);
  fs.rmSync(newerFile);
  assert.equal(agent.events.length, 0, 'a refused restore does not restart the backend');
  const unchanged = await api(ready, 'GET', '/api/patients/P1');
  assert.equal(unchanged.body.name, 'Grace Okello');

  // Writing needs a proper passphrase and a folder that exists.
  assert.equal((await agent.request('backup', { path: file, passphrase: 'short' })).code, 'WEAK_PASSPHRASE');
  assert.equal((await agent.request('backup', { path: path.join(out, 'no', 'x.vtbk'), passphrase: PASS })).code, 'WRITE_FAILED');

  // Change the records, then restore.
  await api(ready, 'PATCH', '/api/patients/P1', { body: { name: 'Changed' } });
  await api(ready, 'POST', '/api/patients', { body: { name: 'Added later', firstName: 'Added', lastName: 'Later' } });

  assert.deepEqual(await agent.request('restore', { path: file, passphrase: PASS }), { id: agent.nextId - 1, ok: true, result: {} });
  const after = await agent.event('ready');
  assert.notEqual(after.desktopToken, ready.desktopToken);
  const { patients } = (await api(after, 'GET', '/api/patients')).body;
  assert.deepEqual(patients.map((p) => p.name), ['Grace Okello']);

  // The replaced records were kept aside and still hold the later changes.
  const aside = fs.readdirSync(path.join(root, 'data')).filter((n) => /^records-before-restore-.+\.sqlite$/.test(n));
  assert.equal(aside.length, 1);
  const old = new Database(path.join(root, 'data', aside[0]), { readonly: true });
  const names = old.prepare("SELECT json_extract(data, '$.name') AS n FROM records WHERE collection = 'patients' ORDER BY seq").all();
  old.close();
  assert.deepEqual(names.map((r) => r.n), ['Changed', 'Added later']);
  // No working copies are left in the data folder.
  const leftovers = fs.readdirSync(path.join(root, 'data'))
    .filter((n) => !/^(records|online-directory)\.sqlite(-wal|-shm)?$/.test(n) && n !== 'session-key' && n !== aside[0]);
  assert.deepEqual(leftovers, []);
  assert.ok(!agent.stderr.includes(PASS));
});

test('automatic backups: schedule, run, prune, survive a restart, turn off', async (t) => {
  const root = tempDir(t);
  const folder = tempDir(t);
  const wrapKey = newWrapKey();
  const agent = launchAgent(t, root);

  const off = await agent.ok('backupStatus');
  assert.deepEqual(off, {
    configured: false, intervalHours: null, folder: null, keep: null,
    lastSuccessAt: null, lastError: null, overdue: false, automatic: false, recoveryPassphrase: null,
  });
  // The passphrase is sealed with the wrap key, so it needs `start` first.
  assert.equal((await agent.request('setBackupSchedule', { folder, passphrase: PASS, intervalHours: 24, keep: 2 })).code, 'NOT_STARTED');
  await agent.start(wrapKey);

  const bad = [
    [{ folder: path.join(folder, 'missing'), passphrase: PASS, intervalHours: 24, keep: 2 }, 'BAD_FOLDER'],
    [{ folder, passphrase: 'short', intervalHours: 24, keep: 2 }, 'WEAK_PASSPHRASE'],
    [{ folder, passphrase: PASS, intervalHours: 0, keep: 2 }, 'BAD_ARGUMENT'],
    [{ folder, passphrase: PASS, intervalHours: 24, keep: 1.5 }, 'BAD_ARGUMENT'],
  ];
  for (const [args, code] of bad) assert.equal((await agent.request('setBackupSchedule', args)).code, code, JSON.stringify(args));
  assert.equal((await agent.ok('backupStatus')).configured, false);

  const on = await agent.ok('setBackupSchedule', { folder, passphrase: PASS, intervalHours: 24, keep: 2 });
  assert.deepEqual(on, {
    configured: true, intervalHours: 24, folder, keep: 2,
    lastSuccessAt: null, lastError: null, overdue: true, automatic: false, recoveryPassphrase: null,
  });
  const settingsText = fs.readFileSync(path.join(root, 'data', 'agent-settings.json'), 'utf8');
  assert.ok(!settingsText.includes(PASS), 'the passphrase is not stored in the clear');
  assert.ok(!settingsText.includes(wrapKey));

  // Older automatic backups beyond `keep` are removed; other files are not touched.
  for (const d of ['2020-01-01', '2020-01-02', '2020-01-03']) fs.writeFileSync(path.join(folder, `veltora-backup-${d}.vtbk`), 'old');
  fs.writeFileSync(path.join(folder, 'keep-me.vtbk'), 'mine');

  const done = await agent.ok('backupNow');
  assert.equal(done.lastError, null);
  assert.equal(done.overdue, false);
  assert.ok(done.lastSuccessAt);
  const files = fs.readdirSync(folder).sort();
  assert.equal(files.length, 3);
  assert.deepEqual(files.filter((f) => f !== 'keep-me.vtbk').slice(0, 1), ['veltora-backup-2020-01-03.vtbk']);
  const today = files.find((f) => /^veltora-backup-\d{4}-\d{2}-\d{2}\.vtbk$/.test(f) && !f.startsWith('veltora-backup-2020'));
  assert.ok(today);
  assert.equal((await agent.ok('verifyBackup', { path: path.join(folder, today), passphrase: PASS })).documents > 0, true);

  // A failing folder is reported in lastError, still with ok true.
  fs.rmSync(folder, { recursive: true });
  const failed = await agent.ok('backupNow');
  assert.match(failed.lastError, /does not exist/);
  assert.equal(failed.lastSuccessAt, done.lastSuccessAt);
  fs.mkdirSync(folder);

  // Another run with the same wrap key can still open the stored passphrase.
  await agent.ok('shutdown');
  await agent.exited;
  const next = launchAgent(t, root);
  assert.equal((await next.ok('backupStatus')).configured, true);
  await next.start(wrapKey);
  const again = await next.ok('backupNow');
  assert.equal(again.lastError, null);
  assert.ok(fs.readdirSync(folder).includes(today));

  // With a different wrap key the passphrase cannot be read, and it says so.
  await next.ok('shutdown');
  await next.exited;
  const stranger = launchAgent(t, root);
  await stranger.start(newWrapKey());
  assert.match((await stranger.ok('backupNow')).lastError, /passphrase cannot be read/);

  assert.deepEqual(await stranger.ok('stopBackupSchedule'), off);
  assert.equal((await stranger.ok('backupStatus')).configured, false);
});
