'use strict';
// Installation care: synchronisation with the central system (linking by the first online sign-in,
// the queue the owners fill, runs that send, clash and fetch, settling, sharing), the switches the
// control script flips while the backend runs, and the outgoing mail server (its password kept
// sealed and never returned, the login test against a server on this computer).

const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { STANDIN, api } = require('../testkit/harness.cjs');
const { startWorld, withRecords } = require('../testkit/world.cjs');

const control = (dataDir, ...args) => execFileSync(process.execPath, [path.join(STANDIN, 'tools', 'standin-control.cjs'), dataDir, ...args],
  { encoding: 'utf8' });

test('synchronisation from the first online sign-in to a settled conflict', async (t) => {
  const { as, sending, main, dataDir, ready } = await startWorld(t, { roles: ['NURSE', 'RECEPTION'] });
  const admin = as('ORG_ADMIN');
  const post = sending('ORG_ADMIN');
  const nurse = as('NURSE');
  const status = async () => (await admin('GET', '/api/desktop/sync/status')).body;
  const strip = async () => (await api(ready, 'GET', '/api/desktop/status')).body;

  await t.test('the online sign-in linked this computer to that account; every kind is shared', async () => {
    const s = await status();
    assert.deepEqual([s.online, s.linked, s.deviceStatus, s.needsSignIn, s.pending, s.failed, s.conflictsOpen], [true, true, 'ACTIVE', false, 0, 0, 0]);
    assert.equal(s.email, require('../testkit/accounts.cjs').ADMIN.email);
    assert.deepEqual(s.settings.map((x) => [x.entity, x.enabled, x.includeSensitive]),
      [['patients', true, false], ['visits', true, false], ['appointments', true, false]]);
    assert.deepEqual((await strip()).sync, { linked: true, deviceStatus: 'ACTIVE', syncing: false, lastSyncAt: null, pending: 0, failed: 0, conflictsOpen: 0 });
  });

  let patient;
  await t.test('offline, writes wait and a run needs the internet', async () => {
    control(dataDir, 'offline');
    assert.equal((await strip()).online, false);
    patient = (await post('POST', '/api/patients', { firstName: 'Amina', lastName: 'Nakato', siteId: main })).body;
    await post('PATCH', `/api/patients/${patient.id}`, { phone: '+256700000001' }); // the same record waits once
    assert.deepEqual([(await strip()).sync.pending, (await status()).pending], [1, 1]);
    const run = await admin('POST', '/api/desktop/sync/run');
    assert.deepEqual([run.status, run.body.code], [503, 'NEEDS_INTERNET']);
    assert.equal((await status()).pending, 1);
  });

  await t.test('a run sends, finds the record the central system changed too, fetches booking requests', async () => {
    control(dataDir, 'online');
    const other = (await post('POST', '/api/patients', { firstName: 'Peter', lastName: 'Okot', siteId: main })).body;
    control(dataDir, 'change-central', 'patients', other.id, 'lastName=Okot-Ojok', 'phone=+256772000002');
    control(dataDir, 'add-booking', 'cloud-1', 'Grace Atim', '2026-12-20 09:30', 'Antenatal check');
    const run = await admin('POST', '/api/desktop/sync/run');
    assert.deepEqual([run.status, run.body], [200, { ok: true, sent: 1, conflicts: 1, bookings: 1, failed: 0, message: null }]);
    const s = await status();
    assert.deepEqual([s.pending, s.failed, s.conflictsOpen, typeof s.lastSyncAt], [0, 0, 1, 'string']);
    const [conflict] = (await admin('GET', '/api/desktop/sync/conflicts')).body.conflicts;
    assert.deepEqual([conflict.entity, conflict.entityId, conflict.status, conflict.local.lastName, conflict.remote.lastName],
      ['patients', other.id, 'OPEN', 'Okot', 'Okot-Ojok']);
    const { bookings } = (await admin('GET', '/api/desktop/sync/bookings')).body;
    assert.deepEqual(bookings.map((b) => [b.cloudAppointmentId, b.status, b.payload.patientName]), [['cloud-1', 'NEW', 'Grace Atim']]);
    const { log } = (await admin('GET', '/api/desktop/sync/queue')).body;
    assert.deepEqual(log.map((l) => [l.direction, l.outcome]), [['PUSH', 'OK'], ['PULL', 'OK']]);
    assert.match(log[0].at, /Z$/);
    // A second run fetches nothing twice.
    assert.deepEqual((await admin('POST', '/api/desktop/sync/run')).body, { ok: true, sent: 0, conflicts: 0, bookings: 0, failed: 0, message: null });

    // Everyone may settle and acknowledge; accepting the online version writes it here.
    const settle = (choice) => nurse('POST', `/api/desktop/sync/conflicts/${conflict.id}/resolve`, { body: { choice } });
    assert.equal((await settle('EITHER')).status, 400);
    assert.equal((await settle('ACCEPTED_ONLINE')).status, 200);
    const kept = (await admin('GET', `/api/patients/${other.id}`)).body;
    assert.deepEqual([kept.lastName, kept.phone, kept.patientCode], ['Okot-Ojok', '+256772000002', other.patientCode]);
    assert.equal((await settle('KEEP_LOCAL')).status, 409);
    assert.equal((await status()).conflictsOpen, 0);
    assert.equal((await nurse('POST', '/api/desktop/sync/bookings/cloud-1/acknowledge')).status, 200);
    assert.deepEqual((await admin('GET', '/api/desktop/sync/bookings')).body.bookings.map((b) => b.status), ['SEEN']);
    assert.equal((await nurse('POST', '/api/desktop/sync/bookings/no-such/acknowledge')).status, 404);
  });

  await t.test('sends that fail are counted and retried; the run says so', async () => {
    await post('PATCH', `/api/patients/${patient.id}`, { phone: '+256700000003' });
    control(dataDir, 'fail-sends', '1');
    const failed = (await admin('POST', '/api/desktop/sync/run')).body;
    assert.deepEqual([failed.ok, failed.sent, failed.failed], [false, 0, 1]);
    assert.match(failed.message, /1 record\(s\) could not be sent/);
    const s = await status();
    assert.deepEqual([s.pending, s.failed, s.lastError !== null], [0, 1, true]);
    assert.deepEqual((await admin('POST', '/api/desktop/sync/run')).body, { ok: true, sent: 1, conflicts: 0, bookings: 0, failed: 0, message: null });
    assert.equal((await status()).lastError, null);
  });

  await t.test('sharing: administrators only; patients off clears the sensitive details; nothing waits while off', async () => {
    const share = (who, entity, body) => as(who)('PUT', `/api/desktop/sync/settings/${entity}`, { body });
    assert.equal((await share('NURSE', 'patients', { enabled: false, includeSensitive: false })).status, 403);
    assert.equal((await share('ORG_ADMIN', 'invoices', { enabled: false, includeSensitive: false })).status, 404);
    assert.equal((await share('ORG_ADMIN', 'patients', { enabled: 'no' })).status, 400);
    assert.deepEqual((await share('ORG_ADMIN', 'patients', { enabled: true, includeSensitive: true })).body,
      { entity: 'patients', enabled: true, includeSensitive: true });
    assert.deepEqual((await share('ORG_ADMIN', 'visits', { enabled: true, includeSensitive: true })).body.includeSensitive, false);
    assert.deepEqual((await share('ORG_ADMIN', 'patients', { enabled: false, includeSensitive: true })).body,
      { entity: 'patients', enabled: false, includeSensitive: false });
    await post('PATCH', `/api/patients/${patient.id}`, { phone: '+256700000004' });
    assert.equal((await status()).pending, 0);
  });

  await t.test('removed, or with the online sign-in expired, a run is refused until an online sign-in', async () => {
    control(dataDir, 'revoke');
    assert.equal((await strip()).sync.deviceStatus, 'REVOKED');
    assert.deepEqual((await admin('POST', '/api/desktop/sync/run')).body.code, 'DEVICE_REVOKED');
    control(dataDir, 'link');
    control(dataDir, 'expire-sign-in');
    assert.equal((await status()).needsSignIn, true);
    assert.equal((await admin('POST', '/api/desktop/sync/run')).body.code, 'SIGN_IN_EXPIRED');
    const { ADMIN } = require('../testkit/accounts.cjs');
    assert.equal((await api(ready, 'POST', '/api/auth/login', { body: { email: ADMIN.email, password: ADMIN.password } })).status, 200);
    assert.equal((await status()).needsSignIn, false);
  });
});

