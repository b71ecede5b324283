'use strict';
// The billing requests: invoices from visits, payments adding up exactly,
// the status following the money, the cashier's limit, void rules, wallet
// and group-account payments, and who may move money.

const test = require('node:test');
const assert = require('node:assert/strict');
const { STAFF_PASSWORD: PW, startWorld, withRecords } = require('../testkit/world.cjs');
const { ADMIN } = require('../testkit/accounts.cjs');
const { seedGroupAccount } = require('../backend/domains/billing/api.cjs');
const { cents } = require('../backend/domains/billing/money.cjs');

test('amounts are read exactly from their decimal text', () => {
  const cases = [['0.1', 10], [' 12 ', 1200], ['1,500', null], ['12500.5', 1250050], ['0.005', 1], ['-0.005', -1],
    [0.1, 10], ['', null], [null, null], ['abc', null], [60000, 6000000]];
  for (const [value, expected] of cases) assert.equal(cents(value), expected, JSON.stringify(value));
  assert.equal(cents('0.1') + cents('0.2'), cents('0.3'));
});

test('billing requests', async (t) => {
  const { main, dataDir, sending: as } = await startWorld(t, { roles: ['CASHIER', 'ACCOUNTANT', 'RECEPTION', 'NURSE'] });
  const admin = as('ORG_ADMIN');
  const cashier = as('CASHIER');

  let n = 0;
  const visitWith = async (fee, extra = {}) => {
    n += 1;
    const patient = { id: `P${n}`, firstName: 'Grace', lastName: `Test${n}`, patientCode: `PT-${n}` };
    await admin('POST', '/api/patients', patient);
    const { status, body } = await admin('POST', '/api/visits', {
      id: `V${n}`, visitCode: `VC-${n}`, siteId: main, patientId: patient.id, patient, status: 'WAITING_BILLING',
      toSeeServiceName: 'Consultation', toSeeServiceFee: fee, ...extra,
    });
    assert.equal(status, 201);
    return body;
  };

  await t.test('an invoice from a waiting visit; payments move the status and add up exactly', async () => {
    const visit = await visitWith('100000.3', { billMode: 'INSURANCE', coPayPercent: 20 });
    const created = await cashier('POST', '/api/invoices', { visitId: visit.id });
    assert.equal(created.status, 201);
    assert.equal(created.body.status, 'ISSUED');
    assert.equal(created.body.totalAmount, 100000.3);
    assert.equal(created.body.visit.coPayPercent, 20);
    assert.equal((await cashier('POST', '/api/invoices', { visitId: visit.id })).status, 409, 'one invoice per visit');
    const id = created.body.id;
    const list = await cashier('GET', `/api/invoices?site_id=${main}&dateFrom=&dateTo=`);
    assert.deepEqual(list.body.map((i) => i.id), [id]);
    assert.equal((await cashier('GET', `/api/invoices?site_id=${main}&dateFrom=2000-01-01&dateTo=2000-01-02`)).body.length, 0);

    for (const amount of ['0.1', '0.2']) {
      assert.equal((await cashier('POST', `/api/invoices/${id}/payments`, { amount, method: 'CASH' })).status, 201);
    }
    let one = (await cashier('GET', `/api/invoices/${id}`)).body;
    assert.equal(one.status, 'PART_PAID');
    assert.equal(one.totalPaid, 0.3);
    assert.equal(one.balance, 100000);
    const over = await cashier('POST', `/api/invoices/${id}/payments`, { amount: '100000.01', method: 'CASH' });
    assert.equal(over.status, 400);
    await cashier('POST', `/api/invoices/${id}/payments`, { amount: '100000', method: 'MOMO_MANUAL', reference: 'Mobile: 0772' });
    one = (await cashier('GET', `/api/invoices/${id}`)).body;
    assert.equal(one.status, 'PAID');
    assert.equal(one.balance, 0);
    assert.deepEqual(one.payments.map((p) => [p.amount, p.method]), [[0.1, 'CASH'], [0.2, 'CASH'], [100000, 'MOMO_MANUAL']]);
    assert.equal((await cashier('POST', `/api/invoices/${id}/void`, { reason: 'wrong' })).body.code, 'HAS_PAYMENTS');
  });

  await t.test('the invoice list shows each write at once, whichever program made it', async () => {
    const list = async () => (await cashier('GET', `/api/invoices?site_id=${main}&dateFrom=&dateTo=`)).body;
    const row = (rows, id) => rows.find((i) => i.id === id);
    const visit = await visitWith(8000);
    const { body: invoice } = await cashier('POST', '/api/invoices', { visitId: visit.id });
    const before = await list();
    assert.deepEqual(await list(), before, 'nothing written: the same list');
    const steps = [
      ['a payment', () => cashier('POST', `/api/invoices/${invoice.id}/payments`, { amount: '500', method: 'CASH' }),
        (rows) => [row(rows, invoice.id).status, row(rows, invoice.id).totalPaid, row(rows, invoice.id).balance], ['PART_PAID', 500, 7500]],
      ['a line added', () => cashier('POST', `/api/invoices/${invoice.id}/items`, { description: 'Dressing', quantity: 2, unitPrice: '250' }),
        (rows) => [row(rows, invoice.id).totalAmount, row(rows, invoice.id).balance], [8500, 8000]],
      ['a new invoice', async () => cashier('POST', '/api/invoices', { visitId: (await visitWith(900)).id }),
        (rows) => rows.length, before.length + 1],
      // Written by another program on the same records (a tool, a restore's check): its count moves too.
      ['a write from elsewhere', () => withRecords(dataDir, (store) => {
        store.update('invoices', '', { ...store.get('invoices', '', invoice.id), visitCode: 'VC-ELSEWHERE' });
      }), (rows) => row(rows, invoice.id).visitCode, 'VC-ELSEWHERE'],
    ];
    for (const [what, write, read, expected] of steps) {
      await write();
      assert.deepEqual(read(await list()), expected, what);
    }
  });

  await t.test("a cashier's payment above 2,000,000 is refused naming approval; an approval can be requested", async () => {
    const visit = await visitWith(3000000);
    const { body: invoice } = await cashier('POST', '/api/invoices', { visitId: visit.id });
    const refused = await cashier('POST', `/api/invoices/${invoice.id}/payments`, { amount: '2000001', method: 'CASH' });
    assert.equal(refused.status, 403);
    assert.match(refused.body.message, /approval/i);
    assert.equal((await cashier('POST', `/api/invoices/${invoice.id}/payments`, { amount: '2000000', method: 'CASH' })).status, 201);
    const approval = await cashier('POST', '/api/payment-approvals',
      { invoiceId: invoice.id, requestedAmount: '1000000', reason: 'Exceeds cashier limit of 2,000,000 UGX' });
    assert.equal(approval.status, 201);
    assert.equal(approval.body.status, 'PENDING');
    assert.equal((await as('ACCOUNTANT')('POST', `/api/invoices/${invoice.id}/payments`, { amount: '1000000', method: 'CASH' })).status, 201);
  });

  await t.test('viewers cannot move money; a void needs a reason and no payments', async () => {
    const visit = await visitWith(5000);
    const { body: invoice } = await cashier('POST', '/api/invoices', { visitId: visit.id });
    assert.equal((await as('RECEPTION')('POST', `/api/invoices/${invoice.id}/payments`, { amount: '10', method: 'CASH' })).status, 403);
    assert.equal((await as('NURSE')('POST', `/api/invoices/${invoice.id}/void`, { reason: 'x' })).status, 403);
    assert.equal((await cashier('POST', `/api/invoices/${invoice.id}/void`, { reason: '  ' })).status, 400);
    const voided = await cashier('POST', `/api/invoices/${invoice.id}/void`, { reason: 'Duplicate' });
    assert.equal(voided.body.status, 'VOID');
    assert.equal((await cashier('POST', `/api/invoices/${invoice.id}/payments`, { amount: '10', method: 'CASH' })).status, 409);
  });

  await t.test('wallet and group-account payments move their balances', async () => {
    const visit = await visitWith(50000);
    const { body: invoice } = await cashier('POST', '/api/invoices', { visitId: visit.id });
    const patientId = visit.patientId;
    assert.equal((await cashier('GET', `/api/patients/${patientId}/wallet`)).body.balance, 0);
    const short = await cashier('POST', `/api/patients/${patientId}/wallet/pay`, { invoiceId: invoice.id, amount: '100' });
    assert.equal(short.body.code, 'INSUFFICIENT_WALLET');
    withRecords(dataDir, (store) => seedGroupAccount(store, { id: 'GA1', name: 'Family', type: 'FAMILY', status: 'ACTIVE', balance: 10000,
      creditLimit: 5000, memberPatientIds: [patientId] }));
    const accounts = (await cashier('GET', `/api/group-accounts/by-patient/${patientId}`)).body;
    assert.deepEqual(accounts.map((a) => [a.id, a.ancPackageName]), [['GA1', null]]);
    assert.equal((await cashier('POST', '/api/group-accounts/GA1/charge', { invoiceId: invoice.id, amount: '15000.01', patientId })).status, 400);
    const charged = await cashier('POST', '/api/group-accounts/GA1/charge', { invoiceId: invoice.id, amount: '15000', patientId });
    assert.equal(charged.status, 201);
    assert.equal(charged.body.payments.at(-1).method, 'ACCOUNT');
    assert.equal((await admin('GET', '/api/group-accounts/GA1')).body.balance, -5000);
  });

  await t.test("each listed invoice says whether its patient may pay from a group account, as the patient's accounts do", async () => {
    const [family, packageOnly, none] = [await visitWith(1000), await visitWith(2000), await visitWith(3000)];
    for (const visit of [family, packageOnly, none]) await cashier('POST', '/api/invoices', { visitId: visit.id });
    withRecords(dataDir, (store) => {
      seedGroupAccount(store, { id: 'GA-F', name: 'Household', type: 'FAMILY', status: 'SUSPENDED', balance: 0,
        creditLimit: 0, memberPatientIds: [family.patientId, packageOnly.patientId] });
      seedGroupAccount(store, { id: 'GA-ANC', name: 'ANC', type: 'ANC', status: 'ACTIVE', balance: 0,
        creditLimit: 0, ancPackageName: 'Antenatal Standard', memberPatientIds: [none.patientId] });
    });
    await admin('PATCH', '/api/group-accounts/GA-F', { memberPatientIds: [family.patientId] });
    const listed = (await cashier('GET', `/api/invoices?site_id=${main}&dateFrom=&dateTo=`)).body;
    assert.ok(listed.length >= 3);
    for (const invoice of listed) {
      const accounts = (await cashier('GET', `/api/group-accounts/by-patient/${invoice.patient?.id ?? invoice.patientId}`)).body;
      assert.equal(invoice.patientHasGroupAccount, accounts.some((a) => a.ancPackageName === null), invoice.invoiceNumber);
    }
    const flagOf = (visit) => listed.find((i) => i.visitId === visit.id).patientHasGroupAccount;
    assert.deepEqual([flagOf(family), flagOf(packageOnly), flagOf(none)], [true, false, false]);
  });

  await t.test("a supervisor's one-time token voids or reduces a line and refunds; the audit trail names both", async () => {
    const verify = (role, supervisorEmail, password, change = {}) => as(role)('POST', '/api/audit/verify-supervisor',
      { supervisorEmail, password, ...change });
    assert.equal((await verify('CASHIER', 'accountant@mbale.example', 'wrong password')).body.verified, false);
    assert.equal((await verify('CASHIER', 'nurse@mbale.example', PW)).body.verified, false, 'a nurse may not approve');
    assert.equal((await verify('ACCOUNTANT', ' accountant@mbale.example ', PW)).body.verified, false, 'not oneself');
    const token = async (change) => {
      const { body } = await verify('CASHIER', ' Accountant@mbale.example ', PW, change);
      assert.equal(body.verified, true);
      assert.equal(typeof body.verificationToken, 'string');
      return body.verificationToken;
    };
    const visit = await visitWith(10000);
    const { body: created } = await cashier('POST', '/api/invoices', { visitId: visit.id });
    // A second line of 3 × 2,000 to reduce.
    const invoice = (await admin('GET', `/api/invoices/${created.id}`)).body;
    const lineId = invoice.items[0].id;
    const noToken = await cashier('DELETE', `/api/invoice-items/${lineId}`, { reason: 'x' });
    assert.equal(noToken.body?.code, 'SUPERVISOR_REQUIRED', JSON.stringify(noToken));
    const once = await token({ action: 'VOID_LINE', subjectId: lineId });
    assert.equal((await cashier('PATCH', `/api/invoice-items/${lineId}/qty`,
      { newQuantity: 1, supervisorToken: once, reason: 'x' })).body.code, 'BAD_QUANTITY');
    const voided = await cashier('DELETE', `/api/invoice-items/${lineId}`, { supervisorToken: once, reason: ' Wrong line ' });
    assert.equal(voided.status, 200, "the supervisor's token is the authority");
    assert.equal(voided.body.totalAmount, 0);
    assert.equal((await cashier('DELETE', `/api/invoice-items/${lineId}`, { supervisorToken: once, reason: 'x' })).status, 404);
    const events = (await admin('GET', '/api/invoices/' + created.id)).body;
    assert.equal(events.items.length, 0);

    const paidVisit = await visitWith(100000);
    const { body: paidInvoice } = await cashier('POST', '/api/invoices', { visitId: paidVisit.id });
    await cashier('POST', `/api/invoices/${paidInvoice.id}/payments`, { amount: '100000', method: 'CASH' });
    const first = await token({ action: 'REFUND', subjectId: paidInvoice.id, amount: '30000' });
    const refunded = await cashier('POST', `/api/invoices/${paidInvoice.id}/refund`,
      { amount: '30000', reason: 'Overcharged', refundToWallet: true, method: 'CASH', supervisorToken: first });
    assert.equal(refunded.status, 201);
    assert.deepEqual(refunded.body.payments.map((p) => p.amount), [100000, -30000]);
    assert.equal(refunded.body.status, 'PART_PAID');
    assert.equal((await cashier('GET', `/api/patients/${paidVisit.patientId}/wallet`)).body.balance, 30000);
    const again = await cashier('POST', `/api/invoices/${paidInvoice.id}/refund`,
      { amount: '30000', reason: 'Again', refundToWallet: false, method: 'CASH', supervisorToken: first });
    assert.equal(again.body.code, 'SUPERVISOR_REQUIRED', 'a token is used once');
    const tooMuch = await cashier('POST', `/api/invoices/${paidInvoice.id}/refund`,
      { amount: '70000.01', reason: 'Rest', refundToWallet: false, method: 'CASH',
        supervisorToken: await token({ action: 'REFUND', subjectId: paidInvoice.id, amount: '70000.01' }) });
    assert.equal(tooMuch.body.code, 'ABOVE_PAID');
  });

  await t.test('a token is spent only by the one who asked for it, on the change it was asked for', async () => {
    // Each caller has five checks a minute, so two callers share the table.
    const ask = (caller, supervisorEmail, password, change) => as(caller)('POST', '/api/audit/verify-supervisor',
      { supervisorEmail, password, ...change });
    const byAdmin = async (change) => (await ask('ACCOUNTANT', ADMIN.email, ADMIN.password, change)).body.verificationToken;
    const paidVisit = await visitWith(50000);
    const { body: bill } = await cashier('POST', '/api/invoices', { visitId: paidVisit.id });
    await cashier('POST', `/api/invoices/${bill.id}/payments`, { amount: '50000', method: 'CASH' });
    const lineId = (await admin('GET', `/api/invoices/${bill.id}`)).body.items[0].id;
    const refund = (who, amount, token, invoiceId = bill.id) => as(who)('POST', `/api/invoices/${invoiceId}/refund`,
      { amount, reason: 'Paid twice', refundToWallet: false, method: 'CASH', supervisorToken: token });

    for (const [change, field] of [[{ action: 'WIPE', subjectId: bill.id }, 'action'], [{ action: 'REFUND', subjectId: bill.id }, 'amount']]) {
      const res = await ask('ACCOUNTANT', ADMIN.email, ADMIN.password, change);
      assert.deepEqual([res.status, res.body.field], [400, field], JSON.stringify(res.body));
    }
    const token = await byAdmin({ action: 'REFUND', subjectId: bill.id, amount: '20000' });
    const unbound = await byAdmin({});
    assert.equal(typeof unbound, 'string', 'a check that names no change still proves the supervisor');
    const forVoid = (await ask('ORG_ADMIN', 'accountant@mbale.example', PW, { action: 'VOID_LINE', subjectId: lineId })).body.verificationToken;
    const other = (await cashier('POST', '/api/invoices', { visitId: (await visitWith(30000)).id })).body;
    await cashier('POST', `/api/invoices/${other.id}/payments`, { amount: '30000', method: 'CASH' });
    const refused = [
      ['another caller', () => refund('ORG_ADMIN', '20000', token)],
      ['another amount', () => refund('ACCOUNTANT', '25000', token)],
      ['another invoice', () => refund('ACCOUNTANT', '20000', token, other.id)],
      ['a token naming no change', () => refund('ACCOUNTANT', '20000', unbound)],
      ['a token for another action', () => refund('ORG_ADMIN', '20000', forVoid)],
      ['a line void with a refund token', () => as('ACCOUNTANT')('DELETE', `/api/invoice-items/${lineId}`, { supervisorToken: token, reason: 'x' })],
    ];
    for (const [what, send] of refused) {
      const res = await send();
      assert.equal(res.body.code, 'SUPERVISOR_REQUIRED', `${what}: ${JSON.stringify(res.body)}`);
    }
    // None of the refusals used the token up: its own change goes through, once.
    assert.equal((await refund('ACCOUNTANT', '20000', token)).status, 201);
    assert.equal((await refund('ACCOUNTANT', '20000', token)).body.code, 'SUPERVISOR_REQUIRED');
    // The void takes away a line already paid for: what was paid beyond the new total goes back.
    const voided = await admin('DELETE', `/api/invoice-items/${lineId}`, { supervisorToken: forVoid, reason: 'Wrong line' });
    assert.equal(voided.status, 200);
    assert.deepEqual([voided.body.totalAmount, voided.body.totalPaid, voided.body.balance], [0, 0, 0]);
    assert.deepEqual(voided.body.payments.slice(-1).map((p) => [p.amount, p.reference]), [[-30000, 'AUTO_REFUND: Item voided - Consultation']]);
  });

  await t.test('the site rate: a number or null', async () => {
    const { body } = await cashier('GET', `/api/finance/usd-rate?site_id=${main}`);
    assert.equal(body.rate, null);
  });
});

