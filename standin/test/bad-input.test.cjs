'use strict';
// Bad input on the billing, pharmacy and patient write routes: each case gets
// a 4xx naming the field, never a 500, and nothing of it is stored.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDemoWorld } = require('../testkit/world.cjs');

const PASSWORD = 'bad input demo password';
const NUL = 'Gr\u0000ace';
const ESC = 'Gr\u001b[31mace';
const LONG = 'x'.repeat(20_001);
const NOT_IDS = [null, {}, [], true, '', '../x'];

// Sends every case of `table` ([label, method, path, body, field]) and checks the answer.
async function refuses(send, table) {
  for (const [label, method, path, body, field] of table) {
    const { status, body: reply } = await send(method, path, body);
    assert.ok(status >= 400 && status < 500, `${label}: ${status} ${JSON.stringify(reply)}`);
    if (field) assert.equal(reply.field, field, `${label}: ${JSON.stringify(reply)}`);
    assert.equal(typeof reply.message, 'string', label);
  }
}

test('bad input is refused by field and stores nothing', async (t) => {
  const { sending: as } = await startDemoWorld(t, { password: PASSWORD, who: ['pharmacist', 'cashier', 'accountant', 'org.admin'] });
  const ph = as('pharmacist');
  const cashier = as('cashier');
  const admin = as('org.admin');
  const main = (await admin('GET', '/api/sites')).body.find((s) => s.type === 'MAIN').id;

  await t.test('billing: payments, refunds, invoices, lines, voids', async () => {
    await admin('POST', '/api/visits', { id: 'bad-visit', visitCode: 'BV-1', siteId: main, patientId: 'demo-patient-1',
      status: 'WAITING_BILLING', toSeeServiceName: 'Consultation', toSeeServiceFee: 30000 });
    const invoice = (await cashier('POST', '/api/invoices', { visitId: 'bad-visit' })).body;
    await cashier('POST', `/api/invoices/${invoice.id}/payments`, { amount: '100', method: 'CASH' });
    const pay = `/api/invoices/${invoice.id}/payments`;
    const refund = `/api/invoices/${invoice.id}/refund`;
    const items = `/api/invoices/${invoice.id}/items`;
    await refuses(cashier, [
      ...['0.005', '1e9', '0x10', '1,500', 'abc', -5, 0, '', {}, [], true, '1000000000000.01'].map((amount) =>
        [`payment ${JSON.stringify(amount)}`, 'POST', pay, { amount, method: 'CASH' }, 'amount']),
      ['payment method', 'POST', pay, { amount: '10', method: 'BITCOIN' }, 'method'],
      ...[NUL, ESC, LONG, 5].map((reference) => ['payment reference', 'POST', pay, { amount: '10', method: 'CASH', reference }, 'reference']),
      ...NOT_IDS.map((visitId) => [`invoice for ${JSON.stringify(visitId)}`, 'POST', '/api/invoices', { visitId }, 'visitId']),
      ['line description', 'POST', items, { description: NUL, quantity: 1, unitPrice: 10 }, 'description'],
      ['line quantity', 'POST', items, { description: 'Dressing', quantity: '2', unitPrice: 10 }, 'quantity'],
      ['line price', 'POST', items, { description: 'Dressing', quantity: 1, unitPrice: '0.001' }, 'unitPrice'],
      ['line service', 'POST', items, { description: 'Dressing', quantity: 1, unitPrice: 10, serviceId: '../x' }, 'serviceId'],
      ['void reason', 'POST', `/api/invoices/${invoice.id}/void`, { reason: LONG }, 'reason'],
      ['deposit', 'POST', '/api/patients/demo-patient-1/wallet/deposit', { amount: '0.005' }, 'amount'],
      ['deposit text', 'POST', '/api/patients/demo-patient-1/wallet/deposit', { amount: '5', description: ESC }, 'description'],
    ]);
    await refuses(as('accountant'), [
      ['refund amount', 'POST', refund, { amount: '0.005', reason: 'x', method: 'CASH' }, 'amount'],
      ['refund reason', 'POST', refund, { amount: '10', reason: LONG, method: 'CASH' }, 'reason'],
      ['refund wallet flag', 'POST', refund, { amount: '10', reason: 'x', method: 'CASH', refundToWallet: 'yes' }, 'refundToWallet'],
    ]);
    const after = (await cashier('GET', `/api/invoices/${invoice.id}`)).body;
    assert.deepEqual([after.payments.length, after.items.length, after.totalPaid, after.status], [1, 1, 100, 'PART_PAID']);
    assert.equal((await cashier('GET', '/api/invoices')).body.filter((i) => i.visitId === 'bad-visit').length, 1);
  });

  await t.test('pharmacy: prescriptions, stock, hand-overs, reactions', async () => {
    const rxBefore = (await ph('GET', '/api/prescription-items')).body.data.length;
    const batchesBefore = (await ph('GET', '/api/inventory')).body.data.length;
    const orders = async () => (await ph('GET', `/api/purchase-orders?site_id=${main}`)).body.data.length;
    const ordersBefore = await orders();
    const invoices = async () => (await cashier('GET', '/api/invoices')).body.length;
    const invoicesBefore = await invoices();
    const rx = { visitId: 'demo-visit-rx', drugName: 'Zinc', quantity: 1 };
    const batch = { itemId: 'demo-item-para', batchNo: 'B1', qtyOnHand: 5 };
    const line = { name: 'Paracetamol 500mg', itemId: 'demo-item-para', qty: 1 };
    // Prescriptions are written by the clinical roles (the administrator here), the rest by the pharmacy.
    await refuses(admin, [
      ...['', NUL, LONG, 12].map((drugName) => ['drug name', 'POST', '/api/prescription-items', { ...rx, drugName }, 'drugName']),
      ...['1e9', 0, '1.5', -1].map((quantity) => ['quantity', 'POST', '/api/prescription-items', { ...rx, quantity }, 'quantity']),
      ['price', 'POST', '/api/prescription-items', { ...rx, unitPrice: '0.001' }, 'unitPrice'],
      ...['unknown-visit', '../x', {}].map((visitId) => ['visit', 'POST', '/api/prescription-items', { ...rx, visitId }, 'visitId']),
    ]);
    await refuses(ph, [
      ['edit status', 'PATCH', '/api/prescription-items/demo-rx-pending-1', { status: 'DISPENSED' }, 'status'],
      ['edit dosage', 'PATCH', '/api/prescription-items/demo-rx-pending-1', { dosage: ESC }, 'dosage'],
      ...NOT_IDS.map((itemId) => [`stock item ${JSON.stringify(itemId)}`, 'POST', '/api/inventory', { ...batch, itemId }, 'itemId']),
      ['stock quantity', 'POST', '/api/inventory', { ...batch, qtyOnHand: 0 }, 'qtyOnHand'],
      ['stock expiry', 'POST', '/api/inventory', { ...batch, expiryDate: '31/31/2025' }, 'expiryDate'],
      ['stock batch', 'POST', '/api/inventory', { ...batch, batchNo: ESC }, 'batchNo'],
      ['hand-over empty', 'POST', '/api/visits/demo-visit-paid/dispensations', { items: [] }, 'items'],
      ['hand-over text', 'POST', '/api/visits/demo-visit-paid/dispensations', { items: 'x' }, 'items'],
      ['hand-over null line', 'POST', '/api/visits/demo-visit-paid/dispensations', { items: [null] }, 'items'],
      ['hand-over quantity', 'POST', '/api/visits/demo-visit-paid/dispensations', { items: [{ ...line, qty: 0 }] }, 'qty'],
      ['hand-over item', 'POST', '/api/visits/demo-visit-paid/dispensations', { items: [{ ...line, itemId: '../x' }] }, 'itemId'],
      ['reaction severity', 'POST', '/api/adverse-drug-reactions', { reactionDescription: 'Rash', severity: 'ODD' }, 'severity'],
      ['reaction text', 'POST', '/api/adverse-drug-reactions', { reactionDescription: '', severity: 'MILD' }, 'reactionDescription'],
      ['reaction flag', 'POST', '/api/adverse-drug-reactions', { reactionDescription: 'Rash', severity: 'MILD', flagOnPatient: 'yes' }, 'flagOnPatient'],
      ['reaction patient', 'POST', '/api/adverse-drug-reactions', { reactionDescription: 'Rash', severity: 'MILD', patientId: '../x' }, 'patientId'],
      ['item price', 'POST', '/api/items', { name: 'Zinc', itemType: 'DRUG', sellingPrice: '1e9' }, 'sellingPrice'],
      ['item name', 'POST', '/api/items', { name: NUL, itemType: 'DRUG' }, 'name'],
      ['walk-in dosage', 'POST', '/api/self-request',
        { requestType: 'PHARMACY_ONLY', items: [{ itemId: 'demo-item-para', qty: 1, dosage: ESC }] }, 'dosage'],
      ['walk-in test', 'POST', '/api/self-request',
        { requestType: 'LAB_ONLY', patientId: 'demo-patient-1', items: [{ testName: LONG }] }, 'testName'],
      ['supplier name', 'POST', '/api/suppliers', { name: ESC }, 'name'],
      ['supplier phone', 'POST', '/api/suppliers', { name: 'Kampala Pharma', phone: LONG }, 'phone'],
      ['order cost', 'POST', '/api/purchase-orders',
        { supplierId: 'demo-supplier-nms', items: [{ itemId: 'demo-item-ors', qtyOrdered: 1, unitCost: '0.001' }] }, 'unitCost'],
      ['order notes', 'POST', '/api/purchase-orders',
        { supplierId: 'demo-supplier-nms', notes: NUL, items: [{ itemId: 'demo-item-ors', qtyOrdered: 1, unitCost: 1 }] }, 'notes'],
    ]);
    assert.equal((await ph('GET', '/api/prescription-items')).body.data.length, rxBefore);
    assert.equal((await ph('GET', '/api/inventory')).body.data.length, batchesBefore);
    assert.equal((await ph('GET', '/api/inventory/demo-batch-para-1')).body.qtyOnHand, 240, 'no hand-over drew stock');
    assert.equal((await ph('GET', '/api/adverse-drug-reactions')).body.data.filter((r) => r.reactionDescription === 'Rash').length, 0);
    assert.equal(await orders(), ordersBefore);
    assert.equal(await invoices(), invoicesBefore, 'no walk-in request made an invoice');
    assert.equal((await ph('GET', '/api/suppliers')).body.data.filter((x) => /Kampala|Gr/.test(x.name)).length, 0);
  });

  await t.test('patients: registration and changes', async () => {
    const count = async () => (await admin('GET', '/api/patients?limit=1')).body.total;
    const before = await count();
    const patient = { firstName: 'Grace', lastName: 'Akello' };
    await refuses(admin, [
      ...NOT_IDS.map((id) => [`id ${JSON.stringify(id)}`, 'POST', '/api/patients', { ...patient, id }, 'id']),
      ...[NUL, ESC, LONG, '', 7].map((firstName) => ['first name', 'POST', '/api/patients', { ...patient, firstName }, 'firstName']),
      ['last name', 'POST', '/api/patients', { firstName: 'Grace' }, 'lastName'],
      ['date of birth', 'POST', '/api/patients', { ...patient, dob: '31/31/2025' }, 'dob'],
      ['phone', 'POST', '/api/patients', { ...patient, phone: `0772${'\u0000'}` }, 'phone'],
      ['allergies', 'POST', '/api/patients', { ...patient, allergies: LONG }, 'allergies'],
      ['change name', 'PATCH', '/api/patients/demo-patient-1', { firstName: '' }, 'firstName'],
      ['change name text', 'PATCH', '/api/patients/demo-patient-1', { lastName: ESC }, 'lastName'],
      ['replace with a blank name', 'PUT', '/api/patients/demo-patient-1', { firstName: ' ', lastName: 'Okello' }, 'firstName'],
      ['replace with text', 'PUT', '/api/patients/P-NEW', { ...patient, occupation: NUL }, 'occupation'],
    ]);
    assert.equal(await count(), before);
    assert.equal((await admin('GET', '/api/patients/demo-patient-1')).body.firstName, 'Grace');
    // A good registration still goes through, and a chosen id cannot be taken twice.
    assert.equal((await admin('POST', '/api/patients', { ...patient, id: 'P-CHOSEN' })).status, 201);
    assert.equal((await admin('POST', '/api/patients', { ...patient, id: 'P-CHOSEN' })).status, 409);
  });
});
