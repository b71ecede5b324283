'use strict';
// The finance office's accounts: a group account read with its members and statement, deposits
// that refuse what is no amount, members added and removed, suspension, and who may do it; every
// charge, by either billing route, reaches the statement with the balance after it.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld, startDemoWorld, withRecords } = require('../testkit/world.cjs');
const { seedGroupAccount } = require('../backend/domains/billing/api.cjs');

test('group accounts: detail, deposits, members and the statement', async (t) => {
  const { main, dataDir, sending: as } = await startWorld(t, { roles: ['CASHIER', 'ACCOUNTANT', 'CASHIER_EXTRA', 'NURSE'] });
  const admin = as('ORG_ADMIN');
  const cashier = as('CASHIER');
  const accountant = as('ACCOUNTANT');

  const patient = { id: 'P1', firstName: 'Amara', lastName: 'Nakato', phone: '0772000111', siteId: main };
  await admin('POST', '/api/patients', patient);
  await admin('POST', '/api/patients', { id: 'P2', firstName: 'Tendo', lastName: 'Nakato', siteId: main });
  withRecords(dataDir, (store) => seedGroupAccount(store, { id: 'GA1', name: 'Nakato Family', type: 'FAMILY', status: 'ACTIVE', balance: -50000,
    creditLimit: 100000, ownerName: 'Sarah Nakato', ownerPhone: '0700111222', memberPatientIds: ['P1'], siteId: main }));

  await t.test('the detail holds owner, members and a statement of the opening balance alone', async () => {
    const { status, body } = await cashier('GET', '/api/group-accounts/GA1');
    assert.equal(status, 200);
    assert.equal(body.ownerPhone, '0700111222');
    assert.equal(body.ownerEmail, null);
    assert.deepEqual(body.members, [{ patientId: 'P1', patient: { id: 'P1', firstName: 'Amara', lastName: 'Nakato', patientNumber: 'MAIN-000001', phone: '0772000111' } }]);
    assert.deepEqual(body.transactions.map((l) => [l.type, l.amount, l.balanceAfter]), [['OPENING_BALANCE', -50000, -50000]]);
    assert.equal((await cashier('GET', '/api/group-accounts/NOPE')).status, 404);
  });

  await t.test('a deposit refuses what is no amount above 0 and writes nothing', async () => {
    for (const amount of ['12,500', 'abc', '0', '-5', '', null]) {
      const r = await cashier('POST', '/api/group-accounts/GA1/deposit', { amount, method: 'CASH', reference: '', notes: '' });
      assert.equal(r.status, 400, JSON.stringify(amount));
      assert.equal(r.body.field, 'amount');
      assert.match(r.body.message, /number above 0|Amount must be/);
    }
    const after = (await cashier('GET', '/api/group-accounts/GA1')).body;
    assert.equal(after.balance, -50000);
    assert.equal(after.transactions.length, 1);
  });

  await t.test('a deposit clears the debt first and is the first line of the statement', async () => {
    const r = await cashier('POST', '/api/group-accounts/GA1/deposit', { amount: '80000', method: 'MOMO_MANUAL', reference: 'MM-77', notes: '' });
    assert.equal(r.status, 201);
    assert.equal(r.body.newBalance, 30000);
    assert.equal(typeof r.body.transaction.id, 'string');
    const [line] = (await cashier('GET', '/api/group-accounts/GA1')).body.transactions;
    assert.deepEqual([line.type, line.amount, line.balanceAfter, line.reference, line.method], ['DEPOSIT', 80000, 30000, 'MM-77', 'MOMO_MANUAL']);
  });

  await t.test('roles outside the managers get 403 and nothing is written', async () => {
    for (const role of ['CASHIER_EXTRA', 'NURSE']) {
      const call = as(role);
      assert.equal((await call('POST', '/api/group-accounts/GA1/deposit', { amount: '100', method: 'CASH' })).status, 403, role);
      assert.equal((await call('POST', '/api/group-accounts/GA1/members', { patientId: 'P2' })).status, 403, role);
      assert.equal((await call('DELETE', '/api/group-accounts/GA1/members/P1')).status, 403, role);
      assert.equal((await call('PATCH', '/api/group-accounts/GA1', { status: 'SUSPENDED' })).status, 403, role);
    }
    const after = (await cashier('GET', '/api/group-accounts/GA1')).body;
    assert.deepEqual([after.balance, after.memberPatientIds, after.status, after.transactions.length], [30000, ['P1'], 'ACTIVE', 2]);
  });

  await t.test('members are added once and removed; suspension and reinstatement', async () => {
    assert.equal((await cashier('POST', '/api/group-accounts/GA1/members', { patientId: 'P2' })).status, 201);
    assert.equal((await cashier('POST', '/api/group-accounts/GA1/members', { patientId: 'P2' })).status, 201);
    assert.equal((await cashier('POST', '/api/group-accounts/GA1/members', { patientId: 'NOBODY' })).status, 400);
    assert.deepEqual((await cashier('GET', '/api/group-accounts/GA1')).body.members.map((m) => m.patientId), ['P1', 'P2']);
    const listed = async () => (await cashier('GET', '/api/group-accounts')).body.find((a) => a.id === 'GA1').memberCount;
    assert.equal(await listed(), 2, 'the list counts the members the detail shows');
    assert.equal((await cashier('DELETE', '/api/group-accounts/GA1/members/P2')).status, 200);
    assert.equal((await cashier('DELETE', '/api/group-accounts/GA1/members/P2')).status, 404);
    assert.equal(await listed(), 1);
    assert.equal((await cashier('PATCH', '/api/group-accounts/GA1', { status: 'SUSPENDED' })).status, 200);
    assert.equal((await cashier('GET', '/api/group-accounts/GA1')).body.status, 'SUSPENDED');
    assert.equal((await cashier('PATCH', '/api/group-accounts/GA1', { status: 'ACTIVE' })).status, 200);
  });

  await t.test('a charge by either billing route reaches the statement with the balance after it', async () => {
    const { body: visit } = await admin('POST', '/api/visits', { id: 'V1', visitCode: 'VC-1', siteId: main, patientId: 'P1', patient,
      status: 'WAITING_BILLING', toSeeServiceName: 'Consultation', toSeeServiceFee: 60000 });
    const { body: invoice } = await cashier('POST', '/api/invoices', { visitId: visit.id });
    const one = await accountant('POST', '/api/group-accounts/GA1/charge', { invoiceId: invoice.id, amount: '20000', patientId: 'P1' });
    assert.equal(one.status, 201);
    const split = await accountant('POST', '/api/group-accounts/charge-split', { invoiceId: invoice.id, patientId: 'P1',
      allocations: [{ accountId: 'GA1', amount: '5000.5' }] });
    assert.equal(split.status, 201);
    const detail = (await cashier('GET', '/api/group-accounts/GA1')).body;
    assert.equal(detail.balance, 4999.5);
    assert.deepEqual(detail.transactions.slice(0, 2).map((l) => [l.type, l.amount, l.balanceAfter, l.invoiceNumber, l.patientName]),
      [['CHARGE', -5000.5, 4999.5, invoice.invoiceNumber, 'Amara Nakato'], ['CHARGE', -20000, 10000, invoice.invoiceNumber, 'Amara Nakato']]);
    // The patient profile's ledger keeps positive amounts by type.
    const ledger = (await cashier('GET', '/api/group-accounts/GA1/transactions')).body;
    assert.deepEqual(ledger.map((l) => l.amount), [5000.5, 20000, 80000, -50000]);
  });
});

