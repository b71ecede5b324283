'use strict';
// The finance office's requests: a cashier's shift and what it records, the cashbook adding up
// exactly and narrowed to a cashier's own, refund requests moving one step at a time and paid
// once within what was paid, expenditures by day in both forms, other income, the sales report,
// settlements, and who may do each.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld } = require('../testkit/world.cjs');

const officeDay = (ms = Date.now()) => new Date(ms + 3 * 3_600_000).toISOString().slice(0, 10);

test('finance requests', async (t) => {
  const { main, clinic, sending: as, as: withOptions } = await startWorld(t, { roles: ['CASHIER', 'ACCOUNTANT', 'CASHIER_EXTRA', 'NURSE'] });
  const admin = as('ORG_ADMIN');
  const cashier = as('CASHIER');
  const accountant = as('ACCOUNTANT');
  const nurse = as('NURSE');
  const today = officeDay();

  // A paid invoice with a line of three units of 10,500.
  await admin('POST', '/api/patients', { id: 'P1', firstName: 'Grace', lastName: 'Atim', patientCode: 'PT-1', phone: '+256700000001' });
  await admin('POST', '/api/visits', { id: 'V1', visitCode: 'VC-1', siteId: main, patientId: 'P1',
    patient: { id: 'P1', firstName: 'Grace', lastName: 'Atim', patientCode: 'PT-1' }, status: 'WAITING_BILLING',
    toSeeServiceName: 'Consultation', toSeeServiceFee: 20000 });
  const invoice = (await cashier('POST', '/api/invoices', { visitId: 'V1' })).body;
  await cashier('POST', `/api/invoices/${invoice.id}/items`, { description: 'Amoxicillin', quantity: 3, unitPrice: 10500 });
  const full = (await cashier('GET', `/api/invoices/${invoice.id}`)).body;
  assert.equal((await cashier('POST', `/api/invoices/${invoice.id}/payments`, { amount: String(full.balance), method: 'CASH' })).status, 201);
  const number = full.invoiceNumber;

  await t.test('a cashier opens one shift, records against it and closes it', async () => {
    assert.equal((await cashier('POST', '/api/finance/shifts/open', { openingFloatAmount: '' })).status, 400);
    assert.equal((await cashier('POST', '/api/finance/shifts/open', { openingFloatAmount: '1.005' })).status, 400);
    const opened = await cashier('POST', '/api/finance/shifts/open', { openingFloatAmount: '50000' });
    assert.equal(opened.status, 201);
    assert.equal(opened.body.status, 'OPEN');
    const again = await cashier('POST', '/api/finance/shifts/open', { openingFloatAmount: '1000' });
    assert.equal(again.status, 409);
    assert.match(again.body.message, /already have an open shift/);
    const shiftBody = { type: 'EXPENDITURE', method: 'CASH', amount: '12000.5', category: 'Fuel', description: 'Generator', reference: 'R-1', givenTo: 'Okello' };
    assert.equal((await cashier('POST', '/api/finance/expenditure', shiftBody)).status, 201);
    assert.equal((await cashier('POST', '/api/finance/other-income', { ...shiftBody, type: 'OTHER_INCOME', category: 'Parking', amount: '3000' })).status, 201);
    assert.equal((await cashier('POST', '/api/finance/expenditure', { ...shiftBody, amount: '1,000' })).body.field, 'amount');
    const listed = (await cashier('GET', `/api/finance/shifts?date=${today}`)).body.data;
    assert.deepEqual(listed.map((s) => s.id), [opened.body.id]);
    assert.equal((await cashier('GET', '/api/finance/shifts?date=2000-01-01')).body.data.length, 0);
    const tx = (await cashier('GET', `/api/finance/shifts/${opened.body.id}/transactions`)).body.data;
    assert.deepEqual(tx.map((x) => [x.type, x.amount, x.givenTo]), [['EXPENDITURE', -12000.5, 'Okello'], ['OTHER_INCOME', 3000, 'Okello']]);
    const income = (await cashier('GET', `/api/finance/other-income?from=${today}&to=${today}`)).body.data;
    assert.equal(income[0].incomeSource, 'Parking');
    assert.equal((await nurse('POST', `/api/finance/shifts/${opened.body.id}/close`, {})).status, 403);
    assert.equal((await cashier('POST', `/api/finance/shifts/${opened.body.id}/close`, {})).status, 200);
    assert.equal((await cashier('POST', `/api/finance/shifts/${opened.body.id}/close`, {})).status, 409);
  });

  await t.test('the cashbook adds exactly and a cashier sees their own', async () => {
    const from = encodeURIComponent(`${today}T00:00:00`);
    const to = encodeURIComponent(`${today}T23:59:59`);
    const book = (await accountant('GET', `/api/finance/daily-cashbook?from=${from}&to=${to}&localDate=${today}`)).body;
    assert.equal(book.scopedToUser, false);
    assert.equal(book.totalPayments, full.balance);
    assert.equal(book.totalExpenditures, 12000.5);
    assert.equal(book.totalOtherIncome, 3000);
    assert.equal(book.openingFloat, 50000);
    assert.equal(book.summary.netCash, full.balance + 3000 - 12000.5);
    const pay = book.transactions.find((x) => x.type === 'PAYMENT');
    assert.equal(pay.invoice_number, number);
    assert.equal(pay.patient_name, 'Grace Atim');
    assert.ok(pay.received_by);
    const own = (await as('CASHIER_EXTRA')('GET', `/api/finance/daily-cashbook?from=${from}&to=${to}`)).body;
    assert.equal(own.scopedToUser, true);
    assert.equal(own.transactions.length, 0);
    assert.equal((await accountant('GET', '/api/finance/daily-cashbook?from=today&to=x')).body.field, 'from');
  });

  await t.test('a refund request moves one step at a time and pays out once, within what was paid', async () => {
    const looked = (await cashier('GET', `/api/invoices/lookup?number=${encodeURIComponent(number)}`)).body;
    assert.equal(looked.id, invoice.id);
    assert.deepEqual(looked.items.map((i) => i.quantity), [1, 3]);
    assert.equal((await cashier('GET', '/api/invoices/lookup?number=INV-NOPE')).status, 404);
    const over = await cashier('POST', '/api/finance/refunds', { invoiceId: invoice.id, amount: String(full.balance + 0.01), reason: 'x' });
    assert.equal(over.status, 400);
    assert.equal(over.body.field, 'amount');
    assert.equal((await cashier('POST', '/api/finance/refunds', { invoiceId: invoice.id, amount: '21000.00', reason: ' ' })).body.field, 'reason');
    const made = await cashier('POST', '/api/finance/refunds', { invoiceId: invoice.id, amount: '21000.00', reason: 'Amoxicillin: UGX 21,000' });
    assert.equal(made.status, 201);
    const id = made.body.id;
    assert.equal((await accountant('GET', `/api/settlements?site_id=${clinic}`)).status, 403, 'another site\'s settlements');
    assert.equal((await cashier('PATCH', `/api/finance/refunds/${id}/approve`)).status, 403, 'a cashier does not approve');
    assert.equal((await accountant('GET', `/api/settlements?site_id=${clinic}`)).status, 403, 'another site\'s settlements');
    assert.equal((await cashier('PATCH', `/api/finance/refunds/${id}/pay`, { method: 'CASH' })).status, 409, 'not approved yet');
    assert.equal((await accountant('PATCH', `/api/finance/refunds/${id}/approve`)).status, 200);
    assert.equal((await accountant('PATCH', `/api/finance/refunds/${id}/reject`)).status, 409);
    assert.equal((await as('CASHIER_EXTRA')('PATCH', `/api/finance/refunds/${id}/pay`, { method: 'CASH' })).status, 403);
    assert.equal((await accountant('GET', `/api/settlements?site_id=${clinic}`)).status, 403, 'another site\'s settlements');
    assert.equal((await cashier('PATCH', `/api/finance/refunds/${id}/pay`, { method: 'CHEQUE' })).body.field, 'method');
    assert.equal((await accountant('GET', `/api/settlements?site_id=${clinic}`)).status, 403, 'another site\'s settlements');
    assert.equal((await cashier('PATCH', `/api/finance/refunds/${id}/pay`, { method: 'MOMO_MANUAL' })).status, 200);
    assert.equal((await accountant('GET', `/api/settlements?site_id=${clinic}`)).status, 403, 'another site\'s settlements');
    assert.equal((await cashier('PATCH', `/api/finance/refunds/${id}/pay`, { method: 'MOMO_MANUAL' })).status, 409, 'paid once');
    const row = (await cashier('GET', '/api/finance/refunds')).body.data.find((r) => r.id === id);
    assert.equal(row.status, 'PAID');
    assert.ok(row.requestedByName && row.approvedByName && row.paidByName);
    const after = (await cashier('GET', `/api/invoices/${invoice.id}`)).body;
    assert.equal(after.totalPaid, full.balance - 21000);
    const ledger = (await accountant('GET', `/api/payments/refunds?dateFrom=${today}&dateTo=${today}`)).body.data;
    assert.equal(ledger.length, 1);
    assert.equal(ledger[0].amount, 21000);
    assert.equal(ledger[0].method, 'MOMO_MANUAL');
    assert.equal(ledger[0].reason, 'REFUND: Amoxicillin: UGX 21,000');
    assert.equal(ledger[0].invoiceNumber, number);
    const search = (await cashier('GET', `/api/payments/search?q=${encodeURIComponent(number.toLowerCase())}`)).body.data;
    assert.deepEqual(search.map((r) => [r.invoiceNumber, r.itemCount, r.patientPhone]), [[number, 2, '+256700000001']]);
  });

  await t.test('expenditures: both forms in one store, filtered by site and day', async () => {
    const body = { category: 'Pharmacy-001', amount: '7500', description: 'Gloves', reference: '', givenTo: '', expenditureDate: '2026-01-15', siteId: main };
    assert.equal((await cashier('POST', '/api/expenditures', body)).status, 403, 'a cashier holds no expenditures grant');
    assert.equal((await accountant('POST', '/api/expenditures', { ...body, description: '' })).body.field, 'description');
    assert.equal((await accountant('POST', '/api/expenditures', { ...body, amount: '1,000' })).body.field, 'amount');
    assert.equal((await accountant('POST', '/api/expenditures', body)).status, 201);
    const day = (await accountant('GET', `/api/expenditures?site_id=${main}&date_from=2026-01-15&date_to=2026-01-15`)).body.data;
    assert.deepEqual(day.map((e) => e.description), ['Gloves']);
    const all = (await accountant('GET', '/api/expenditures')).body.data;
    assert.ok(all.some((e) => e.description === 'Generator'), 'the shift form\'s expenditure is listed too');
    assert.equal((await accountant('GET', '/api/expenditures?date_from=15-01-2026')).status, 400);
  });

  await t.test('other income in dollars, numbered by the office', async () => {
    const next = (await accountant('GET', '/api/finance/other-income/next-no')).body.incomeNo;
    const saved = await accountant('POST', '/api/finance/other-income', { incomeDate: today, incomeSource: 'Parking Fees',
      paymentMethod: 'CASH', currency: 'USD', amountTendered: '20', exchangeRate: '3650', amount: '73000.00', documentNo: null, notes: null });
    assert.equal(saved.status, 201);
    assert.equal(saved.body.incomeNo, next);
    assert.equal(saved.body.amount, 73000);
    assert.equal((await accountant('POST', '/api/finance/other-income', { incomeDate: today, incomeSource: '', amount: '1' })).body.field, 'incomeSource');
    assert.equal((await nurse('POST', '/api/finance/other-income', { incomeDate: today, incomeSource: 'x', amount: '1' })).status, 403);
  });

  await t.test('the sales report sums the period\'s invoices', async () => {
    const from = encodeURIComponent(`${today}T00:00:00`);
    const to = encodeURIComponent(`${today}T23:59:59`);
    const report = (await accountant('GET', `/api/reports/sales-report?from=${from}&to=${to}`)).body;
    assert.equal(report.totalRows, 1);
    assert.equal(report.summary.totalBilled, full.totalAmount);
    assert.equal(report.summary.byCash, full.balance);
    assert.equal(report.summary.totalRefunded, 21000);
    assert.equal(report.summary.netCash, undefined);
    assert.equal(report.rows[0].invoiceNo, number);
    assert.equal(report.otherIncome.total, 3000 + 73000);
  });

  await t.test('a booking paid for another site raises its settlement, which moves forward only, by the site owed', async () => {
    assert.equal((await accountant('GET', '/api/settlements')).status, 400);
    assert.deepEqual((await accountant('GET', `/api/settlements?site_id=${main}`)).body, { incoming: [], outgoing: [] });
    const summary = (await admin('GET', `/api/reports/settlement-summary?site_id=${clinic}`)).body;
    assert.deepEqual(summary, { netBalance: 0, incoming: { pending: 0, total: 0 }, outgoing: { pending: 0, total: 0 } });
    assert.equal((await accountant('GET', `/api/settlements?site_id=${clinic}`)).status, 403, 'another site\'s settlements');

    const pay = (referral, amount, headers) => withOptions('ORG_ADMIN')('POST', `/api/referrals-bookings/${referral.id}/booking-payments`,
      { body: { amount, method: 'MOMO_MANUAL' }, headers });
    // Paid within one site, or refused: nothing is owed between sites.
    const internal = (await admin('POST', '/api/referrals-bookings', {
      createdAtSiteId: main, referredToSiteId: main, patientId: 'P1', bookingType: 'MRI', status: 'SENT' })).body;
    assert.equal((await pay(internal, '5000')).status, 201);
    const booking = (await admin('POST', '/api/cross-site-bookings', {
      originSiteId: main, destinationSiteId: clinic, patientId: 'P1', bookingNotes: '' })).body;
    assert.equal((await pay(booking, '0')).status, 400);
    assert.equal((await pay(booking, '1,000')).status, 400);
    assert.deepEqual((await admin('GET', `/api/settlements?site_id=${main}`)).body, { incoming: [], outgoing: [] });

    // Collected at the origin for the destination, sent twice under one request key.
    const key = { 'idempotency-key': 'booking-pay-1' };
    assert.equal((await pay(booking, '15000.50', key)).status, 201);
    assert.equal((await pay(booking, '15000.50', key)).status, 201);
    const atMain = (await accountant('GET', `/api/settlements?site_id=${main}`)).body;
    assert.deepEqual(atMain.incoming, []);
    assert.equal(atMain.outgoing.length, 1);
    const [owed] = atMain.outgoing;
    assert.deepEqual([owed.fromSiteId, owed.toSiteId, owed.amount, owed.status, owed.reason, owed.acknowledgedAt],
      [main, clinic, 15000.5, 'PENDING', 'Booking payment collected for Grace Atim', null]);
    assert.equal(owed.source.referralId, booking.id);
    assert.deepEqual((await admin('GET', `/api/settlements?site_id=${clinic}`)).body.incoming.map((x) => x.id), [owed.id]);
    const figures = async (site) => (await admin('GET', `/api/reports/settlement-summary?site_id=${site}`)).body;
    assert.deepEqual(await figures(main), { netBalance: -15000.5, incoming: { pending: 0, total: 0 }, outgoing: { pending: 15000.5, total: 1 } });
    assert.deepEqual(await figures(clinic), { netBalance: 15000.5, incoming: { pending: 15000.5, total: 1 }, outgoing: { pending: 0, total: 0 } });

    // Only the site owed moves it, one step at a time.
    const move = (who, status, id = owed.id) => who('PATCH', `/api/settlements/${id}/status`, { status });
    assert.equal((await move(cashier, 'ACKNOWLEDGED')).status, 403);
    assert.equal((await move(accountant, 'ACKNOWLEDGED')).status, 404, 'the owing site cannot acknowledge');
    assert.equal((await move(accountant, 'ACKNOWLEDGED', 'none')).status, 404);
    assert.equal((await move(admin, 'SETTLED')).status, 409);
    assert.equal((await move(admin, 'PENDING')).body.field, 'status');
    const acknowledged = await move(admin, 'ACKNOWLEDGED');
    assert.equal(acknowledged.body.status, 'ACKNOWLEDGED');
    assert.ok(acknowledged.body.acknowledgedAt);
    assert.equal((await move(admin, 'ACKNOWLEDGED')).status, 409);
    const settled = (await move(admin, 'SETTLED')).body;
    assert.deepEqual([settled.status, settled.acknowledgedAt], ['SETTLED', acknowledged.body.acknowledgedAt]);
    assert.ok(settled.settledAt);
    assert.equal((await move(admin, 'SETTLED')).status, 409);
    assert.deepEqual(await figures(clinic), { netBalance: 0, incoming: { pending: 0, total: 1 }, outgoing: { pending: 0, total: 0 } });
  });
});