test('a computer never signed in online is not linked and queues nothing', async (t) => {
  const { dataDir, as, main } = await startWorld(t);
  withRecords(dataDir, (store) => store.remove('sync-state', '', 'this-computer'));
  const admin = as('ORG_ADMIN');
  await admin('POST', '/api/patients', { body: { firstName: 'Ruth', lastName: 'Akello', siteId: main } });
  const s = (await admin('GET', '/api/desktop/sync/status')).body;
  assert.deepEqual([s.linked, s.email, s.pending, s.settings], [false, null, 0, []]);
  assert.equal((await admin('POST', '/api/desktop/sync/run')).body.code, 'NOT_LINKED');
});

// A mail server on this computer that takes one login.
function smtpServer(t, { user, password }) {
  const server = net.createServer((socket) => {
    socket.on('error', () => {}); // the client hangs up once it knows
    socket.write('220 test ESMTP\r\n');
    let buffer = '';
    socket.on('data', (d) => {
      buffer += d.toString();
      let i;
      while ((i = buffer.indexOf('\r\n')) >= 0) {
        const line = buffer.slice(0, i);
        buffer = buffer.slice(i + 2);
        if (line.startsWith('EHLO')) socket.write('250-test\r\n250 AUTH PLAIN\r\n');
        else if (line.startsWith('AUTH PLAIN ')) {
          const [, u, p] = Buffer.from(line.slice(11), 'base64').toString('utf8').split('\u0000');
          socket.write(u === user && p === password ? '235 2.7.0 Accepted\r\n' : '535 5.7.8 Authentication credentials invalid\r\n');
        } else if (line === 'QUIT') socket.end('221 bye\r\n');
      }
    });
  });
  t.after(() => server.close());
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
}