test('opening a group account: at 0 with no members, by the managing roles only, refusing bad input', async (t) => {
  const managers = ['CASHIER', 'ACCOUNTANT', 'SITE_ADMIN', 'INSTITUTIONAL_OWNER', 'PLATFORM_SUPER_ADMIN'];
  const refused = ['CASHIER_EXTRA', 'NURSE', 'DOCTOR', 'RECEPTION'];
  const { main, clinic, dataDir, sending: as } = await startWorld(t, { roles: [...managers, ...refused] });
  const admin = as('ORG_ADMIN');
  const names = async () => (await admin('GET', '/api/group-accounts')).body.map((a) => a.name).sort();

  await t.test('the defaults: balance and members at 0, ACTIVE, the user\'s site; a balance or status in the body is refused', async () => {
    const form = { name: ' Kato Family ', type: 'FAMILY', ownerName: 'Ann Kato', ownerPhone: '', ownerEmail: '', creditLimit: '25000.50', notes: '' };
    const before = await names();
    for (const [field, value] of [['balance', 900000], ['status', 'SUSPENDED'], ['memberPatientIds', ['P9']], ['id', 'MINE']]) {
      const refused = await as('CASHIER')('POST', '/api/group-accounts', { ...form, [field]: value });
      assert.deepEqual([refused.status, refused.body.field], [400, field]);
    }
    assert.deepEqual(await names(), before);
    const made = await as('CASHIER')('POST', '/api/group-accounts', form);
    assert.equal(made.status, 201, JSON.stringify(made.body));
    const { body } = made;
    assert.deepEqual([body.name, body.type, body.balance, body.memberCount, body.memberPatientIds, body.status, body.creditLimit, body.siteId],
      ['Kato Family', 'FAMILY', 0, 0, [], 'ACTIVE', 25000.5, main]);
    assert.deepEqual([body.ownerName, body.ownerPhone, body.ownerEmail, body.notes], ['Ann Kato', null, null, null]);
    const read = (await as('CASHIER')('GET', `/api/group-accounts/${body.id}`)).body;
    assert.deepEqual([read.balance, read.members, read.transactions], [0, [], []]);
    // A site named in the body is kept; an empty limit is 0.
    const there = await admin('POST', '/api/group-accounts', { name: 'Clinic Staff', type: 'GOVERNMENT', siteId: clinic, creditLimit: '' });
    assert.deepEqual([there.status, there.body.siteId, there.body.creditLimit], [201, clinic, 0]);
  });

  await t.test('every managing role opens one; the others get 403 and nothing is written', async () => {
    const types = ['CORPORATE', 'OTHER', 'NGO', 'GOVERNMENT', 'FAMILY'];
    for (const [k, role] of managers.entries()) {
      const r = await as(role)('POST', '/api/group-accounts', { name: `By ${role}`, type: types[k] });
      assert.equal(r.status, 201, role);
    }
    const before = await names();
    for (const role of refused) {
      const r = await as(role)('POST', '/api/group-accounts', { name: `By ${role}`, type: 'FAMILY' });
      assert.equal(r.status, 403, role);
      assert.ok(r.body.message, role);
    }
    assert.deepEqual(await names(), before);
  });

  await t.test('a blank name, an unknown type, a limit that is no number or an unknown site: 400 naming the field', async () => {
    const before = await names();
    const cases = [
      [{ name: '  ', type: 'FAMILY' }, 'name'],
      [{ type: 'FAMILY' }, 'name'],
      [{ name: 'X', type: 'ANC' }, 'type'],
      [{ name: 'X' }, 'type'],
      [{ name: 'X', type: 'FAMILY', creditLimit: 'abc' }, 'creditLimit'],
      [{ name: 'X', type: 'FAMILY', creditLimit: '1,000' }, 'creditLimit'],
      [{ name: 'X', type: 'FAMILY', creditLimit: '-5' }, 'creditLimit'],
      [{ name: 'X', type: 'FAMILY', siteId: 'nowhere' }, 'siteId'],
    ];
    for (const [body, field] of cases) {
      const r = await as('CASHIER')('POST', '/api/group-accounts', body);
      assert.equal(r.status, 400, JSON.stringify(body));
      assert.equal(r.body.field, field, JSON.stringify(body));
    }
    // A site the cashier does not work at is refused before anything is read.
    assert.equal((await as('CASHIER')('POST', '/api/group-accounts', { name: 'X', type: 'FAMILY', siteId: clinic })).status, 403);
    assert.deepEqual(await names(), before);
  });

  await t.test('an edit changes details and status but never the balance, and no account is replaced whole', async () => {
    const { body: made } = await as('CASHIER')('POST', '/api/group-accounts', { name: 'Edit Me', type: 'FAMILY' });
    const path = `/api/group-accounts/${made.id}`;
    const tried = await as('CASHIER')('PATCH', path, { name: 'Edited', balance: 500000 });
    assert.deepEqual([tried.status, tried.body.field], [400, 'balance']);
    const edited = await as('CASHIER')('PATCH', path, { name: 'Edited', creditLimit: '0', status: 'SUSPENDED' });
    assert.equal(edited.status, 200, JSON.stringify(edited.body));
    assert.deepEqual([edited.body.name, edited.body.status, edited.body.balance, edited.body.id], ['Edited', 'SUSPENDED', 0, made.id]);
    // The limit moves for an accountant or an administrator only, and each move is on the audit trail.
    const raised = await as('CASHIER')('PATCH', path, { creditLimit: '5000' });
    assert.deepEqual([raised.status, raised.body.field], [403, 'creditLimit']);
    for (const [type, status] of [['PERSONAL', 'SUSPENDED'], ['FAMILY', 'GONE']]) {
      assert.equal((await as('ACCOUNTANT')('PATCH', path, { type, status })).status, 400);
    }
    const moved = await as('ACCOUNTANT')('PATCH', path, { creditLimit: '5000.50' });
    assert.deepEqual([moved.status, moved.body.creditLimit, moved.body.type], [200, 5000.5, 'FAMILY']);
    const trail = withRecords(dataDir, (store) => store.list('audit-events')).filter((e) => e.subjectId === made.id);
    assert.deepEqual(trail.map((e) => [e.action, e.from, e.to]), [['GROUP_ACCOUNT_CREDIT_LIMIT', 0, 5000.5]]);
    assert.equal((await as('CASHIER_EXTRA')('PATCH', path, { status: 'ACTIVE' })).status, 403);
    assert.equal((await as('CASHIER')('PUT', path, { name: 'Whole', balance: 1 })).status, 405);
    const read = (await as('CASHIER')('GET', path)).body;
    assert.deepEqual([read.name, read.status, read.balance], ['Edited', 'SUSPENDED', 0]);
  });
});

