'use strict';
// Money that must add up across areas: a scheme's share is claimed once and never asked of the
// patient, refunds go back the way the money came and leave the till once, the cashbook holds
// every movement of cash on its own day, a shift left open past midnight can still be closed,
// group accounts are charged only while active and never deleted holding money, and an antenatal
// package pays the tests it covers. The records are checked against every rule when the stand-in
// stops.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld, withRecords } = require('../testkit/world.cjs');
const { ADMIN } = require('../testkit/accounts.cjs');
const { seedGroupAccount } = require('../backend/domains/billing/api.cjs');

const officeDay = (ms = Date.now()) => new Date(ms + 3 * 3_600_000).toISOString().slice(0, 10);
const DAY = 86_400_000;

test('money across billing, the finance office and the payer desk', async (t) => {
  const { main, dataDir, sending: as } = await startWorld(t, { roles: ['CASHIER', 'ACCOUNTANT'] });
  const admin = as('ORG_ADMIN');
  const cashier = as('CASHIER');
  const accountant = as('ACCOUNTANT');
  const today = officeDay();
  const yesterday = officeDay(Date.now() - DAY);

  let n = 0;
  // A new patient with a visit and its invoice of `fee`; answers {patientId, invoice}.
  const invoiceOf = async (fee) => {
    n += 1;
    const patientId = `MP${n}`;
    await admin('POST', '/api/patients', { id: patientId, firstName: `Patient${n}`, lastName: 'Money', siteId: main });
    await admin('POST', '/api/visits', { id: `MV${n}`, siteId: main, patientId, status: 'WAITING_BILLING',
      toSeeServiceName: 'Consultation', toSeeServiceFee: fee });
    const { body: invoice } = await cashier('POST', '/api/invoices', { visitId: `MV${n}` });
    return { patientId, invoice };
  };
  // A supervisor's token for `caller`'s refund of `amount` on `invoiceId`, asked for by that caller.
  const supervisorToken = async (caller, invoiceId, amount) => (await caller('POST', '/api/audit/verify-supervisor',
    { supervisorEmail: ADMIN.email, password: ADMIN.password, action: 'REFUND', subjectId: invoiceId, amount })).body.verificationToken;
  const cashbook = async (day = today) => (await accountant('GET', `/api/finance/daily-cashbook?from=${day}T00:00:00&to=${day}T23:59:59`)).body;
  const account = async (id) => (await admin('GET', `/api/group-accounts/${id}`)).body;
  const wallet = async (patientId) => (await cashier('GET', `/api/patients/${patientId}/wallet`)).body.balance;

  await t.test("a scheme shares only its member's invoice, is claimed once, and its share is never the patient's to pay", async () => {
    const scheme = (await admin('POST', '/api/schemes', { name: 'Mutual Cover', type: 'INSURER' })).body;
    const { patientId, invoice } = await invoiceOf(100000);
    const split = (schemeCents) => cashier('PUT', `/api/invoices/${invoice.id}/payers`, { payers: [
      { payerType: 'SCHEME', schemeId: scheme.id, portionAmount: String(schemeCents) },
      { payerType: 'PATIENT', schemeId: null, portionAmount: String(100000 - schemeCents) }] });
    assert.equal((await split(80000)).body.code, 'NOT_A_MEMBER', 'no membership');
    await admin('POST', `/api/patients/${patientId}/schemes`, { schemeId: scheme.id, memberNo: 'OLD', expiryDate: officeDay(Date.now() - 30 * DAY) });
    assert.equal((await split(80000)).body.code, 'NOT_A_MEMBER', 'a membership expired before the invoice');
    await admin('POST', `/api/patients/${patientId}/schemes`, { schemeId: scheme.id, memberNo: 'M-1', expiryDate: null });
    assert.equal((await split(80000)).status, 200);

    const whole = await cashier('POST', `/api/invoices/${invoice.id}/payments`, { amount: '100000', method: 'CASH' });
    assert.equal(whole.body.code, 'ABOVE_BALANCE', 'the scheme is asked for its share, not the patient');
    assert.match(whole.body.message, /scheme's share of UGX 80,000/);
    assert.equal((await cashier('POST', `/api/invoices/${invoice.id}/payments`, { amount: '20000', method: 'CASH' })).status, 201);
    assert.equal((await cashier('POST', `/api/invoices/${invoice.id}/payments`, { amount: '0.01', method: 'CASH' })).body.code, 'ABOVE_BALANCE');
    // What the patient paid stays the patient's: a re-split may not give the scheme part of it.
    assert.equal((await split(90000)).body.code, 'PAID_ABOVE_SHARE');

    const offered = (await admin('GET', `/api/schemes/${scheme.id}/unclaimed-invoices`)).body;
    assert.deepEqual(offered.map((r) => [r.invoice_id, r.portion_amount]), [[invoice.id, 80000]]);
    const claim = await admin('POST', '/api/claims/batch', { schemeId: scheme.id, invoiceIds: [invoice.id] });
    assert.equal(claim.status, 201);
    assert.equal(claim.body.total_amount, 80000);
    // Once claimed, the share stays as claimed: no re-split, no void; a new line is the patient's.
    assert.equal((await split(50000)).body.code, 'ALREADY_CLAIMED');
    assert.equal((await admin('POST', `/api/invoices/${invoice.id}/void`, { reason: 'mistake' })).body.code, 'ALREADY_CLAIMED');
    const added = await cashier('POST', `/api/invoices/${invoice.id}/items`, { description: 'Dressing', quantity: 1, unitPrice: '5000' });
    assert.equal(added.status, 201);
    assert.deepEqual(added.body.payers.map((p) => [p.payerType, p.portionAmount]), [['SCHEME', 80000], ['PATIENT', 25000]]);
    assert.equal((await admin('GET', `/api/claims/by-scheme/${scheme.id}`)).body[0].total_amount, 80000);
  });

  await t.test('a refund goes back the way the money came; only what leaves the till is a refund in the cashbook', async () => {
    const before = (await cashbook()).totalRefunds;
    const cases = [
      { from: 'CASH', toWallet: true, walletBack: 4000, cashOut: 0 },
      { from: 'CASH', toWallet: false, walletBack: 0, cashOut: 4000 },
      { from: 'ACCOUNT', toWallet: false, accountBack: 4000, cashOut: 0 },
      { from: 'WALLET', toWallet: false, walletBack: 4000, cashOut: 0 },
      // Paid 8,000 from the account and 2,000 in cash, refunded in full: each part goes back its way.
      { from: 'ACCOUNT', toWallet: false, accountBack: 8000, cashOut: 2000, cashPaid: 2000 },
    ];
    let out = 0;
    for (const [k, c] of cases.entries()) {
      const { patientId, invoice } = await invoiceOf(10000);
      const accountId = `RF-GA${k}`;
      if (c.from === 'ACCOUNT') {
        withRecords(dataDir, (store) => seedGroupAccount(store, { id: accountId, name: `Family ${k}`, type: 'FAMILY', balance: 20000,
          memberPatientIds: [patientId], siteId: main }));
        if (c.cashPaid) await cashier('POST', `/api/invoices/${invoice.id}/payments`, { amount: String(c.cashPaid), method: 'CASH' });
        const charged = await cashier('POST', `/api/group-accounts/${accountId}/charge`, { invoiceId: invoice.id, amount: String(10000 - (c.cashPaid ?? 0)), patientId });
        assert.equal(charged.status, 201, JSON.stringify(charged.body));
      } else if (c.from === 'WALLET') {
        await cashier('POST', `/api/patients/${patientId}/wallet/deposit`, { amount: '10000', description: '', reference: '' });
        assert.equal((await cashier('POST', `/api/patients/${patientId}/wallet/pay`, { invoiceId: invoice.id, amount: '10000' })).status, 201);
      } else {
        await cashier('POST', `/api/invoices/${invoice.id}/payments`, { amount: '10000', method: 'CASH' });
      }
      const accountBefore = c.from === 'ACCOUNT' ? (await account(accountId)).balance : 0;
      const walletBefore = await wallet(patientId);
      const amount = c.accountBack && c.cashOut ? c.accountBack + c.cashOut : 4000;
      const refunded = await accountant('POST', `/api/invoices/${invoice.id}/refund`,
        { amount: String(amount), reason: 'Overcharged', refundToWallet: c.toWallet, method: 'CASH',
          supervisorToken: await supervisorToken(accountant, invoice.id, String(amount)) });
      assert.equal(refunded.status, 201, JSON.stringify(refunded.body));
      assert.equal(refunded.body.totalPaid, 10000 - amount, `case ${k}`);
      assert.equal(await wallet(patientId) - walletBefore, c.walletBack ?? 0, `case ${k}: the wallet`);
      if (c.from === 'ACCOUNT') {
        const after = await account(accountId);
        assert.equal(after.balance - accountBefore, c.accountBack, `case ${k}: the account`);
        assert.deepEqual([after.transactions[0].type, after.transactions[0].amount], ['REFUND', c.accountBack]);
      }
      out += c.cashOut;
    }
    assert.equal((await cashbook()).totalRefunds - before, out, 'only cash paid out counts as a refund');
  });

  await t.test('refund requests: approval keeps to what is left, a request is cancelled with a reason, and every payout leaves the till once', async () => {
    const { invoice } = await invoiceOf(30000);
    await cashier('POST', `/api/invoices/${invoice.id}/payments`, { amount: '30000', method: 'CASH' });
    const request = async (body) => (await cashier('POST', '/api/finance/refunds', { reason: 'Test not done', ...body })).body;
    const first = await request({ invoiceId: invoice.id, amount: '30000' });
    const second = await request({ invoiceId: invoice.id, amount: '30000' });
    assert.equal((await accountant('PATCH', `/api/finance/refunds/${first.id}/approve`, {})).status, 200);
    const refused = await accountant('PATCH', `/api/finance/refunds/${second.id}/approve`, {});
    assert.equal(refused.status, 409);
    assert.equal(refused.body.code, 'ABOVE_REFUNDABLE');
    assert.equal((await cashier('PATCH', `/api/finance/refunds/${second.id}/cancel`, { reason: ' ' })).status, 400);
    const cancelled = await cashier('PATCH', `/api/finance/refunds/${second.id}/cancel`, { reason: 'Raised twice' });
    assert.deepEqual([cancelled.status, cancelled.body.status, cancelled.body.cancelReason], [200, 'CANCELLED', 'Raised twice']);
    assert.equal((await cashier('PATCH', `/api/finance/refunds/${second.id}/cancel`, { reason: 'again' })).status, 409);
    // The approved request holds its money: the desk cannot refund it a second time meanwhile.
    const atDesk = await accountant('POST', `/api/invoices/${invoice.id}/refund`, { amount: '1', reason: 'Overcharged', refundToWallet: false,
      method: 'CASH', supervisorToken: await supervisorToken(accountant, invoice.id, '1') });
    assert.deepEqual([atDesk.status, atDesk.body.code], [400, 'ABOVE_PAID']);
    assert.match(atDesk.body.message, /UGX 30,000 is held for approved refund requests/);

    const before = await cashbook();
    assert.equal((await cashier('PATCH', `/api/finance/refunds/${first.id}/pay`, { method: 'CASH' })).status, 200);
    const general = await request({ amount: '12000', reason: 'Deposit returned to the family' });
    await accountant('PATCH', `/api/finance/refunds/${general.id}/approve`, {});
    const paid = await cashier('PATCH', `/api/finance/refunds/${general.id}/pay`, { method: 'MOMO_MANUAL' });
    assert.equal(paid.status, 200);
    assert.ok(paid.body.paymentId, 'a refund without an invoice has its own movement');
    const after = await cashbook();
    assert.equal(after.totalRefunds - before.totalRefunds, 42000);
    assert.ok(after.transactions.some((r) => r.type === 'REFUND' && r.amount === 12000 && r.method === 'MOMO_MANUAL'));
    const ledger = (await accountant('GET', `/api/payments/refunds?dateFrom=${today}&dateTo=${today}`)).body.data;
    assert.ok(ledger.some((r) => r.amount === 12000 && r.invoiceNumber === null), 'the refund ledger sees it too');
  });

  await t.test('the cashbook: deposits into accounts by their method, no account or wallet settlement, expenditures and income on their own dates', async () => {
    const before = await cashbook();
    const beforeYesterday = await cashbook(yesterday);
    const { patientId, invoice } = await invoiceOf(9000);
    withRecords(dataDir, (store) => seedGroupAccount(store, { id: 'CB-GA', name: 'Cashbook Family', type: 'FAMILY', balance: 0,
      memberPatientIds: [patientId], siteId: main }));
    assert.equal((await cashier('POST', '/api/group-accounts/CB-GA/deposit', { amount: '50000', method: 'CASH' })).status, 201);
    assert.equal((await cashier('POST', `/api/patients/${patientId}/wallet/deposit`, { amount: '7000', method: 'MOMO_MANUAL', description: '', reference: '' })).status, 201);
    const anc = await cashier('POST', '/api/anc-accounts', { patientId, initialDeposit: '3000', depositMethod: 'BANK' });
    assert.equal(anc.status, 201);
    await cashier('POST', '/api/group-accounts/CB-GA/charge', { invoiceId: invoice.id, amount: '5000', patientId });
    await cashier('POST', `/api/patients/${patientId}/wallet/pay`, { invoiceId: invoice.id, amount: '4000' });
    const spent = await accountant('POST', '/api/expenditures', { category: 'Utilities', amount: '7777', description: 'Water', expenditureDate: yesterday });
    assert.equal(spent.status, 201);
    await accountant('POST', '/api/finance/other-income', { incomeDate: yesterday, incomeSource: 'Parking', amount: '1500', paymentMethod: 'CASH' });

    const after = await cashbook();
    assert.equal(after.totalPayments - before.totalPayments, 60000, 'the three deposits, not the account or wallet settlements');
    const deposits = after.transactions.filter((r) => /^Deposit/.test(r.description ?? '')).map((r) => [r.amount, r.method]).sort();
    assert.deepEqual(deposits.slice(-3), [[3000, 'BANK'], [50000, 'CASH'], [7000, 'MOMO_MANUAL']].sort());
    assert.equal(after.totalExpenditures, before.totalExpenditures, 'yesterday\'s expenditure is not today\'s');
    const then = await cashbook(yesterday);
    assert.equal(then.totalExpenditures - beforeYesterday.totalExpenditures, 7777);
    assert.equal(then.totalOtherIncome - beforeYesterday.totalOtherIncome, 1500);
    const sales = (await accountant('GET', `/api/reports/sales-report?from=${yesterday}T00:00:00&to=${yesterday}T23:59:59`)).body;
    assert.equal(sales.expenditures.total, then.totalExpenditures, 'the sales report places it on the same day');
  });

  await t.test('a shift left open past midnight is listed with today\'s and can be closed; then a new one opens', async () => {
    const opened = (await cashier('POST', '/api/finance/shifts/open', { openingFloatAmount: '10000' })).body;
    withRecords(dataDir, (store) => {
      const shift = store.get('finance-shifts', '', opened.id);
      const at = new Date(Date.now() - DAY - 3_600_000).toISOString();
      store.update('finance-shifts', '', { ...shift, openedAt: at, createdAt: at });
    });
    const listed = (await cashier('GET', `/api/finance/shifts?date=${today}`)).body.data;
    assert.deepEqual(listed.filter((s) => s.status === 'OPEN').map((s) => s.id), [opened.id]);
    assert.equal((await cashier('POST', '/api/finance/shifts/open', { openingFloatAmount: '0' })).body.code, 'SHIFT_OPEN');
    assert.equal((await cashier('POST', `/api/finance/shifts/${opened.id}/close`, {})).status, 200);
    const fresh = await cashier('POST', '/api/finance/shifts/open', { openingFloatAmount: '0' });
    assert.equal(fresh.status, 201);
    await cashier('POST', `/api/finance/shifts/${fresh.body.id}/close`, {});
  });

  await t.test('group accounts: only an active one is charged; one holding money, owing it or keeping a statement is never deleted', async () => {
    const { patientId, invoice } = await invoiceOf(1000);
    const statuses = ['SUSPENDED', 'CLOSED', 'OVERDUE'];
    withRecords(dataDir, (store) => {
      for (const status of statuses) {
        seedGroupAccount(store, { id: `ST-${status}`, name: status, type: 'FAMILY', status, balance: 5000, memberPatientIds: [patientId], siteId: main });
      }
      seedGroupAccount(store, { id: 'DEL-OWES', name: 'Owes', type: 'FAMILY', balance: -100, creditLimit: 100, siteId: main });
      seedGroupAccount(store, { id: 'DEL-EMPTY', name: 'Empty', type: 'FAMILY', balance: 0, siteId: main });
    });
    for (const status of statuses) {
      const one = await cashier('POST', `/api/group-accounts/ST-${status}/charge`, { invoiceId: invoice.id, amount: '500', patientId });
      const split = await cashier('POST', '/api/group-accounts/charge-split', { invoiceId: invoice.id, patientId, allocations: [{ accountId: `ST-${status}`, amount: '500' }] });
      assert.deepEqual([one.status, split.status], [409, 409], status);
    }
    assert.equal((await cashier('GET', `/api/invoices/${invoice.id}`)).body.totalPaid, 0);
    for (const [id, code] of [['ST-CLOSED', 'ACCOUNT_HAS_BALANCE'], ['DEL-OWES', 'ACCOUNT_HAS_BALANCE']]) {
      const res = await cashier('DELETE', `/api/group-accounts/${id}`);
      assert.deepEqual([res.status, res.body.code], [409, code], id);
    }
    await cashier('POST', '/api/group-accounts/DEL-EMPTY/deposit', { amount: '100', method: 'CASH' });
    assert.equal((await cashier('DELETE', '/api/group-accounts/DEL-EMPTY')).status, 409, 'it holds 100');
    assert.equal((await account('DEL-OWES')).balance, -100, 'still there with its statement');
    withRecords(dataDir, (store) => seedGroupAccount(store, { id: 'DEL-NEW', name: 'Never used', type: 'FAMILY', balance: 0, siteId: main }));
    assert.equal((await cashier('DELETE', '/api/group-accounts/DEL-NEW')).status, 200);
  });

  await t.test("the antenatal package pays the tests it covers from the mother's account; the rest stays for the cashier", async () => {
    await admin('POST', '/api/anc-packages/seed-defaults', { packageName: 'ANC Package 1' });
    const { patientId, invoice } = await invoiceOf(5000);
    const enrolled = (await cashier('POST', '/api/anc-accounts', { patientId, initialDeposit: '10000', depositMethod: 'CASH',
      ancPackageName: 'ANC Package 1', ancPackageAmount: '300000' })).body;
    const ordered = await admin('POST', `/api/visits/MV${n}/lab-orders`, { testsJson: [{ name: 'Malaria RDT', price: '8000' },
      { name: 'Chest X-ray', price: '45000' }, { name: 'Full Blood Count', price: '15000' }], urgency: 'ROUTINE' });
    assert.equal(ordered.status, 201, JSON.stringify(ordered.body));
    const bill = (await cashier('GET', `/api/invoices/${invoice.id}`)).body;
    // The RDT fits the balance; the blood count is covered too but no longer fits: the cashier's.
    assert.deepEqual(bill.payments.map((p) => [p.amount, p.method]), [[8000, 'ACCOUNT']]);
    assert.equal(bill.totalPaid, 8000);
    const after = await account(enrolled.id);
    assert.equal(after.balance, 2000);
    assert.deepEqual([after.transactions[0].type, after.transactions[0].amount, after.transactions[0].invoiceNumber],
      ['CHARGE', -8000, invoice.invoiceNumber]);
  });

  await t.test('an older payment kept outside its invoice still counts when a line is added', async () => {
    const { invoice } = await invoiceOf(25000);
    const at = new Date().toISOString();
    withRecords(dataDir, (store) => store.insert('payments', '', { id: 'OLD-PMT', invoiceId: invoice.id, siteId: main, amount: 10000,
      method: 'CASH', createdAt: at, updatedAt: at }));
    const added = await cashier('POST', `/api/invoices/${invoice.id}/items`, { description: 'Dressing', quantity: 1, unitPrice: '15000' });
    assert.equal(added.status, 201);
    assert.deepEqual([added.body.totalAmount, added.body.totalPaid, added.body.balance, added.body.status], [40000, 10000, 30000, 'PART_PAID']);
  });
});
