'use strict';
// The pharmacy's requests against the demo data: the prescription queue,
// billing onto the visit's invoice, the dispense queue, the hand-over that
// draws the stock, and the role checks.

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { tempDir, launchAgent, newWrapKey, api } = require('../testkit/harness.cjs');
const { seedDemo } = require('../testkit/world.cjs');

const PASSWORD = 'pharmacy demo password';

test('pharmacy requests', async (t) => {
  const root = tempDir(t);
  const dataDir = path.join(root, 'data');
  const seeded = seedDemo(dataDir, PASSWORD);
  assert.equal(seeded.status, 0, seeded.stderr);
  // A second run keeps what is there.
  assert.equal(seedDemo(dataDir, PASSWORD).status, 0);
  const agent = launchAgent(t, root, { VELTORA_STANDIN_ONLINE: '0' });
  const ready = await agent.start(newWrapKey());
  const bearer = async (who) => (await api(ready, 'POST', '/api/auth/login',
    { body: { email: `${who}@demo.veltora.test`, password: PASSWORD } })).body.accessToken;
  const pharmacist = await bearer('pharmacist');
  const cashier = await bearer('cashier');
  const as = (token) => (method, urlPath, body) => api(ready, method, urlPath, { bearer: token, body });
  const ph = as(pharmacist);
  // Drugs are prescribed by the clinical roles; the pharmacy bills and hands them over.
  const prescriber = as(await bearer('medical.director'));
  const sites = (await ph('GET', '/api/sites')).body;
  const site = sites.find((s) => s.type === 'MAIN').id;

  await t.test('the pending queue lists open items with patient and visit; statuses filter', async () => {
    const { status, body } = await ph('GET', `/api/prescription-items?site_id=${encodeURIComponent(site)}`);
    assert.equal(status, 200);
    const amox = body.data.find((p) => p.id === 'demo-rx-pending-1');
    assert.deepEqual([amox.status, amox.patient.firstName, amox.visit.visitCode], ['PENDING', 'Grace', 'V-1001']);
    const history = (await ph('GET', `/api/prescription-items?site_id=${site}&status=CANCELLED,DISPENSED`)).body.data;
    assert.deepEqual(new Set(history.map((p) => p.status)), new Set(['CANCELLED', 'DISPENSED']));
    const future = new Date(Date.now() + 3600e3).toISOString();
    assert.deepEqual((await ph('GET', `/api/prescription-items?date_from=${future}`)).body.data, []);
  });

  await t.test('billing puts the drug on the visit\'s invoice beside its other lines; un-billing takes it off', async () => {
    const invoiceOf = async (visitId) => {
      const { body } = await as(cashier)('GET', '/api/invoices');
      return (await as(cashier)('GET', `/api/invoices/${body.find((i) => i.visitId === visitId).id}`)).body;
    };
    const billed = await ph('POST', '/api/prescription-items/demo-rx-pending-2/bill', {});
    assert.equal(billed.status, 200);
    assert.equal(billed.body.status, 'BILLED');
    let invoice = await invoiceOf('demo-visit-rx');
    assert.deepEqual(invoice.items.map((l) => [l.description, l.lineTotal, l.sourceRef]),
      [['ORS sachet', 2000, 'prescription-item:demo-rx-pending-2']]);
    assert.equal(invoice.totalAmount, 2000);
    const again = await ph('POST', '/api/prescription-items/demo-rx-pending-2/bill', {});
    assert.equal(again.status, 409, 'billed once only');
    const unbilled = await ph('POST', '/api/prescription-items/demo-rx-pending-2/unbill');
    assert.equal(unbilled.body.status, 'PENDING');
    invoice = await invoiceOf('demo-visit-rx');
    assert.deepEqual([invoice.items, invoice.totalAmount], [[], 0]);

    // A drug billed after the visit was paid re-opens its invoice: it is not handed over unpaid.
    const zinc = await prescriber('POST', '/api/prescription-items', { visitId: 'demo-visit-paid', drugName: 'Zinc', quantity: 10, unitPrice: '150' });
    assert.equal(zinc.status, 201);
    assert.equal((await ph('POST', `/api/prescription-items/${zinc.body.id}/bill`, {})).status, 200);
    invoice = await invoiceOf('demo-visit-paid');
    assert.deepEqual([invoice.status, invoice.totalAmount, invoice.balance], ['PART_PAID', 5500, 1500]);
    assert.equal((await ph('POST', '/api/visits/demo-visit-paid/dispensations',
      { items: [{ name: 'Paracetamol 500mg', itemId: 'demo-item-para', qty: 20 }] })).status, 409, 'refused until paid');
    assert.equal((await ph('POST', `/api/prescription-items/${zinc.body.id}/unbill`)).status, 200);
    assert.equal((await invoiceOf('demo-visit-paid')).status, 'PAID');

    // A visit without an invoice: the client's fallback reads this message.
    const lone = await prescriber('POST', '/api/prescription-items', { drugName: 'Zinc', quantity: 1 });
    const refused = await ph('POST', `/api/prescription-items/${lone.body.id}/bill`, {});
    assert.equal(refused.status, 409);
    assert.match(refused.body.message, /No active invoice/);
  });

  await t.test('cancel and restore; bulk confirmation wants a site', async () => {
    const cancelled = await ph('DELETE', '/api/prescription-items/demo-rx-pending-2', { cancellationReason: ' Out of stock ' });
    assert.deepEqual([cancelled.body.status, cancelled.body.cancellationReason], ['CANCELLED', 'Out of stock']);
    const restored = await ph('POST', '/api/prescription-items/demo-rx-pending-2/restore');
    assert.equal(restored.body.status, 'PENDING');
    assert.equal((await ph('POST', '/api/prescription-items/bulk-dispense', {})).status, 400);
  });

  await t.test('the dispense queue: paid and awaiting payment, urgent first; the toggle', async () => {
    const toggled = await ph('POST', '/api/pharmacy/dispense-queue/demo-visit-ipd/toggle-urgent');
    assert.deepEqual(toggled.body, { ipdPharmacyUrgent: true });
    const queue = (await ph('GET', '/api/pharmacy/dispense-queue')).body.data;
    assert.equal(queue[0].id, 'demo-visit-ipd');
    const paid = queue.find((e) => e.id === 'demo-visit-paid');
    assert.equal(paid.source, undefined);
    assert.equal(paid.invoice.invoiceNumber, 'INV-2002');
    assert.deepEqual(paid.billedPrescriptions.map((l) => [l.drugName, l.inventoryItemId]), [['Paracetamol 500mg', 'demo-item-para']]);
    assert.equal(queue.find((e) => e.id === 'demo-visit-ipd').source, 'prescription');
  });

  await t.test('the hand-over draws the earliest batch, refuses short stock whole, and marks the visit', async () => {
    const short = await ph('POST', '/api/visits/demo-visit-paid/dispensations',
      { items: [{ name: 'Paracetamol 500mg', itemId: 'demo-item-para', qty: 5 }, { name: 'ORS sachet', itemId: 'demo-item-ors', qty: 50 }] });
    assert.equal(short.status, 409);
    assert.match(short.body.message, /ORS sachet/);
    const before = (await ph('GET', '/api/inventory/demo-batch-para-1')).body.qtyOnHand;
    assert.equal(before, 240, 'a refused hand-over takes nothing');
    const given = await ph('POST', '/api/visits/demo-visit-paid/dispensations',
      { itemsJson: [{ name: 'Paracetamol 500mg', itemId: 'demo-item-para', qty: 20 }] });
    assert.equal(given.status, 201);
    assert.equal((await ph('GET', '/api/inventory/demo-batch-para-1')).body.qtyOnHand, 220);
    // Handed over in full, the visit leaves the queue.
    const entry = (await ph('GET', '/api/pharmacy/dispense-queue')).body.data.find((e) => e.id === 'demo-visit-paid');
    assert.equal(entry, undefined);
  });

  await t.test('a return of a dispensed item: requested, accepted once, stock put back', async () => {
    const before = (await ph('GET', '/api/inventory/demo-batch-para-1')).body.qtyOnHand;
    const asked = await ph('POST', '/api/pharmacy/returns',
      { prescriptionItemId: 'demo-rx-dispensed-1', patientId: 'demo-patient-2', itemId: 'demo-item-para', quantityReturned: 4, reason: 'Unused' });
    assert.equal(asked.status, 201);
    const pending = (await ph('GET', '/api/pharmacy/returns?status=PENDING')).body.data;
    // Whichever area's demo wrote the patient first, the return carries that record's name.
    const who = (await ph('GET', '/api/patients/demo-patient-2')).body;
    assert.equal(pending.find((r) => r.id === asked.body.id).patientName, `${who.firstName} ${who.lastName}`);
    assert.equal((await ph('PATCH', `/api/pharmacy/returns/${asked.body.id}`, { status: 'ACCEPTED' })).status, 200);
    assert.equal((await ph('PATCH', `/api/pharmacy/returns/${asked.body.id}`, { status: 'ACCEPTED' })).status, 409);
    assert.equal((await ph('GET', '/api/inventory/demo-batch-para-1')).body.qtyOnHand, before + 4);
  });

  await t.test('the verify queue: a line trimmed, the request sent to the cashier once', async () => {
    const queue = (await ph('GET', `/api/pharmacy/verify-queue?site_id=${site}`)).body.data;
    assert.deepEqual(queue.map((r) => r.id), ['demo-walkin-1']);
    assert.equal((await ph('DELETE', '/api/invoice-items/demo-walkin-line-2')).status, 200);
    const trimmed = (await ph('GET', `/api/pharmacy/verify-queue?site_id=${site}`)).body.data[0];
    assert.deepEqual(trimmed.invoiceItems.map((l) => l.id), ['demo-walkin-line-1']);
    assert.equal((await ph('POST', '/api/pharmacy/verify/demo-walkin-1')).status, 200);
    assert.equal((await ph('POST', '/api/pharmacy/verify/demo-walkin-1')).status, 409);
    // Once checked, the line is the cashier's: only a supervised void takes it off.
    const late = await ph('DELETE', '/api/invoice-items/demo-walkin-line-1', { reason: 'Not wanted' });
    assert.deepEqual([late.status, late.body.code], [403, 'SUPERVISOR_REQUIRED']);
    assert.deepEqual((await ph('GET', `/api/pharmacy/verify-queue?site_id=${site}`)).body.data, []);
  });

  await t.test('items are the organisation\'s; a repeated SKU is refused; batches by site', async () => {
    const items = (await ph('GET', `/api/items?site_id=${site}&q=amox&item_type=DRUG&limit=5`)).body.data;
    assert.deepEqual(items.map((i) => i.id), ['demo-item-amox']);
    const dup = await ph('POST', '/api/items', { name: 'Other', sku: 'amx-500', unit: 'tab', itemType: 'DRUG' });
    assert.equal(dup.status, 409);
    assert.match(dup.body.message, /SKU/);
    // The laboratory's stores add items without a SKU; two such items do not clash.
    for (const name of ['Cover slips', 'Lens paper']) {
      const plain = await ph('POST', '/api/items', { name, sku: undefined, baseUnit: 'Box', itemType: 'LAB_SUPPLY' });
      assert.equal(plain.status, 201, JSON.stringify(plain.body));
      assert.equal(plain.body.sku, undefined);
    }
    assert.equal((await ph('POST', '/api/items', { name: ' ', itemType: 'LAB_SUPPLY' })).status, 400);
    const made = await ph('POST', '/api/items', { name: 'Zinc 20mg', sku: 'ZN-20', unit: 'tab', itemType: 'DRUG', sellingPrice: '12.5' });
    assert.equal(made.status, 201);
    const batch = await ph('POST', '/api/inventory', { itemId: made.body.id, batchNo: 'Z1', qtyOnHand: 30, expiryDate: '2030-01-31' });
    assert.deepEqual([batch.status, batch.body.siteId], [201, site]);
    const other = sites.find((s) => s.id !== site).id;
    // The other site's stock is not this pharmacist's to look at.
    assert.equal((await ph('GET', `/api/inventory?site_id=${other}&item_id=${made.body.id}`)).status, 403);
    assert.equal((await ph('POST', '/api/inventory', { itemId: made.body.id, batchNo: 'Z2', qtyOnHand: 0 })).status, 400);
    const { lowStock, expiring } = (await ph('GET', `/api/inventory/alerts?site_id=${site}`)).body;
    // Amoxicillin 12 at 20, ORS 5 at 30, metformin 33 at 40 (the expired batch still counts).
    // The pharmacy's own demo items (the laboratory's stores have theirs too).
    assert.deepEqual(lowStock.map((i) => i.itemId).filter((id) => id.startsWith('demo-item-')).sort(),
      ['demo-item-amox', 'demo-item-metf', 'demo-item-ors']);
    assert.deepEqual(expiring.map((b) => b.batchId).filter((id) => id.startsWith('demo-batch-')), ['demo-batch-para-1']);
    const reorder = (await ph('GET', `/api/inventory/reorder-alerts?site_id=${site}`)).body.data;
    const ors = reorder.find((r) => r.itemId === 'demo-item-ors');
    assert.deepEqual([ors.current_stock, ors.reorder_level, ors.reorder_qty, ors.currentQty, ors.reorderLevel], [5, 30, 60, 5, 30]);
  });

  await t.test('suppliers: added trimmed, switched, linked once per item, unlinked; one with orders stays', async () => {
    const added = await ph('POST', '/api/suppliers', { name: '  Kampala Pharma ', contactPerson: '', email: '', phone: '0700', address: '', paymentTerms: 'Net 30' });
    assert.equal(added.status, 201);
    assert.deepEqual([added.body.name, added.body.contactPerson, added.body.isActive], ['Kampala Pharma', '', true]);
    assert.equal((await ph('POST', '/api/suppliers', { name: 'kampala pharma' })).status, 409);
    assert.equal((await ph('POST', '/api/suppliers', { name: '   ' })).status, 400);
    const off = await ph('PATCH', `/api/suppliers/${added.body.id}`, { isActive: false });
    assert.equal(off.body.isActive, false);
    const linked = await ph('POST', `/api/suppliers/${added.body.id}/items`, { itemId: 'demo-item-amox', unitCost: 1200, leadTimeDays: 4 });
    assert.equal(linked.status, 201);
    assert.equal((await ph('POST', `/api/suppliers/${added.body.id}/items`, { itemId: 'demo-item-amox', unitCost: 1 })).status, 409);
    assert.equal((await ph('POST', `/api/suppliers/${added.body.id}/items`, { itemId: 'no-such-item' })).status, 400);
    const links = (await ph('GET', `/api/suppliers/${added.body.id}/items`)).body.data;
    assert.deepEqual(links.map((l) => [l.itemId, l.unitCost, l.leadTimeDays, l.isPreferred]), [['demo-item-amox', 1200, 4, false]]);
    assert.equal((await ph('DELETE', `/api/supplier-items/${linked.body.id}`)).status, 200);
    assert.deepEqual((await ph('GET', `/api/suppliers/${added.body.id}/items`)).body.data, []);
    // Deleting a supplier takes delete rights, which a pharmacy administrator has and a pharmacist not.
    assert.equal((await ph('DELETE', `/api/suppliers/${added.body.id}`)).status, 403);
    const admin = as(await bearer('pharmacy.admin'));
    assert.equal((await admin('DELETE', `/api/suppliers/${added.body.id}`)).status, 200);
    assert.equal((await admin('DELETE', '/api/suppliers/demo-supplier-nms')).status, 409, 'its orders name it');
    const names = (await ph('GET', '/api/suppliers')).body.data.map((s) => s.id);
    assert.ok(names.includes('demo-supplier-nms') && !names.includes(added.body.id));
  });

  await t.test('purchase orders: raised as DRAFT, moved in order, received in part into stock, never over', async () => {
    const list = (await ph('GET', `/api/purchase-orders?site_id=${encodeURIComponent(site)}`)).body.data;
    assert.ok(['DRAFT', 'PENDING_APPROVAL', 'ORDERED', 'RECEIVED', 'CANCELLED'].every((st) => list.some((o) => o.status === st)));
    assert.equal(list[0].items, undefined, 'the list carries no lines');
    assert.equal((await ph('POST', '/api/purchase-orders', { supplierId: 'demo-supplier-old', notes: '', items: [] })).status, 409);
    const made = await ph('POST', '/api/purchase-orders', { supplierId: 'demo-supplier-nms', notes: 'Urgent', items: [
      { itemId: 'demo-item-amox', qtyOrdered: 10, unitCost: 1100 }, { itemId: 'demo-item-para', qtyOrdered: 100, unitCost: 120 },
      { itemId: 'demo-item-ors', qtyOrdered: 20, unitCost: 0 }] });
    assert.equal(made.status, 201);
    const po = made.body;
    assert.deepEqual([po.status, po.siteId, po.totalAmount, po.supplierName, po.requestedByName !== undefined],
      ['DRAFT', site, 23000, 'National Medical Stores', true]);
    assert.match(po.poNumber, /^PO-\d{5}$/);
    const move = (status) => ph('PATCH', `/api/purchase-orders/${po.id}/status`, { status });
    assert.equal((await move('ORDERED')).status, 409, 'no skipping approval');
    assert.equal((await move('PENDING_APPROVAL')).status, 200);
    const approved = await move('APPROVED');
    assert.ok(approved.body.approvedByName && approved.body.approvedAt);
    assert.equal((await ph('POST', `/api/purchase-orders/${po.id}/receive`, { items: [] })).status, 409, 'not ordered yet');
    assert.ok((await move('ORDERED')).body.orderedAt);
    const [amox, para] = po.items;
    const over = await ph('POST', `/api/purchase-orders/${po.id}/receive`, { items: [
      { purchaseOrderItemId: amox.id, qtyReceived: 5, batchNo: 'A1', expiryDate: '2030-01-31' },
      { purchaseOrderItemId: para.id, qtyReceived: 101, batchNo: 'P1', expiryDate: '' }] });
    assert.equal(over.status, 400);
    const stockOf = async (batchNo) => (await ph('GET', `/api/inventory?site_id=${site}`)).body.data.filter((b) => b.batchNo === batchNo);
    assert.deepEqual(await stockOf('A1'), [], 'a refused receipt stocks nothing');
    const got = await ph('POST', `/api/purchase-orders/${po.id}/receive`, { items: [
      { purchaseOrderItemId: amox.id, itemId: amox.itemId, itemName: amox.itemName, qtyOrdered: 10, qtyReceived: 10, batchNo: 'A1', expiryDate: '2030-01-31' },
      { purchaseOrderItemId: para.id, itemId: para.itemId, itemName: para.itemName, qtyOrdered: 100, qtyReceived: 40, batchNo: 'P1', expiryDate: '' }] });
    assert.equal(got.status, 200);
    assert.equal(got.body.status, 'PARTIALLY_RECEIVED');
    assert.deepEqual(got.body.items.map((l) => l.qtyReceived), [10, 40, 0]);
    assert.match(got.body.grns[0].grnNumber, /^GRN-\d{5}$/);
    assert.deepEqual((await stockOf('A1')).map((b) => [b.itemId, b.qtyOnHand, b.expiryDate]), [['demo-item-amox', 10, '2030-01-31']]);
    assert.deepEqual((await stockOf('P1')).map((b) => [b.qtyOnHand, b.expiryDate]), [[40, null]]);
    assert.equal((await ph('POST', `/api/purchase-orders/${po.id}/receive`, { items: [
      { purchaseOrderItemId: amox.id, qtyReceived: 1, batchNo: 'A2' }] })).status, 400, 'that line is complete');
    const rest = await ph('POST', `/api/purchase-orders/${po.id}/receive`, { items: [
      { purchaseOrderItemId: para.id, qtyReceived: 60, batchNo: 'P2' }, { purchaseOrderItemId: po.items[2].id, qtyReceived: 20, batchNo: 'O1' }] });
    assert.deepEqual([rest.body.status, rest.body.grns.length], ['RECEIVED', 2]);
    assert.equal((await move('CANCELLED')).status, 409, 'a received order is final');
    assert.equal((await ph('PATCH', '/api/purchase-orders/demo-po-draft/status', { status: 'CANCELLED' })).body.status, 'CANCELLED');
    assert.equal((await as(cashier)('POST', '/api/purchase-orders', { supplierId: 'demo-supplier-nms', items: [] })).status, 403);
  });

  await t.test('reports: consumption of a day range per item; the dispensing summary of a period', async () => {
    const today = new Date().toISOString().slice(0, 10);
    const report = await ph('GET', `/api/reports/inventory-consumption?site_id=${site}&from=${today}&to=${today}`);
    assert.equal(report.status, 200);
    const para = report.body.items.find((r) => r.item_id === 'demo-item-para');
    // Handed over 20, a return of 4 accepted, 100 received on the order besides the demo batch.
    assert.deepEqual([para.name, para.sku, para.consumed_qty, para.returned_qty], ['Paracetamol 500mg', 'PCM-500', 20, 4]);
    const batches = (await ph('GET', `/api/inventory?site_id=${site}&item_id=demo-item-para`)).body.data;
    assert.equal(para.current_stock, batches.reduce((s, b) => s + b.qtyOnHand, 0));
    assert.equal(para.received_qty, batches.filter((b) => b.batchNo !== 'RETURNED').reduce((s, b) => s + b.qtyReceived, 0));
    assert.ok(report.body.summary.total_consumed >= 20 && report.body.summary.total_remaining >= para.current_stock);
    const yesterday = new Date(Date.now() - 86400e3).toISOString().slice(0, 10);
    const before = (await ph('GET', `/api/reports/inventory-consumption?site_id=${site}&from=${yesterday}&to=${yesterday}`)).body;
    assert.equal(before.items.find((r) => r.item_id === 'demo-item-para'), undefined, 'nothing moved that day');
    assert.equal((await ph('GET', `/api/reports/inventory-consumption?site_id=${site}&from=${today}&to=${yesterday}`)).status, 400);
    assert.equal((await ph('GET', `/api/reports/inventory-consumption?site_id=${site}&from=today`)).status, 400);

    const month = (await ph('GET', `/api/pharmacy/reports?site_id=${site}&period=month`)).body;
    assert.equal(month.period.from, `${today.slice(0, 8)}01`);
    assert.equal(month.period.to, today);
    assert.ok(month.summary.totalDispensations >= 1);
    assert.ok(month.summary.totalReturns >= 1);
    const top = month.topDrugs.find((d) => d.name === 'Paracetamol 500mg');
    assert.ok(top.totalQty >= 20 && top.totalRevenue >= 4000);
    const custom = (await ph('GET', `/api/pharmacy/reports?site_id=${site}&period=custom&dateFrom=2020-01-01&dateTo=2020-01-31`)).body;
    assert.deepEqual([custom.period, custom.summary.totalDispensations, custom.topDrugs], [{ from: '2020-01-01', to: '2020-01-31' }, 0, []]);
    assert.deepEqual((await ph('GET', `/api/pharmacy/reports?site_id=${site}&period=custom`)).body.period, month.period);
    assert.equal((await ph('GET', `/api/pharmacy/reports?site_id=${site}&period=decade`)).status, 400);
  });

  await t.test('roles: a cashier may not bill, hand over or receive stock', async () => {
    const c = as(cashier);
    assert.equal((await c('POST', '/api/inventory', { itemId: 'demo-item-amox', batchNo: 'X', qtyOnHand: 1 })).status, 403);
    assert.equal((await c('POST', '/api/prescription-items/demo-rx-pending-1/bill', {})).status, 403);
    assert.equal((await c('POST', '/api/visits/demo-visit-rx/dispensations', { items: [] })).status, 403);
  });
});
