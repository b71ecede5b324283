'use strict';
// tools/reply-shapes.cjs and record-replies.cjs --check: what counts as a changed reply when the
// recorded replies are checked against the stand-in (keys and JSON types, never values), and how
// the check reports it.

const test = require('node:test');
const assert = require('node:assert/strict');
const { shapeOf, differences } = require('../tools/reply-shapes.cjs');

const diff = (was, now) => differences(shapeOf([was]), shapeOf([now]));

test('values may change; keys and JSON types may not', () => {
  const cases = [
    ['other values', { id: 'a', total: 1, items: [{ n: 'x' }] }, { id: 'b', total: 2.5, items: [{ n: 'y' }, { n: 'z' }] }, []],
    ['a key gone', { id: 'a', testName: 'FBC' }, { id: 'a' }, ["$.testName: key missing from the stand-in's reply"]],
    ['a key added', { id: 'a' }, { id: 'a', extra: 1 }, ["$.extra: new key in the stand-in's reply"]],
    ['a type changed', { total: '100' }, { total: 100 }, ['$.total: was string, now number']],
    ['a nested key of a list element', { data: [{ id: 1, patient: { name: 'A' } }] }, { data: [{ id: 1, patient: { fullName: 'A' } }] },
      ["$.data[].patient.name: key missing from the stand-in's reply", "$.data[].patient.fullName: new key in the stand-in's reply"]],
    ['a key some elements lack is still there', { data: [{ a: 1 }, { a: 1, b: null }] }, { data: [{ a: 2, b: null }] }, []],
    ['an empty list compares with any list', { data: [] }, { data: [{ id: 1 }] }, []],
    ['a list turned into an object', [{ id: 1 }], { data: [{ id: 1 }] }, ['$: was array, now object', "$.data: new key in the stand-in's reply"]],
  ];
  for (const [name, was, now, expected] of cases) assert.deepEqual(diff(was, now), expected, name);
});

test('--check names each recorded reply and key path the stand-in no longer answers', async (t) => {
  const { spawnSync } = require('node:child_process');
  const fs = require('node:fs');
  const os = require('node:os');
  const path = require('node:path');
  const committed = path.join(__dirname, '..', '..', 'tests', 'support', 'replies');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'veltora-replies-test-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  fs.cpSync(committed, dir, { recursive: true });
  // One reply holds a key the stand-in does not send, another is missing altogether.
  const file = path.join(dir, 'lab-orders.json');
  const recorded = JSON.parse(fs.readFileSync(file, 'utf8'));
  for (const order of recorded.body.data) order.inventedKey = 'invented';
  fs.writeFileSync(file, JSON.stringify(recorded, null, 2));
  fs.rmSync(path.join(dir, 'sites.json'));

  const run = spawnSync(process.execPath, [path.join(__dirname, '..', 'tools', 'record-replies.cjs'), '--check', dir], { encoding: 'utf8' });
  assert.equal(run.status, 1, run.stderr);
  assert.match(run.stderr, /lab-orders: \$\.data\[\]\.inventedKey: key missing from the stand-in's reply/);
  assert.match(run.stderr, /sites: not recorded in /);
  assert.equal(run.stderr.match(/^ {2}\S/gm).length, 2, run.stderr);
});
