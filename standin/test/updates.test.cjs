'use strict';
// The agent's updates against the feed the control script lays in the data folder: nothing
// offered without one or with an older version; an offer with its details; a download copied in
// steps that the status shows while it runs (status answers out of turn); an installation
// recorded in the history, or left to the package manager; and the install request in quiet hours.

const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { STANDIN, tempDir, launchAgent, newWrapKey } = require('../testkit/harness.cjs');

const control = (dataDir, ...args) => execFileSync(process.execPath, [path.join(STANDIN, 'tools', 'standin-control.cjs'), dataDir, ...args],
  { encoding: 'utf8' });
const MB = 1048576;

async function agentOn(t, { settings } = {}) {
  const root = tempDir(t);
  const dataDir = path.join(root, 'data');
  if (settings) {
    fs.mkdirSync(dataDir, { mode: 0o700 });
    fs.writeFileSync(path.join(dataDir, 'agent-settings.json'), JSON.stringify(settings));
  }
  const agent = launchAgent(t, root, { TZ: 'UTC', VELTORA_APP_VERSION: '1.1.0' });
  await agent.start(newWrapKey());
  return { agent, dataDir };
}

test('updates from the feed', async (t) => {
  const { agent, dataDir } = await agentOn(t);

  await t.test('without a feed, or with nothing newer, nothing is offered', async () => {
    const none = await agent.ok('updateStatus');
    assert.deepEqual([none.currentVersion, none.available, none.downloaded, none.history], ['1.1.0', null, false, []]);
    assert.match(none.notice, /no update server/);
    assert.equal((await agent.request('updateDownload')).code, 'NO_UPDATE');
    control(dataDir, 'feed', '1.1.0', '--size', '1000');
    assert.equal((await agent.ok('updateCheck')).available, null);
    assert.equal((await agent.request('updateInstall')).code, 'NO_UPDATE');
  });

  await t.test('a newer version is offered with its details and downloaded in steps', async () => {
    control(dataDir, 'feed', '1.10.0', '--size', String(3 * MB), '--required', '--notes', 'Faster billing|Fixes the ward list',
      '--database-changes', '--released', '2026-12-01');
    const offered = await agent.ok('updateCheck');
    assert.deepEqual(offered.available, { version: '1.10.0', required: true, releaseDate: '2026-12-01', sizeBytes: 3 * MB,
      notes: ['Faster billing', 'Fixes the ward list'], databaseChanges: true });
    assert.deepEqual([offered.downloaded, offered.manualInstall, offered.notice, typeof offered.lastCheckAt], [false, null, null, 'string']);
    assert.equal((await agent.request('updateInstall')).code, 'NOT_DOWNLOADED');

    const downloading = agent.ok('updateDownload');
    const seen = [];
    let done = false;
    downloading.then(() => { done = true; });
    while (!done) {
      const s = await agent.ok('updateStatus');
      seen.push(s.download);
      await new Promise((r) => setTimeout(r, 30));
    }
    const moving = seen.filter((d) => d.state === 'downloading' && d.received > 0 && d.received < d.total);
    assert.ok(moving.length >= 2, JSON.stringify(seen.slice(0, 5)));
    assert.ok(moving.every((d) => d.total === 3 * MB));
    const finished = await downloading;
    assert.deepEqual([finished.downloaded, finished.download.state, finished.download.received], [true, 'done', 3 * MB]);
  });

  await t.test('installing is recorded; a package-manager copy is told so', async () => {
    assert.deepEqual(await agent.ok('updateInstall'), { manual: false });
    const [entry] = (await agent.ok('updateStatus')).history;
    assert.deepEqual([entry.result, entry.fromVersion, entry.toVersion], ['INSTALLED', '1.1.0', '1.10.0']);
    control(dataDir, 'feed', '1.11.0', '--size', '2000', '--manual', 'sudo apt upgrade veltora');
    await agent.ok('updateDownload');
    const s = await agent.ok('updateStatus');
    assert.deepEqual([s.downloaded, s.manualInstall], [true, { command: 'sudo apt upgrade veltora' }]);
    assert.deepEqual(await agent.ok('updateInstall'), { manual: true });
    assert.equal((await agent.ok('updateStatus')).history.length, 2);
  });
});

test('a download ready in quiet hours asks the program to install it', async (t) => {
  const hhmm = (ms) => new Date(ms).toISOString().slice(11, 16);
  const update = { installMode: 'quiet-hours', quietStart: hhmm(Date.now() - 3_600_000), quietEnd: hhmm(Date.now() + 3_600_000) };
  const { agent, dataDir } = await agentOn(t, { settings: { update } });
  control(dataDir, 'feed', '2.0.0', '--size', '5000');
  await agent.ok('updateDownload');
  const asked = await agent.event('update-install-request');
  assert.deepEqual([asked.version, asked.installMode], ['2.0.0', 'quiet-hours']);
});