test('outgoing mail settings', async (t) => {
  const { as, dataDir, main } = await startWorld(t, { roles: ['NURSE', 'MEDICAL_DIRECTOR'] });
  const admin = as('ORG_ADMIN');
  const password = '  s3cret pass  ';
  const port = await smtpServer(t, { user: 'clinic@mail.example', password });
  const save = (body, who = 'ORG_ADMIN') => as(who)('PUT', '/api/desktop/smtp', { body });
  const good = { host: ' 127.0.0.1 ', port, username: ' clinic@mail.example ', fromEmail: ' clinic@mail.example ', fromName: ' Mbale Clinic ' };

  await t.test('unconfigured at first; only the administration roles reach it', async () => {
    assert.deepEqual((await admin('GET', '/api/desktop/smtp')).body, { configured: false, passwordSet: false });
    for (const who of ['NURSE', 'MEDICAL_DIRECTOR']) {
      assert.equal((await as(who)('GET', '/api/desktop/smtp')).status, 403, who);
      assert.equal((await save(good, who)).status, 403, who);
      assert.equal((await as(who)('POST', '/api/desktop/smtp/test')).status, 403, who);
    }
    assert.equal((await admin('POST', '/api/desktop/smtp/test')).body.code, 'NOT_CONFIGURED');
  });

  await t.test('bad input names its field and stores nothing', async () => {
    for (const [body, field] of [[{ ...good, host: '' }, 'host'], [{ ...good, port: 70000 }, 'port'], [{ ...good, port: '58x' }, 'port'],
      [{ ...good, fromEmail: 'nobody' }, 'fromEmail'], [{ ...good, password: 42 }, 'password'], [{ ...good, secure: true }, 'secure']]) {
      const res = await save(body);
      assert.deepEqual([res.status, res.body.field], [400, field], JSON.stringify(body));
    }
    assert.equal((await admin('GET', '/api/desktop/smtp')).body.configured, false);
  });

  await t.test('saved trimmed, the password sealed and never returned; a blank password keeps it', async () => {
    const saved = await save({ ...good, password });
    assert.deepEqual(saved.body, { configured: true, passwordSet: true, host: '127.0.0.1', port, username: 'clinic@mail.example',
      fromEmail: 'clinic@mail.example', fromName: 'Mbale Clinic' });
    const raw = fs.readFileSync(path.join(dataDir, 'records.sqlite')).toString('latin1');
    assert.ok(!raw.includes('s3cret pass'));
    assert.equal((await save(good)).body.passwordSet, true);
    assert.deepEqual((await admin('POST', '/api/desktop/smtp/test')).body, { ok: true });
  });

  await t.test('a refused login, an outside server and offline', async () => {
    await save({ ...good, password: 'wrong password' });
    const refused = (await admin('POST', '/api/desktop/smtp/test')).body;
    assert.deepEqual([refused.ok, refused.error], [false, '5.7.8 Authentication credentials invalid']);
    await save({ ...good, host: 'smtp.mail.example', port: 587 });
    const outside = (await admin('POST', '/api/desktop/smtp/test')).body;
    assert.equal(outside.ok, false);
    assert.match(outside.error, /reaches no outside mail server/);
    control(dataDir, 'offline');
    assert.equal((await admin('POST', '/api/desktop/smtp/test')).body.code, 'NEEDS_INTERNET');
    control(dataDir, 'online');
  });

  await t.test("a patient's e-mail reminders count mail as configured once it is saved", async () => {
    const p = (await admin('POST', '/api/patients', { body: { firstName: 'Eva', lastName: 'Auma', siteId: main } })).body;
    assert.equal((await admin('GET', `/api/patients/${p.id}/reminder-consent`)).body.channels.email.configured, true);
  });
});