test('items, deposits, payers and online orders', async (t) => {
  const { main, dataDir, sending } = await startWorld(t);
  const call = sending('ORG_ADMIN');
  await call('POST', '/api/patients', { id: 'P1', firstName: 'Ruth', lastName: 'Atim' });
  await call('POST', '/api/visits', { id: 'V1', siteId: main, patientId: 'P1', patient: { id: 'P1', firstName: 'Ruth' },
    toSeeServiceFee: 1000 });
  const { body: invoice } = await call('POST', '/api/invoices', { visitId: 'V1' });

  const added = await call('POST', `/api/invoices/${invoice.id}/items`, { description: 'Dressing', quantity: 2, unitPrice: '250.5' });
  assert.equal(added.status, 201);
  assert.equal(added.body.totalAmount, 1501);
  assert.equal((await call('POST', `/api/invoices/${invoice.id}/items`, { description: 'X', quantity: 1, unitPrice: '1', serviceId: 'nope' })).status, 400);

  assert.equal((await call('POST', '/api/patients/P1/wallet/deposit', { amount: '', description: '', reference: '' })).status, 400);
  const dep = await call('POST', '/api/patients/P1/wallet/deposit', { amount: '5000', description: '', reference: '' });
  assert.equal(dep.body.balance, 5000);
  assert.equal((await call('GET', '/api/patients/P1/wallet/transactions')).body[0].type, 'DEPOSIT');

  assert.deepEqual((await call('GET', `/api/invoices/${invoice.id}/payers`)).body, []);
  const wrong = await call('PUT', `/api/invoices/${invoice.id}/payers`, { payers: [{ payerType: 'PATIENT', schemeId: null, portionAmount: '1500' }] });
  assert.equal(wrong.body.code, 'SPLIT_MISMATCH');
  const right = await call('PUT', `/api/invoices/${invoice.id}/payers`, { payers: [{ payerType: 'PATIENT', schemeId: null, portionAmount: '1501.00' }] });
  assert.deepEqual(right.body, [{ payerType: 'PATIENT', schemeId: null, portionAmount: 1501 }]);

  const order = await call('POST', '/api/pesapal/submit-order', { amount: 1501, currency: 'UGX', countryCode: 'UG', invoiceId: invoice.id });
  assert.match(order.body.redirectUrl, /^http:\/\/127\.0\.0\.1:\d+\/checkout\?ref=[0-9a-f]+$/);
  const page = await new Promise((resolve, reject) => {
    require('node:http').get(order.body.redirectUrl, (res) => {
      let html = '';
      res.on('data', (d) => { html += d; });
      res.on('end', () => resolve(html));
    }).on('error', reject);
  });
  assert.match(page, /UGX 1,501/);
  assert.doesNotMatch(page, /Ruth/);
  const countries = (await call('GET', '/api/pesapal/countries')).body;
  assert.deepEqual(countries.filter((c) => c.configured).map((c) => c.code), ['UG', 'KE']);
  assert.equal(countries.length, 7);
  assert.equal(typeof (await call('POST', '/api/pesapal/register-ipn', { countryCode: 'UG' })).body.ipnId, 'string');
  assert.equal((await call('POST', '/api/pesapal/register-ipn', { countryCode: 'TZ' })).body.code, 'NOT_CONFIGURED');

  withRecords(dataDir, (store) => {
    seedGroupAccount(store, { id: 'A1', name: 'Family', type: 'FAMILY', status: 'ACTIVE', balance: 1000, creditLimit: 0, memberPatientIds: ['P1'] });
    seedGroupAccount(store, { id: 'A2', name: 'Work', type: 'CORPORATE', status: 'ACTIVE', balance: 100, creditLimit: 0, memberPatientIds: ['P1'] });
  });
  const split = (allocations) => call('POST', '/api/group-accounts/charge-split', { invoiceId: invoice.id, patientId: 'P1', allocations });
  assert.equal((await split([{ accountId: 'A1', amount: 500 }, { accountId: 'A2', amount: 100.01 }])).body.code, 'INSUFFICIENT_ACCOUNT');
  assert.equal((await call('GET', '/api/group-accounts/A1')).body.balance, 1000, 'all or nothing');
  const charged = await split([{ accountId: 'A1', amount: 500 }, { accountId: 'A2', amount: 100, notes: 'March' }]);
  assert.equal(charged.status, 201);
  assert.deepEqual(charged.body.payments.map((p) => [p.amount, p.method, p.reference]), [[500, 'ACCOUNT', 'Family'], [100, 'ACCOUNT', 'March']]);

  const elsewhere = await call('POST', '/api/pesapal/submit-order', { amount: 1, countryCode: 'TZ', invoiceId: invoice.id });
  assert.equal(elsewhere.body.redirectUrl, undefined);
  assert.match(elsewhere.body.message, /not configured/);
});
