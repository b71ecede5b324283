'use strict';
// Antenatal package accounts: enrolment with and without an opening deposit, fields that name
// themselves when bad, who may enrol and who may only look, the list within the user's sites, and
// the mother's newest active account with its statement.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld } = require('../testkit/world.cjs');

test('antenatal package accounts', async (t) => {
  const { main, sending: as } = await startWorld(t, { roles: ['CASHIER', 'ACCOUNTANT', 'CASHIER_EXTRA', 'NURSE'] });
  const admin = as('ORG_ADMIN');
  const cashier = as('CASHIER');
  await admin('POST', '/api/patients', { id: 'M1', firstName: 'Joan', lastName: 'Auma', phone: '0772000222', siteId: main });
  await admin('POST', '/api/patients', { id: 'M2', firstName: 'Rita', lastName: 'Opio', siteId: main });
  const enrolment = (extra = {}) => ({ patientId: 'M1', dueDate: '2027-03-14', notes: '', initialDeposit: '', depositMethod: 'CASH',
    depositReference: '', ancPackageName: 'ANC Package 2', ancPackageAmount: '450000', ...extra });
  const listed = async (who = cashier) => (await who('GET', '/api/anc-accounts')).body;

  await t.test('a role outside the managers gets 403 and nothing is written', async () => {
    for (const role of ['CASHIER_EXTRA', 'NURSE']) {
      assert.equal((await as(role)('POST', '/api/anc-accounts', enrolment({ initialDeposit: '1000' }))).status, 403, role);
    }
    assert.equal((await as('NURSE')('GET', '/api/anc-accounts')).status, 403);
    assert.deepEqual(await listed(), []);
  });

  await t.test('bad input names its field and writes nothing', async () => {
    const cases = [
      [{ patientId: '' }, 'patientId'], [{ patientId: 'NOBODY' }, 'patientId'], [{ dueDate: '14/03/2027' }, 'dueDate'],
      [{ initialDeposit: '12,500' }, 'initialDeposit'], [{ initialDeposit: '-5' }, 'initialDeposit'],
      [{ ancPackageAmount: 'abc' }, 'ancPackageAmount'], [{ depositMethod: 'GOLD' }, 'depositMethod'],
    ];
    for (const [extra, field] of cases) {
      const r = await cashier('POST', '/api/anc-accounts', enrolment(extra));
      assert.equal(r.status, 400, JSON.stringify(extra));
      assert.equal(r.body.field, field, JSON.stringify(r.body));
    }
    assert.deepEqual(await listed(), []);
  });

  let first;
  await t.test('enrolment without an opening deposit opens an empty account', async () => {
    const r = await cashier('POST', '/api/anc-accounts', enrolment({ initialDeposit: '0', dueDate: '', ancPackageAmount: '' }));
    assert.equal(r.status, 201);
    first = r.body;
    assert.deepEqual([first.type, first.balance, first.txCount, first.dueDate, first.ancPackageAmount, first.linkedPatientId, first.memberPatientIds],
      ['ANC', 0, 0, null, null, 'M1', ['M1']]);
  });

  await t.test('an opening deposit is the first DEPOSIT line; the list holds both, newest first', async () => {
    const r = await cashier('POST', '/api/anc-accounts', enrolment({ initialDeposit: '150000', depositMethod: 'MOMO_MANUAL', depositReference: 'MM-1' }));
    assert.equal(r.status, 201);
    const rows = await listed(as('CASHIER_EXTRA'));
    assert.deepEqual(rows.map((a) => [a.id, a.balance, a.txCount]), [[r.body.id, 150000, 1], [first.id, 0, 0]]);
    assert.deepEqual(rows[0].patient, { id: 'M1', firstName: 'Joan', lastName: 'Auma', phone: '0772000222', patientId: 'MAIN-000001' });
    assert.deepEqual([rows[0].dueDate, rows[0].ancPackageName, rows[0].ancPackageAmount], ['2027-03-14', 'ANC Package 2', 450000]);
  });

  await t.test("the mother's read is her newest active account with its statement", async () => {
    const newest = (await listed())[0];
    const { status, body } = await as('CASHIER_EXTRA')('GET', '/api/anc-accounts/patient/M1');
    assert.equal(status, 200);
    assert.equal(body.id, newest.id);
    assert.deepEqual(body.transactions.map((l) => [l.type, l.amount, l.balanceAfter, l.reference]), [['DEPOSIT', 150000, 150000, 'MM-1']]);
    // Suspended, the newest steps aside for the earlier active one.
    assert.equal((await cashier('PATCH', `/api/group-accounts/${newest.id}`, { status: 'SUSPENDED' })).status, 200);
    assert.equal((await cashier('GET', '/api/anc-accounts/patient/M1')).body.id, first.id);
    assert.equal((await cashier('GET', '/api/anc-accounts/patient/M2')).status, 404);
  });

  await t.test('a deposit through the group account reaches the count and the statement', async () => {
    assert.equal((await cashier('POST', `/api/group-accounts/${first.id}/deposit`, { amount: '20000', method: 'CASH', reference: '', notes: '' })).status, 201);
    const row = (await listed()).find((a) => a.id === first.id);
    assert.deepEqual([row.balance, row.txCount], [20000, 1]);
    const mine = (await cashier('GET', '/api/anc-accounts/patient/M1')).body;
    assert.deepEqual(mine.transactions.map((l) => l.amount), [20000]);
  });

  await t.test('the invoice workspace reads the account type it offers ANC / Group Account by', async () => {
    const accounts = (await cashier('GET', '/api/group-accounts/by-patient/M1')).body;
    assert.ok(accounts.length >= 1 && accounts.every((a) => a.type === 'ANC'));
  });
});
