'use strict';
// The agent's protocol and the life of the backend it runs.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {
  tempDir, launchAgent, newWrapKey, api, portAccepts, processAlive, waitUntil,
} = require('../testkit/harness.cjs');
const { ADMIN, setUpAdmin, signIn } = require('../testkit/accounts.cjs');

test('start replies, then announces ready; a second start reuses the running backend', async (t) => {
  const root = tempDir(t);
  const agent = launchAgent(t, root);
  const wrapKey = newWrapKey();

  const reply = await agent.request('start', { wrapKey });
  assert.deepEqual(reply, { id: 1, ok: true, result: {} });
  const ready = await agent.event('ready');
  assert.deepEqual(Object.keys(ready).sort(), ['desktopToken', 'event', 'port']);
  assert.ok(Number.isInteger(ready.port) && ready.port > 0);
  assert.match(ready.desktopToken, /^[0-9a-f]{64}$/);
  // The reply line comes before the event line.
  assert.ok(agent.stdoutLines.indexOf(JSON.stringify(reply)) < agent.stdoutLines.findIndex((l) => l.includes('"ready"')));

  const status = await api(ready, 'GET', '/api/desktop/status');
  assert.equal(status.status, 200);
  assert.deepEqual(status.body, {
    configured: false,
    online: true,
    organizationName: 'Sample Health Group',
    clinicSiteId: null,
    sync: { linked: false, deviceStatus: null, syncing: false, lastSyncAt: null, pending: 0, failed: 0, conflictsOpen: 0 },
    version: '0.1.0',
  });

  const pids = agent.backendPids();
  const again = await agent.start(wrapKey);
  assert.deepEqual(again, ready);
  assert.deepEqual(agent.backendPids(), pids);

  // Secrets stay out of the diagnostics.
  assert.ok(!agent.stderr.includes(wrapKey));
  assert.ok(!agent.stderr.includes(ready.desktopToken));
});

test('bad lines are tolerated and bad requests get clear refusals', async (t) => {
  const agent = launchAgent(t, tempDir(t));
  agent.write('this is not json');
  agent.write('[1, 2, 3]');
  agent.write('{"cmd": "backupStatus"}');
  agent.write('{"id": "7", "cmd": "backupStatus"}');

  const cases = [
    [{ cmd: 'fly' }, 'UNKNOWN_COMMAND', 'Unknown command: fly.'],
    [{ cmd: 'toString' }, 'UNKNOWN_COMMAND', 'Unknown command: toString.'],
    [{ cmd: 'start', wrapKey: 'ABCDEF'.repeat(10) + 'ABCD' }, 'BAD_WRAP_KEY', null],
    [{ cmd: 'start', wrapKey: 'abc' }, 'BAD_WRAP_KEY', null],
    [{ cmd: 'start' }, 'BAD_WRAP_KEY', null],
    [{ cmd: 'backupNow' }, 'NOT_CONFIGURED', 'Automatic backups are not turned on.'],
  ];
  for (const [{ cmd, ...args }, code, error] of cases) {
    const reply = await agent.request(cmd, args);
    assert.equal(reply.ok, false, cmd);
    assert.equal(reply.code, code, cmd);
    assert.equal(typeof reply.error, 'string');
    if (error) assert.equal(reply.error, error);
  }
  // Still answering after all of that, and the ignored lines got no reply.
  assert.equal((await agent.request('backupStatus')).ok, true);
  assert.ok(agent.stdoutLines.every((l) => JSON.parse(l).id !== '7'));
  assert.match(agent.stderr, /not a JSON object/);
});