test('wallets: overdraft limit, drain, deposit and paying down to the limit', async (t) => {
  const { main, sending: as } = await startWorld(t, { roles: ['CASHIER', 'ACCOUNTANT', 'CASHIER_EXTRA', 'SITE_ADMIN'] });
  const admin = as('ORG_ADMIN');
  const cashier = as('CASHIER');
  await admin('POST', '/api/patients', { id: 'W1', firstName: 'Esther', lastName: 'Opio', siteId: main });
  const { body: visit } = await admin('POST', '/api/visits', { id: 'WV1', visitCode: 'VC-W1', siteId: main, patientId: 'W1',
    status: 'WAITING_BILLING', toSeeServiceName: 'Consultation', toSeeServiceFee: 50000 });
  const { body: invoice } = await cashier('POST', '/api/invoices', { visitId: visit.id });
  const wallet = async () => (await cashier('GET', '/api/wallet-accounts')).body.find((w) => w.patientId === 'W1');

  await t.test('a deposit answers the new balance', async () => {
    const r = await cashier('POST', '/api/patients/W1/wallet/deposit', { amount: 5000, description: 'Wallet deposit', reference: 'R-1' });
    assert.equal(r.status, 201);
    assert.equal(r.body.newBalance, 5000);
  });

  await t.test('the overdraft limit is set by the managers only and must be a number of 0 or more', async () => {
    assert.equal((await as('CASHIER_EXTRA')('PATCH', '/api/patients/W1/wallet/credit-limit', { creditLimit: 20000 })).status, 403);
    assert.equal((await cashier('PATCH', '/api/patients/W1/wallet/credit-limit', { creditLimit: 'abc' })).status, 400);
    assert.equal((await cashier('PATCH', '/api/patients/W1/wallet/credit-limit', { creditLimit: -5 })).status, 400);
    assert.equal((await wallet()).creditLimit, 0);
    assert.equal((await cashier('PATCH', '/api/patients/W1/wallet/credit-limit', { creditLimit: 20000 })).status, 200);
    assert.equal((await wallet()).creditLimit, 20000);
  });

  await t.test('a wallet pays down to minus its limit and no further', async () => {
    const pay = (amount) => cashier('POST', '/api/patients/W1/wallet/pay', { invoiceId: invoice.id, amount });
    assert.equal((await pay('25000.01')).body.code, 'INSUFFICIENT_WALLET');
    assert.equal((await wallet()).balance, 5000);
    assert.equal((await pay('25000')).status, 201);
    assert.equal((await wallet()).balance, -20000);
    assert.equal((await pay('1')).body.code, 'INSUFFICIENT_WALLET');
  });

  await t.test('a drain is the administrators\' only, needs a reason and a positive balance', async () => {
    await cashier('POST', '/api/patients/W1/wallet/deposit', { amount: 32000.5 });
    for (const role of ['CASHIER', 'SITE_ADMIN', 'ACCOUNTANT']) {
      assert.equal((await as(role)('POST', '/api/patients/W1/wallet/drain', { reason: 'Entered in error' })).status, 403, role);
    }
    assert.equal((await wallet()).balance, 12000.5);
    assert.equal((await admin('POST', '/api/patients/W1/wallet/drain', { reason: '  ' })).status, 400);
    const r = await admin('POST', '/api/patients/W1/wallet/drain', { reason: 'Entered in error' });
    assert.equal(r.status, 200);
    assert.equal(r.body.previousBalance, 12000.5);
    assert.equal((await wallet()).balance, 0);
    const [last] = (await cashier('GET', '/api/patients/W1/wallet/transactions')).body;
    assert.deepEqual([last.type, last.amount, last.description], ['DEBIT', 12000.5, 'Balance drained: Entered in error']);
    assert.equal((await admin('POST', '/api/patients/W1/wallet/drain', { reason: 'Again' })).status, 409);
  });
});

