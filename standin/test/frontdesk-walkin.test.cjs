'use strict';
// The front desk's walk-in requests and equipment register against the demo
// data: what one request writes for its owners (patient, visit, invoice at
// catalogue prices, laboratory order, the pharmacist's queue), the recent
// list, the refusals; the equipment collections' starting statuses.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDemoWorld } = require('../testkit/world.cjs');

const PASSWORD = 'front desk demo password';

test('front desk walk-in requests and equipment', async (t) => {
  const { sending: as } = await startDemoWorld(t,
    { password: PASSWORD, who: ['pharmacist', 'lab.technician', 'cashier', 'nurse', 'org.admin'] });
  const pharmacist = as('pharmacist');
  const lab = as('lab.technician');
  const cashier = as('cashier');
  const nurse = as('nurse');
  const admin = as('org.admin');
  const site = (await pharmacist('GET', '/api/sites')).body.find((s) => s.type === 'MAIN').id;

  await t.test('an anonymous pharmacy sale: priced from the items, waiting for the pharmacist, on the cashier\'s list', async () => {
    const sale = await pharmacist('POST', '/api/self-request', {
      requestType: 'PHARMACY_ONLY',
      items: [{ itemId: 'demo-item-para', itemName: 'Paracetamol 500mg', batchId: 'demo-batch-para-1', dosage: '2x3', duration: 5, qty: 30,
        unitPrice: '1' }],
    });
    assert.equal(sale.status, 201, JSON.stringify(sale.body));
    const invoice = (await cashier('GET', `/api/invoices/${sale.body.invoiceId}`)).body;
    assert.equal(invoice.status, 'ISSUED');
    assert.equal(invoice.totalAmount, 6000); // 30 × 200 from the item, not the client's 1
    assert.equal(invoice.items[0].itemType, 'DRUG');
    assert.equal(invoice.visit.visitType, 'PHARMACY_ONLY');
    const listed = (await cashier('GET', `/api/invoices?site_id=${site}`)).body;
    assert.ok(listed.some((i) => i.id === invoice.id));
    const queue = (await pharmacist('GET', `/api/pharmacy/verify-queue?site_id=${site}`)).body.data;
    const entry = queue.find((r) => r.invoiceId === invoice.id);
    assert.ok(entry);
    assert.equal(entry.invoiceItems[0].notes, 'Dosage: 2x3 | Duration: 5 days');
    assert.equal(entry.patientId, null);
  });

  await t.test('a new walk-in with two tests and a drug: patient, visit, one invoice, the lab order, the queue', async () => {
    const made = await lab('POST', '/api/self-request', {
      requestType: 'LAB_ONLY',
      items: [{ testName: 'Potassium', testCode: '', notes: '', unitPrice: '0' }, { testName: 'Malaria RDT', testCode: 'X', notes: '', unitPrice: '0' }],
      drugItems: [{ itemId: 'demo-item-ors', itemName: 'ORS sachet', batchId: 'demo-batch-ors-1', dosage: '1x2', duration: 1, qty: 2, unitPrice: '500' }],
      newPatient: { firstName: ' Amina ', lastName: 'Walkin', sex: 'UNKNOWN', phone: null },
    });
    assert.equal(made.status, 201, JSON.stringify(made.body));
    const patient = (await lab('GET', `/api/patients/${made.body.patientId}`)).body;
    assert.equal(patient.firstName, 'Amina');
    assert.equal(patient.sex, 'UNKNOWN');
    assert.ok(patient.patientCode);
    const invoice = (await cashier('GET', `/api/invoices/${made.body.invoiceId}`)).body;
    assert.deepEqual(invoice.items.map((l) => [l.description, l.lineTotal]), [['Potassium', 15000], ['Malaria RDT', 10000], ['ORS sachet', 1000]]);
    assert.equal(invoice.patient.lastName, 'Walkin');
    const orders = (await lab('GET', `/api/lab-orders?site_id=${site}`)).body.data.filter((o) => o.visitId === made.body.visitId);
    assert.equal(orders.length, 1);
    assert.deepEqual(orders[0].testsJson, [{ name: 'Potassium', code: 'LAB-K' }, { name: 'Malaria RDT', code: 'LAB-MRDT' }]);
    assert.equal(orders[0].visit.visitType, 'LAB_ONLY');
    // The queue reads payment from the visit's invoice: unpaid until the cashier takes the money.
    assert.deepEqual([orders[0].invoicePaid, orders[0].invoiceStatus], [false, 'ISSUED']);
    const queue = (await pharmacist('GET', `/api/pharmacy/verify-queue?site_id=${site}`)).body.data;
    const entry = queue.find((r) => r.visitId === made.body.visitId);
    assert.deepEqual(entry.drugItems.map((l) => l.description), ['ORS sachet']);
  });

  await t.test('recent requests: newest first, with the invoice status and the patient', async () => {
    const recent = (await lab('GET', '/api/self-request/recent')).body.data;
    assert.equal(recent[0].requestType, 'LAB_ONLY');
    assert.equal(recent[0].patientName, 'Amina Walkin');
    assert.equal(recent[0].status, 'ISSUED');
    assert.equal(recent[1].requestType, 'PHARMACY_ONLY');
    assert.equal(recent[1].patient, null);
  });

  await t.test('the laboratory order unlocks once the cashier takes the walk-in\'s money', async () => {
    const [request] = (await lab('GET', '/api/self-request/recent')).body.data;
    const invoice = (await cashier('GET', `/api/invoices?site_id=${site}`)).body.find((i) => i.invoiceNumber === request.invoiceNumber);
    const paid = await cashier('POST', `/api/invoices/${invoice.id}/payments`, { amount: 26000, method: 'CASH' });
    assert.equal(paid.status, 201, JSON.stringify(paid.body));
    const order = (await lab('GET', `/api/lab-orders?site_id=${site}`)).body.data.find((o) => o.visitId === invoice.visitId);
    assert.deepEqual([order.invoicePaid, order.invoiceStatus], [true, 'PAID']);
  });

  await t.test('refusals: no lines, no patient for a lab request, an unknown item, a role without the right', async () => {
    const cases = [
      [pharmacist, { requestType: 'PHARMACY_ONLY', items: [] }, 400, 'items'],
      [lab, { requestType: 'LAB_ONLY', items: [{ testName: 'Potassium' }] }, 400, 'patientId'],
      [pharmacist, { requestType: 'PHARMACY_ONLY', items: [{ itemId: 'no-such-item', qty: 1 }] }, 400, 'items'],
      [pharmacist, { requestType: 'PHARMACY_ONLY', items: [{ itemId: 'demo-item-para', qty: 0 }] }, 400, 'items'],
      [pharmacist, { requestType: 'SOMETHING', items: [{ itemId: 'demo-item-para', qty: 1 }] }, 400, 'requestType'],
      [nurse, { requestType: 'PHARMACY_ONLY', items: [{ itemId: 'demo-item-para', qty: 1 }] }, 403, undefined],
    ];
    const before = (await lab('GET', '/api/self-request/recent')).body.data.length;
    for (const [who, body, status, field] of cases) {
      const reply = await who('POST', '/api/self-request', body);
      assert.equal(reply.status, status, JSON.stringify(body));
      assert.equal(reply.body.field, field);
    }
    assert.equal((await lab('GET', '/api/self-request/recent')).body.data.length, before);
  });

  await t.test('equipment, maintenance and requests start OPERATIONAL, SCHEDULED and PENDING; reports carry none', async () => {
    const eq = await admin('POST', '/api/equipment', { name: 'ECG', model: '', serialNumber: '', department: '', location: '', notes: '', siteId: site });
    assert.equal(eq.body.status, 'OPERATIONAL');
    const mnt = await admin('POST', '/api/equipment-maintenance', { equipmentId: eq.body.id, maintenanceType: 'ROUTINE', scheduledDate: '', siteId: site });
    assert.equal(mnt.body.status, 'SCHEDULED');
    const done = await admin('PATCH', `/api/equipment-maintenance/${mnt.body.id}`, { status: 'COMPLETED', completedDate: '2026-01-02' });
    assert.equal(done.body.status, 'COMPLETED');
    const req = await nurse('POST', '/api/equipment-requests', { equipmentName: 'Suction pump', requestType: 'NEW', priority: 'HIGH', justification: '', siteId: site });
    assert.equal(req.body.status, 'PENDING');
    const report = await nurse('POST', '/api/shift-reports', { shiftType: 'NIGHT', shiftDate: '2026-01-01', reportData: [], notes: '', siteId: site });
    assert.equal(report.body.status, undefined);
    const register = (await nurse('GET', `/api/equipment?site_id=${site}`)).body;
    assert.ok(register.length >= 6);
    assert.ok(register.every((e) => e.siteId === site));
  });
});