test('the environment is checked before the backend is started', async (t) => {
  const cases = [
    [{ VELTORA_SERVER_ARGS: '"backend/index.cjs"' }, 'BAD_ENVIRONMENT', /JSON array of strings/],
    [{ VELTORA_SERVER_ARGS: '[1]' }, 'BAD_ENVIRONMENT', /JSON array of strings/],
    [{ VELTORA_PG_BIN: '/nonexistent/bin' }, 'BAD_ENVIRONMENT', /\/nonexistent\/bin/],
    [{ VELTORA_SERVER_ARGS: JSON.stringify(['-e', 'process.exit(3)']) }, 'BACKEND_FAILED', /exit code 3/],
    [{ VELTORA_SERVER_CMD: '/nonexistent/node' }, 'BACKEND_FAILED', /could not be run/],
  ];
  await Promise.all(cases.map(async ([env, code, error]) => {
    const agent = launchAgent(t, tempDir(t), env);
    const wrapKey = newWrapKey();
    const reply = await agent.request('start', { wrapKey });
    assert.equal(reply.ok, false, JSON.stringify(env));
    assert.equal(reply.code, code);
    assert.match(reply.error, error);
    assert.ok(!reply.error.includes(wrapKey));
  }));
});

test('a backend that dies is restarted once with a new port and token', async (t) => {
  const agent = launchAgent(t, tempDir(t));
  const first = await agent.start(newWrapKey());
  const [pid] = agent.backendPids();
  process.kill(pid, 'SIGKILL');

  const second = await agent.event('ready');
  assert.notEqual(second.desktopToken, first.desktopToken);
  assert.equal((await api(second, 'GET', '/api/desktop/status')).status, 200);
  assert.equal((await api(second, 'GET', '/api/desktop/status', { token: first.desktopToken })).status, 401);

  // The second death is not followed by another restart.
  const [pid2] = agent.backendPids();
  process.kill(pid2, 'SIGKILL');
  assert.ok(await waitUntil(() => agent.backendPids().length === 0));
  await new Promise((r) => setTimeout(r, 300));
  assert.deepEqual(agent.events, []);
  assert.match(agent.stderr, /not restarting again/);
});

test('shutdown stops the backend, replies, and exits 0', async (t) => {
  const agent = launchAgent(t, tempDir(t));
  const ready = await agent.start(newWrapKey());
  const [pid] = agent.backendPids();

  assert.deepEqual(await agent.request('shutdown'), { id: 2, ok: true, result: {} });
  assert.deepEqual(await agent.exited, { code: 0, signal: null });
  assert.equal(processAlive(pid), false);
  assert.equal(await portAccepts(ready.port), false);
});

test('closing stdin stops the agent and its backend without a reply', async (t) => {
  const agent = launchAgent(t, tempDir(t));
  const ready = await agent.start(newWrapKey());
  const [pid] = agent.backendPids();
  const linesBefore = agent.stdoutLines.length;

  agent.child.stdin.end();
  assert.deepEqual(await agent.exited, { code: 0, signal: null });
  assert.equal(processAlive(pid), false);
  assert.equal(await portAccepts(ready.port), false);
  assert.equal(agent.stdoutLines.length, linesBefore);
});

test('SIGTERM to the agent takes the backend down too', async (t) => {
  const agent = launchAgent(t, tempDir(t));
  await agent.start(newWrapKey());
  const [pid] = agent.backendPids();
  agent.child.kill('SIGTERM');
  await agent.exited;
  assert.equal(processAlive(pid), false);
});

