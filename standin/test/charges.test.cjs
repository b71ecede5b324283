'use strict';
// Charges between areas against the demo data: a drug billed in the pharmacy
// lands on the invoice the cashier collects, beside the consultation; the
// hand-over waits for the money and draws the stock once; walk-in sales reach
// the queue once paid and lose their invoice line when trimmed; a paid line is
// never taken off quietly; corrections find billing's lines; a reaction is
// stored as the patient profile reads it; catalogue prices win.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDemoWorld } = require('../testkit/world.cjs');

const PASSWORD = 'charges demo password';

test('charges across pharmacy, billing and the front desk', async (t) => {
  const { sending: as } = await startDemoWorld(t, { password: PASSWORD, who: ['pharmacist', 'cashier', 'accountant', 'org.admin'] });
  const ph = as('pharmacist');
  const cashier = as('cashier');
  const admin = as('org.admin');
  const main = (await admin('GET', '/api/sites')).body.find((s) => s.type === 'MAIN').id;
  const invoiceOfVisit = async (visitId) => {
    const id = (await cashier('GET', '/api/invoices')).body.find((i) => i.visitId === visitId)?.id;
    return id ? (await cashier('GET', `/api/invoices/${id}`)).body : null;
  };
  const stock = async (batchId) => (await ph('GET', `/api/inventory/${batchId}`)).body.qtyOnHand;
  const day = (offset) => new Date(Date.now() + offset * 86400e3).toISOString().slice(0, 10);
  let n = 0;
  const newVisit = async (fields = {}) => {
    n += 1;
    const made = await admin('POST', '/api/visits', {
      id: `charge-visit-${n}`, visitCode: `CV-${n}`, siteId: main, patientId: 'demo-patient-1', status: 'WAITING_BILLING', ...fields,
    });
    assert.equal(made.status, 201, JSON.stringify(made.body));
    return made.body;
  };

  await t.test('a billed drug joins the consultation on one invoice; the hand-over waits for all of it and draws once', async () => {
    const visit = await newVisit({ toSeeServiceName: 'Consultation', toSeeServiceFee: 20000 });
    const invoice = await cashier('POST', '/api/invoices', { visitId: visit.id });
    assert.equal(invoice.status, 201);
    const rx = await admin('POST', '/api/prescription-items',
      { visitId: visit.id, drugName: 'Amoxicillin 500mg', itemId: 'demo-item-amox', quantity: 10, unitPrice: '1500' });
    assert.equal((await ph('POST', `/api/prescription-items/${rx.body.id}/bill`, {})).status, 200);
    let bill = await invoiceOfVisit(visit.id);
    assert.deepEqual(bill.items.map((l) => [l.description, l.lineTotal]), [['Consultation', 20000], ['Amoxicillin 500mg', 15000]]);
    assert.equal(bill.items[1].sourceRef, `prescription-item:${rx.body.id}`);
    assert.equal(bill.totalAmount, 35000);

    // A batch that expires sooner than the demo's: the hand-over takes it first.
    const early = await ph('POST', '/api/inventory', { itemId: 'demo-item-amox', batchNo: 'AMX-EARLY', qtyOnHand: 4, expiryDate: day(30) });
    assert.equal(early.status, 201);
    const handOver = () => ph('POST', `/api/visits/${visit.id}/dispensations`,
      { items: [{ name: 'Amoxicillin 500mg', itemName: 'Amoxicillin 500mg', itemId: 'demo-item-amox', qty: 10, unitPrice: 1500, notes: null }] });

    assert.equal((await cashier('POST', `/api/invoices/${bill.id}/payments`, { amount: '20000', method: 'CASH' })).status, 201);
    bill = await invoiceOfVisit(visit.id);
    assert.deepEqual([bill.status, bill.balance], ['PART_PAID', 15000], 'the consultation alone does not pay for the drug');
    const queued = (await ph('GET', '/api/pharmacy/dispense-queue')).body.data.find((e) => e.id === visit.id);
    assert.equal(queued.source, 'prescription', 'shown as awaiting payment');
    const unpaid = await handOver();
    assert.deepEqual([unpaid.status, unpaid.body.code], [409, 'NOT_PAID']);
    assert.equal(await stock('demo-batch-amox-1'), 12, 'nothing drawn before payment');

    // The drug is paid for now: it can no longer be cancelled quietly.
    assert.equal((await cashier('POST', `/api/invoices/${bill.id}/payments`, { amount: 15000, method: 'MOMO_MANUAL' })).status, 201);
    const cancel = await ph('DELETE', `/api/prescription-items/${rx.body.id}`, { cancellationReason: 'Changed mind' });
    assert.deepEqual([cancel.status, cancel.body.code], [409, 'LINE_PAID']);
    assert.match(cancel.body.message, /Amoxicillin 500mg.*already been paid/);
    assert.equal((await invoiceOfVisit(visit.id)).items.length, 2);

    const given = await handOver();
    assert.equal(given.status, 201, JSON.stringify(given.body));
    assert.equal(await stock(early.body.id), 0);
    assert.equal(await stock('demo-batch-amox-1'), 6);
    const again = await handOver();
    assert.deepEqual([again.status, again.body.code], [409, 'ALREADY_DISPENSED']);
    assert.equal(await stock('demo-batch-amox-1'), 6, 'the same hand-over twice draws once');
  });

  await t.test('cancelling an unpaid prescription takes its line off the invoice', async () => {
    const visit = await newVisit({ toSeeServiceName: 'Consultation', toSeeServiceFee: 5000 });
    await cashier('POST', '/api/invoices', { visitId: visit.id });
    const rx = await admin('POST', '/api/prescription-items', { visitId: visit.id, drugName: 'ORS sachet', itemId: 'demo-item-ors', quantity: 2, unitPrice: 500 });
    await ph('POST', `/api/prescription-items/${rx.body.id}/bill`, {});
    assert.equal((await invoiceOfVisit(visit.id)).totalAmount, 6000);
    // What the line charges stays as billed: a change of quantity, price or status goes by un-billing.
    for (const change of [{ quantity: 5 }, { unitPrice: '1' }, { status: 'PENDING' }]) {
      const refused = await ph('PATCH', `/api/prescription-items/${rx.body.id}`, change);
      assert.deepEqual([refused.status, refused.body.code], [409, 'ON_INVOICE'], JSON.stringify(change));
    }
    assert.equal((await ph('PATCH', `/api/prescription-items/${rx.body.id}`, { notes: 'After meals' })).status, 200);
    const cancelled = await ph('DELETE', `/api/prescription-items/${rx.body.id}`, { cancellationReason: 'Not needed' });
    assert.equal(cancelled.status, 200);
    const bill = await invoiceOfVisit(visit.id);
    assert.deepEqual([bill.items.map((l) => l.description), bill.totalAmount], [['Consultation'], 5000]);
  });

  await t.test('hand-over lines: a list under itemsJson, never empty; a visit with nothing left refuses', async () => {
    const visit = await newVisit({ status: 'IN_CONSULT' });
    const before = await stock('demo-batch-ors-1');
    for (const empty of [{ items: [] }, { itemsJson: [] }, { itemsJson: '[]' }, {}]) {
      const refused = await ph('POST', `/api/visits/${visit.id}/dispensations`, empty);
      assert.equal(refused.status, 400, JSON.stringify(empty));
    }
    const manual = await ph('POST', `/api/visits/${visit.id}/dispensations`, { itemsJson: [{ itemId: 'demo-item-ors', qty: 1 }] });
    assert.equal(manual.status, 201, JSON.stringify(manual.body));
    assert.equal(await stock('demo-batch-ors-1'), before - 1);
    const repeat = await ph('POST', `/api/visits/${visit.id}/dispensations`, { itemsJson: [{ itemId: 'demo-item-ors', qty: 1 }] });
    // An invoice with nothing to pay holds nothing back.
    const free = await newVisit({ status: 'IN_CONSULT' });
    assert.equal((await cashier('POST', '/api/invoices', { visitId: free.id })).body.totalAmount, 0);
    assert.equal((await ph('POST', `/api/visits/${free.id}/dispensations`, { itemsJson: [{ itemId: 'demo-item-ors', qty: 1 }] })).status, 201);
    assert.equal(repeat.status, 409);
    assert.equal(await stock('demo-batch-ors-1'), before - 2);
  });

  await t.test('stock received without an expiry is stock without one', async () => {
    const got = await ph('POST', '/api/inventory', { siteId: main, itemId: 'demo-item-para', batchNo: 'NOEXP', expiryDate: '', qtyOnHand: 10 });
    assert.equal(got.status, 201, JSON.stringify(got.body));
    assert.equal(got.body.expiryDate, null);
    const bad = await ph('POST', '/api/inventory', { siteId: main, itemId: 'demo-item-para', batchNo: 'X', expiryDate: '31/31/2025', qtyOnHand: 1 });
    assert.deepEqual([bad.status, bad.body.field], [400, 'expiryDate']);
  });

  await t.test('a walk-in sale reaches the dispense queue once paid; a trimmed line leaves its invoice', async () => {
    const sale = await ph('POST', '/api/self-request', { requestType: 'PHARMACY_ONLY', items: [
      { itemId: 'demo-item-para', qty: 3, dosage: '1x3', duration: 1 }, { itemId: 'demo-item-ors', qty: 2 }] });
    assert.equal(sale.status, 201, JSON.stringify(sale.body));
    const request = (await ph('GET', `/api/pharmacy/verify-queue?site_id=${main}`)).body.data.find((r) => r.id === sale.body.id);
    const ors = request.invoiceItems.find((l) => l.description === 'ORS sachet');
    assert.equal((await ph('DELETE', `/api/invoice-items/${ors.id}`)).status, 200);
    let bill = await invoiceOfVisit(sale.body.visitId);
    assert.deepEqual([bill.items.map((l) => l.description), bill.totalAmount], [['Paracetamol 500mg'], 600],
      'the patient no longer pays for the line taken off');
    const inQueue = async () => (await ph('GET', '/api/pharmacy/dispense-queue')).body.data.find((e) => e.id === sale.body.visitId);
    assert.equal(await inQueue(), undefined, 'not before payment');
    assert.equal((await ph('POST', `/api/pharmacy/verify/${sale.body.id}`)).status, 200);
    bill = await invoiceOfVisit(sale.body.visitId);
    assert.match(bill.items[0].sourceRef, /^walk-in-line:/);
    assert.equal((await cashier('POST', `/api/invoices/${bill.id}/payments`, { amount: 600, method: 'CASH' })).status, 201);
    const entry = await inQueue();
    assert.ok(entry, 'the paid sale is in the queue');
    assert.deepEqual([entry.source, entry.isDispensed, entry.drugItems.map((l) => [l.description, l.inventoryItemId, l.quantity])],
      [undefined, false, [['Paracetamol 500mg', 'demo-item-para', 3]]]);
    const given = await ph('POST', `/api/visits/${sale.body.visitId}/dispensations`,
      { items: [{ name: 'Paracetamol 500mg', itemName: 'Paracetamol 500mg', itemId: 'demo-item-para', qty: 3 }] });
    assert.equal(given.status, 201, JSON.stringify(given.body));
    assert.equal((await inQueue()).isDispensed, true);
  });

  await t.test('"Correct" on an invoice line changes billing\'s line and keeps the history', async () => {
    const visit = await newVisit({ toSeeServiceName: 'Consultation', toSeeServiceFee: 10000 });
    const made = (await cashier('POST', '/api/invoices', { visitId: visit.id })).body;
    const line = made.items[0];
    const corrected = await admin('POST', '/api/record-corrections', {
      recordType: 'billing', recordId: line.id, visitId: visit.id, patientId: 'demo-patient-1',
      fields: { quantity: '2', unitPrice: '7500.5' }, reason: 'Two sessions',
    });
    assert.equal(corrected.status, 201, JSON.stringify(corrected.body));
    const bill = await invoiceOfVisit(visit.id);
    assert.deepEqual([bill.items[0].quantity, bill.items[0].unitPrice, bill.items[0].lineTotal, bill.totalAmount], [2, 7500.5, 15001, 15001]);
    const history = (await admin('GET', `/api/record-corrections?recordType=billing&recordId=${line.id}`)).body.data;
    assert.deepEqual(JSON.parse(history[0].before_value), { quantity: 1, unitPrice: 10000 });
    const badPrice = await admin('POST', '/api/record-corrections', {
      recordType: 'billing', recordId: line.id, fields: { unitPrice: '1e9' }, reason: 'x' });
    assert.deepEqual([badPrice.status, badPrice.body.field], [400, 'unitPrice']);
    // A billed prescription's quantity corrected: its invoice line follows.
    const rx = await admin('POST', '/api/prescription-items', { visitId: visit.id, drugName: 'ORS sachet', quantity: 2, unitPrice: 500 });
    await ph('POST', `/api/prescription-items/${rx.body.id}/bill`, {});
    const fixed = await admin('POST', '/api/record-corrections', {
      recordType: 'prescription', recordId: rx.body.id, visitId: visit.id, patientId: 'demo-patient-1',
      fields: { quantity: '3', dosage: '1 sachet' }, reason: 'Three days' });
    assert.equal(fixed.status, 201, JSON.stringify(fixed.body));
    const after = await invoiceOfVisit(visit.id);
    assert.deepEqual([after.items[1].quantity, after.items[1].lineTotal, after.totalAmount], [3, 1500, 16501]);
    await ph('POST', `/api/prescription-items/${rx.body.id}/unbill`);
    await cashier('POST', `/api/invoices/${bill.id}/payments`, { amount: 15001, method: 'CASH' });
    const paid = await admin('POST', '/api/record-corrections', {
      recordType: 'billing', recordId: line.id, fields: { description: 'Other' }, reason: 'x' });
    assert.equal(paid.status, 409, 'a paid invoice keeps its lines');
  });

  await t.test('a refund of an invoice paid 12,500.5 goes back exactly, never rounded above it', async () => {
    const visit = await newVisit({ toSeeServiceName: 'Dressing', toSeeServiceFee: '12500.5' });
    const bill = (await cashier('POST', '/api/invoices', { visitId: visit.id })).body;
    assert.equal((await cashier('POST', `/api/invoices/${bill.id}/payments`, { amount: '12500.5', method: 'CASH' })).status, 201);
    const accountant = as('accountant');
    const token = async (amount) => (await accountant('POST', '/api/audit/verify-supervisor',
      { supervisorEmail: 'org.admin@demo.veltora.test', password: PASSWORD, action: 'REFUND', subjectId: bill.id, amount }))
      .body.verificationToken;
    const refund = (amount, supervisorToken) => accountant('POST', `/api/invoices/${bill.id}/refund`,
      { amount, reason: 'Duplicate', refundToWallet: false, method: 'CASH', supervisorToken });
    assert.equal((await refund('12501', await token('12501'))).status, 400, 'more than was paid');
    const done = await refund('12500.5', await token('12500.5'));
    assert.equal(done.status, 201, JSON.stringify(done.body));
    assert.deepEqual([done.body.totalPaid, done.body.status], [0, 'ISSUED']);
  });

  await t.test('a reaction reported in the pharmacy reads in the profile\'s keys', async () => {
    const reported = await ph('POST', '/api/adverse-drug-reactions', {
      prescriptionItemId: null, patientId: 'demo-patient-1', drugName: 'Amoxicillin 500mg', reactionDescription: 'Rash',
      severity: 'SEVERE', actionTaken: null, flagOnPatient: true,
    });
    assert.equal(reported.status, 201, JSON.stringify(reported.body));
    const listed = (await admin('GET', '/api/adverse-drug-reactions?patient_id=demo-patient-1')).body.data.find((r) => r.id === reported.body.id);
    assert.deepEqual([listed.flaggedOnPatient, listed.reporterName, 'flagOnPatient' in listed, 'reportedByName' in listed],
      [true, 'Demo Pharmacist', false, false]);
  });

  await t.test('a catalogue service is charged at the catalogue\'s price whatever price is sent', async () => {
    const service = (await admin('GET', '/api/service-catalog')).body;
    const priced = (Array.isArray(service) ? service : service.data).find((s) => Number(s.price) > 0);
    const visit = await newVisit({});
    const made = (await cashier('POST', '/api/invoices', { visitId: visit.id })).body;
    const added = await cashier('POST', `/api/invoices/${made.id}/items`,
      { description: priced.name, quantity: 2, unitPrice: '1', serviceId: priced.id });
    assert.equal(added.status, 201, JSON.stringify(added.body));
    const line = added.body.items.at(-1);
    assert.deepEqual([line.unitPrice, line.lineTotal, line.serviceId], [Number(priced.price), 2 * Number(priced.price), priced.id]);
    assert.match(line.sourceRef, /^charge:/);
  });
});
