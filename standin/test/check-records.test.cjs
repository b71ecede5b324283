'use strict';
// The rules check: it reads each area's rules, names the records a broken rule
// finds, and the command-line tool says so in its exit status.

const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { scratchStore } = require('../testkit/world.cjs');
const { loadRules, checkDatabase, checkDataFolder } = require('../backend/rules.cjs');

const TOOL = path.join(__dirname, '..', 'tools', 'check-records.cjs');

function rulesFolder(t, source) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'veltora-rules-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  fs.mkdirSync(path.join(dir, 'billing'));
  fs.writeFileSync(path.join(dir, 'billing', 'rules.cjs'), source);
  fs.mkdirSync(path.join(dir, 'lab')); // an area with no rules
  return dir;
}

test('a broken rule names its area, its sentence and the records that break it; a check that throws is broken too', (t) => {
  const store = scratchStore(t);
  const at = { createdAt: '2026-03-02T12:00:00Z', updatedAt: '2026-03-02T12:00:00Z' };
  store.insert('invoices', '', { id: 'i1', total: '10.00', ...at });
  store.insert('invoices', '', { id: 'i2', total: '0.00', ...at });
  const dir = rulesFolder(t, `module.exports = [
    { name: "an invoice's total is the sum of its lines",
      check: (r) => r.all('invoices').filter((i) => i.total !== '0.00').map((i) => ({ invoice: i.id })) },
    { name: 'every record is readable', check: () => { throw new Error('boom'); } },
    { name: 'a rule that holds', check: (r) => r.all('nothing') },
  ];`);
  const rules = loadRules(dir);
  assert.deepEqual(rules.map((r) => r.area), ['billing', 'billing', 'billing']);
  const broken = checkDatabase(store.db, rules);
  assert.equal(broken.length, 2);
  assert.deepEqual(broken[0], { area: 'billing', rule: "an invoice's total is the sum of its lines", records: [{ invoice: 'i1' }] });
  assert.match(broken[1].records[0].error, /boom/);
});

test('the tool exits 0 on a folder whose records obey every rule, 2 on a bad call', (t) => {
  const empty = fs.mkdtempSync(path.join(os.tmpdir(), 'veltora-empty-'));
  t.after(() => fs.rmSync(empty, { recursive: true, force: true }));
  assert.deepEqual(checkDataFolder(empty), []);
  const ok = spawnSync(process.execPath, [TOOL, empty], { encoding: 'utf8' });
  assert.equal(ok.status, 0, ok.stderr);
  assert.match(ok.stdout, /every rule holds/);
  assert.equal(spawnSync(process.execPath, [TOOL], { encoding: 'utf8' }).status, 2);
});