test('update status is honest: no update server, preferences persist', async (t) => {
  const root = tempDir(t);
  const agent = launchAgent(t, root);

  const status = await agent.ok('updateStatus');
  assert.equal(status.currentVersion, '0.1.0');
  assert.equal(status.available, null);
  assert.equal(status.download.state, 'idle');
  assert.equal(status.downloaded, false);
  assert.equal(status.lastCheckAt, null);
  assert.deepEqual(status.history, []);
  assert.deepEqual(status.settings, {
    autoCheck: false, channel: 'stable', installMode: 'ask', quietStart: '02:00', quietEnd: '05:00',
  });

  const checked = await agent.ok('updateCheck');
  assert.ok(Math.abs(Date.parse(checked.lastCheckAt) - Date.now()) < 5000);
  assert.equal(checked.available, null);

  for (const cmd of ['updateDownload', 'updateInstall']) {
    assert.deepEqual(await agent.request(cmd), {
      id: agent.nextId - 1, ok: false, code: 'NO_UPDATE', error: 'No update is available.',
    });
  }

  assert.deepEqual(await agent.ok('updateSettings', { settings: { channel: 'testing', installMode: 'quiet-hours' } }), {});
  const refused = [
    { channel: 'beta' },
    { autoCheck: 'yes' },
    { installMode: 'never' },
    { colour: 'blue' },
  ];
  for (const settings of refused) {
    const reply = await agent.request('updateSettings', { settings });
    assert.equal(reply.code, 'BAD_SETTINGS', JSON.stringify(settings));
  }
  assert.equal((await agent.request('updateSettings', { settings: 'stable' })).code, 'BAD_SETTINGS');
  // A refused change leaves nothing half-applied.
  assert.equal((await agent.request('updateSettings', { settings: { autoCheck: true, channel: 'x' } })).ok, false);

  await agent.ok('shutdown');
  await agent.exited;
  const later = launchAgent(t, root);
  const reread = await later.ok('updateStatus');
  assert.deepEqual(reread.settings, {
    autoCheck: false, channel: 'testing', installMode: 'quiet-hours', quietStart: '02:00', quietEnd: '05:00',
  });
  assert.equal(reread.lastCheckAt, checked.lastCheckAt);
  assert.ok(fs.existsSync(path.join(root, 'data', 'agent-settings.json')));
});

test('an unreadable settings file is kept aside, not overwritten', async (t) => {
  const root = tempDir(t);
  fs.mkdirSync(path.join(root, 'data'));
  fs.writeFileSync(path.join(root, 'data', 'agent-settings.json'), '{"update": {"channel": "testing"');
  const agent = launchAgent(t, root);

  assert.equal((await agent.ok('updateStatus')).settings.channel, 'stable');
  await agent.ok('updateSettings', { settings: { autoCheck: true } });
  const aside = fs.readdirSync(path.join(root, 'data')).filter((n) => n.startsWith('agent-settings.json.unreadable-'));
  assert.equal(aside.length, 1);
  assert.equal(fs.readFileSync(path.join(root, 'data', aside[0]), 'utf8'), '{"update": {"channel": "testing"');
});

test('selectClinic remembers the clinic and restarts the backend with it', async (t) => {
  const root = tempDir(t);
  const agent = launchAgent(t, root);
  const ready = await agent.start(newWrapKey());
  assert.deepEqual(await agent.ok('clinicStatus'), { siteId: null });
  await setUpAdmin(ready);
  const before = await signIn(ready, ADMIN.email, ADMIN.password);
  const [main, clinic] = before.sites.map((s) => s.id);
  assert.equal(before.user.siteId, main, 'without a clinic choice the first site is used');

  for (const [args, code] of [[{}, 'BAD_ARGUMENT'], [{ siteId: 'nowhere' }, 'UNKNOWN_SITE']]) {
    assert.equal((await agent.request('selectClinic', args)).code, code);
  }
  assert.deepEqual(agent.events, [], 'a refused choice leaves the backend alone');

  const reply = await agent.request('selectClinic', { siteId: clinic });
  assert.deepEqual(reply, { id: agent.nextId - 1, ok: true, result: { siteId: clinic } });
  const next = await agent.event('ready');
  assert.notEqual(next.port, ready.port);
  assert.notEqual(next.desktopToken, ready.desktopToken);
  assert.equal(await portAccepts(ready.port), false);
  assert.equal((await api(next, 'GET', '/api/desktop/status')).body.clinicSiteId, clinic);
  // Sessions survive the restart; a new sign-in starts at the chosen clinic.
  assert.equal((await api(next, 'GET', '/api/auth/me', { bearer: before.accessToken })).status, 200);
  assert.equal((await signIn(next, ADMIN.email, ADMIN.password)).user.siteId, clinic);

  await agent.ok('shutdown');
  await agent.exited;
  const later = launchAgent(t, root);
  assert.deepEqual(await later.ok('clinicStatus'), { siteId: clinic });
  assert.equal((await api(await later.start(newWrapKey()), 'GET', '/api/desktop/status')).body.clinicSiteId, clinic);
});