test('the demo: the corporate statement ends at its balance, the family account owes, wallets of every kind at both sites', async (t) => {
  const { sending } = await startDemoWorld(t, { password: 'demo password for accounts', who: ['cashier'] });
  const cashier = sending('cashier');
  const corp = (await cashier('GET', '/api/group-accounts/bill-ga-corp')).body;
  assert.equal(corp.transactions.length, 72);
  assert.equal(corp.transactions[0].balanceAfter, corp.balance);
  for (let i = 0; i + 1 < corp.transactions.length; i += 1) {
    const [newer, older] = [corp.transactions[i], corp.transactions[i + 1]];
    assert.equal(Math.round((older.balanceAfter + newer.amount) * 100), Math.round(newer.balanceAfter * 100), `line ${i}`);
  }
  const family = (await cashier('GET', '/api/group-accounts/bill-ga-arrears')).body;
  assert.ok(family.balance < 0);
  assert.equal(family.members.length, 2);
  // Wallets in credit, at 0 and overdrawn at both sites, the cashier working at both.
  const sites = (await cashier('GET', '/api/sites')).body;
  assert.equal(sites.length, 2);
  for (const site of sites) {
    const wallets = (await cashier('GET', `/api/wallet-accounts?site_id=${site.id}`)).body;
    assert.deepEqual([wallets.some((w) => w.balance > 0), wallets.some((w) => w.balance === 0), wallets.some((w) => w.balance < 0)],
      [true, true, true], site.name);
    for (const w of wallets.filter((x) => x.balance === 0)) {
      const history = (await cashier('GET', `/api/patients/${w.patientId}/wallet/transactions`)).body;
      assert.ok(history.length > 0, 'a wallet at 0 was spent down, not left unused');
    }
  }
});
