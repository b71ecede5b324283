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

test("the money rules name the records that break them", (t) => {
  const rules = loadRules().filter((r) => ['billing', 'finance', 'insurance'].includes(r.area));
  const at = { createdAt: '2026-03-02T09:00:00.000Z', updatedAt: '2026-03-02T09:00:00.000Z' };
  const line = (id, total) => ({ id, description: 'Consultation', quantity: 1, unitPrice: total, lineTotal: total });
  const cases = [
    ['a balance with no ledger', /balance is the sum of its ledger/, { account: 'GA1' },
      (s) => s.insert('group-accounts', '', { id: 'GA1', name: 'Family', type: 'FAMILY', balance: 5000, creditLimit: 0, ...at })],
    ['a charge below the credit limit', /below minus its credit limit/, { account: 'GA2' }, (s) => {
      s.insert('group-accounts', '', { id: 'GA2', name: 'Work', type: 'CORPORATE', balance: -300, creditLimit: 200, ...at });
      s.insert('group-account-transactions', '', { id: 'T1', accountId: 'GA2', type: 'CHARGE', amount: 300, ...at });
    }],
    ['the patient paying the scheme\'s share', /never pays the schemes' share/, { invoice: 'I1' }, (s) => {
      s.insert('invoices', '', { id: 'I1', status: 'PAID', totalAmount: 1000, totalPaid: 1000, items: [line('L1', 1000)], ...at,
        payers: [{ payerType: 'SCHEME', schemeId: 'S1', portionAmount: 800 }, { payerType: 'PATIENT', schemeId: null, portionAmount: 200 }] });
      s.insert('invoices/payments', 'I1', { id: 'P1', invoiceId: 'I1', amount: 1000, method: 'CASH', receivedAt: at.createdAt, ...at });
    }],
    ['a claim for more than the share', /claim's amount is the sum/, { claim: 'C1' }, (s) => {
      s.insert('invoices', '', { id: 'I2', status: 'ISSUED', totalAmount: 1000, items: [line('L2', 1000)], ...at,
        payers: [{ payerType: 'SCHEME', schemeId: 'S1', portionAmount: 500 }, { payerType: 'PATIENT', schemeId: null, portionAmount: 500 }] });
      s.insert('scheme-claims', '', { id: 'C1', schemeId: 'S1', status: 'DRAFT', totalCents: 80000, items: [{ invoiceId: 'I2', amountCents: 80000 }], ...at });
    }],
    ['a paid refund request with no payout', /paid refund request has exactly one payout/, { request: 'R1' },
      (s) => s.insert('finance-refund-requests', '', { id: 'R1', invoiceId: null, amount: 100, status: 'PAID', ...at })],
    ['two open shifts of one cashier', /at most one open shift/, { cashier: 'U1' }, (s) => {
      for (const id of ['SH1', 'SH2']) s.insert('finance-shifts', '', { id, openedByUserId: 'U1', status: 'OPEN', openedAt: at.createdAt, ...at });
    }],
  ];
  for (const [what, rule, names, fill] of cases) {
    const store = scratchStore(t);
    fill(store);
    const broken = checkDatabase(store.db, rules).find((b) => rule.test(b.rule));
    assert.ok(broken, `${what}: not found`);
    assert.ok(broken.records.some((r) => Object.entries(names).every(([k, v]) => r[k] === v)), `${what}: ${JSON.stringify(broken.records)}`);
  }
});
