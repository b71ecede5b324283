'use strict';
// The admission chart's orders: a visit's lab tests from the site's catalogue (one per name,
// charged at its price), its imaging requests in the chart's words (read by the imaging inbox)
// and its prescriptions (read by the prescription queue), each refused without its grant.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld, startDemoWorld } = require('../testkit/world.cjs');

test('chart orders', async (t) => {
  const { main, sending: as } = await startWorld(t, { roles: ['NURSE', 'DOCTOR', 'KITCHEN_STAFF', 'PHARMACIST', 'RADIOLOGIST'] });
  const admin = as('ORG_ADMIN');
  const doctor = as('DOCTOR');
  const kitchen = as('KITCHEN_STAFF');

  await admin('POST', '/api/patients', { id: 'P1', firstName: 'Grace', lastName: 'Nakato' });
  const visit = (await admin('POST', '/api/visits', { patientId: 'P1', siteId: main, status: 'IN_CONSULT' })).body;
  for (const [serviceCode, name, price] of [['FBC', 'Full Blood Count', 15000], ['FBC2', 'full blood count', 99000], ['MRDT', 'Malaria RDT', 5000]]) {
    assert.equal((await admin('POST', '/api/service-catalog', { serviceCode, name, price, category: 'Laboratory', siteId: main })).status, 201);
  }
  await admin('POST', '/api/service-catalog', { serviceCode: 'CONS', name: 'Consultation', price: 20000, category: 'Consultation', siteId: main });
  await admin('POST', '/api/radiology-catalog', { name: 'Chest X-ray (PA)', price: 40000, siteId: main });

  await t.test('the lab catalogue lists each test name once, with its code', async () => {
    const rows = (await doctor('GET', `/api/lab-tests?site_id=${main}`)).body.data;
    assert.deepEqual(rows.map((r) => [r.name, r.code, r.price]), [['Full Blood Count', 'FBC', 15000], ['Malaria RDT', 'MRDT', 5000]]);
  });

  await t.test('a chart lab order is charged at its catalogue price', async () => {
    const res = await doctor('POST', `/api/visits/${visit.id}/lab-orders`, { testsJson: [{ testName: 'Full Blood Count', testCode: 'FBC' }], urgency: 'ROUTINE', clinicalIndication: null });
    assert.equal(res.status, 201);
    const listed = (await doctor('GET', `/api/visits/${visit.id}/lab-orders`)).body;
    const order = (listed.data ?? listed).find((o) => o.id === res.body.id);
    assert.equal(order.status, 'ORDERED');
    assert.ok(order.createdAt);
    const lines = (await doctor('GET', `/api/visits/${visit.id}`)).body.invoices[0].items.filter((i) => i.sourceRef);
    assert.deepEqual(lines.map((i) => [i.description, i.unitPrice, i.sourceRef]), [['Full Blood Count', 15000, `lab-order:${res.body.id}`]]);
  });

  await t.test('an imaging request in the chart\'s words reaches the inbox', async () => {
    const res = await doctor('POST', `/api/visits/${visit.id}/radiology-orders`, { studyType: 'Chest X-ray (PA)', bodyPart: null, priority: 'STAT', clinicalInfo: 'Cough' });
    assert.equal(res.status, 201);
    const rows = (await doctor('GET', `/api/visits/${visit.id}/radiology-orders`)).body.data;
    assert.equal(rows.length, 1);
    const [o] = rows;
    assert.deepEqual([o.studyType, o.bodyPart, o.priority, o.status, o.clinicalInfo, o.price], ['Chest X-ray (PA)', null, 'STAT', 'REQUESTED', 'Cough', '40000']);
    assert.ok(o.createdAt);
    const inbox = (await as('RADIOLOGIST')('GET', `/api/imaging/inbox?siteId=${main}`)).body;
    assert.ok((inbox.data ?? inbox).some((r) => r.id === o.id && r.type === 'Chest X-ray (PA)' && r.priority === 'STAT'));
  });

  await t.test('a chart prescription is a pending item of the queue', async () => {
    const res = await doctor('POST', `/api/visits/${visit.id}/prescriptions`, { drugName: 'Amoxicillin', dosage: '500 mg', frequency: '1×3 (TID)',
      duration: '5 days', qty: 15, notes: null, inventoryItemId: 'ITEM-1', unitPrice: '1500.5' });
    assert.equal(res.status, 201);
    assert.deepEqual([res.body.quantity, res.body.itemId, res.body.unitPrice, res.body.status, res.body.patientId], [15, 'ITEM-1', '1500.5', 'PENDING', 'P1']);
    const rows = (await doctor('GET', `/api/visits/${visit.id}/prescriptions`)).body.data;
    assert.deepEqual(rows.map((r) => r.drugName), ['Amoxicillin']);
    const queue = (await as('PHARMACIST')('GET', `/api/prescription-items?site_id=${main}&status=PENDING`)).body.data;
    assert.ok(queue.some((r) => r.id === res.body.id && r.quantity === 15));
  });

  await t.test('bad input names its field; a role without the grant writes nothing', async () => {
    const counts = async () => [
      (await doctor('GET', `/api/visits/${visit.id}/radiology-orders`)).body.data.length,
      (await doctor('GET', `/api/visits/${visit.id}/prescriptions`)).body.data.length,
    ];
    const before = await counts();
    for (const [path, body, field] of [
      [`/api/visits/${visit.id}/radiology-orders`, { studyType: '  ' }, 'studyType'],
      [`/api/visits/${visit.id}/radiology-orders`, { studyType: 'CT head', priority: 'SOON' }, 'priority'],
      [`/api/visits/${visit.id}/prescriptions`, { drugName: '' }, 'drugName'],
      [`/api/visits/${visit.id}/prescriptions`, { drugName: 'X', qty: 0 }, 'quantity'],
      [`/api/visits/${visit.id}/prescriptions`, { drugName: 'X', qty: 2, unitPrice: 'cheap' }, 'unitPrice'],
    ]) {
      const res = await doctor('POST', path, body);
      assert.equal(res.status, 400, JSON.stringify(body));
      assert.equal(res.body.field, field);
    }
    assert.equal((await doctor('POST', '/api/visits/nope/prescriptions', { drugName: 'X' })).status, 404);
    assert.equal((await doctor('POST', '/api/visits/nope/radiology-orders', { studyType: 'X' })).status, 404);
    for (const path of ['radiology-orders', 'prescriptions']) {
      assert.equal((await kitchen('POST', `/api/visits/${visit.id}/${path}`, { studyType: 'X', drugName: 'X' })).status, 403, path);
    }
    assert.deepEqual(await counts(), before);
  });
});

test('nursing records', async (t) => {
  const { main, sending: as } = await startWorld(t, { roles: ['NURSE', 'KITCHEN_STAFF', 'SITE_ADMIN'] });
  const admin = as('ORG_ADMIN');
  const nurse = as('NURSE');
  const kitchen = as('KITCHEN_STAFF');
  await admin('POST', '/api/patients', { id: 'P1', firstName: 'Grace', lastName: 'Nakato' });
  const ward = (await as('SITE_ADMIN')('POST', '/api/wards', { name: 'Ward A', wardType: 'GENERAL', dailyRate: '50000', siteId: main, totalBeds: 0 })).body;
  const bed = (await as('SITE_ADMIN')('POST', '/api/beds', { wardId: ward.id, bedNumber: 'B1', status: 'AVAILABLE' })).body;
  const a = (await nurse('POST', '/api/admissions', { patientId: 'P1', siteId: main, wardId: ward.id, bedId: bed.id, status: 'ADMITTED' })).body;
  const p = (n) => String(n).padStart(2, '0');
  const d = new Date();
  const today = `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;

  await t.test('fluid entries of a day, the time stamped by the backend', async () => {
    for (const [entryType, volumeMl] of [['INTAKE', 500], ['OUTPUT', '200']]) {
      const res = await nurse('POST', '/api/fluid-balance', { admissionId: a.id, patientId: 'P1', siteId: main, entryType, category: null, volumeMl, recordedByUserId: null, notes: null });
      assert.equal(res.status, 201, JSON.stringify(res.body));
    }
    const rows = (await nurse('GET', `/api/fluid-balance?admission_id=${a.id}&date=${today}`)).body.data;
    assert.deepEqual(rows.map((r) => [r.entryType, r.category, r.volumeMl]), [['INTAKE', 'ORAL', 500], ['OUTPUT', 'URINE', 200]]);
    assert.ok(rows.every((r) => r.recordedAt));
    assert.equal((await nurse('GET', `/api/fluid-balance?admission_id=${a.id}&date=2000-01-01`)).body.data.length, 0);
  });

  await t.test('a care plan and a dose move once from where they start', async () => {
    const plan = (await nurse('POST', '/api/nursing-care-plans', { admissionId: a.id, problem: 'Risk of infection', goal: 'No infection', interventions: '', evaluationDate: null, status: 'ACTIVE' })).body;
    assert.equal(plan.status, 'ACTIVE');
    assert.equal((await nurse('PATCH', `/api/nursing-care-plans/${plan.id}`, { status: 'ACHIEVED' })).status, 200);
    assert.equal((await nurse('PATCH', `/api/nursing-care-plans/${plan.id}`, { status: 'REVISED' })).status, 409);
    const dose = (await nurse('POST', '/api/medication-administrations', { admissionId: a.id, medicationName: 'Ceftriaxone', dosage: '1 g', route: 'IV', frequency: null, scheduledTime: '2025-03-07T08:00:00.000Z', status: 'SCHEDULED', notes: null })).body;
    assert.equal(dose.status, 'SCHEDULED');
    const given = await nurse('PATCH', `/api/medication-administrations/${dose.id}`, { status: 'GIVEN', administeredAt: '2025-03-07T08:05:00.000Z', administeredByUserId: 'x' });
    assert.equal(given.status, 200);
    assert.equal(given.body.administeredAt, '2025-03-07T08:05:00.000Z');
    assert.notEqual(given.body.administeredByUserId, 'x', 'the signer is the user who sent it');
    // A second press after the first one landed rewrites nothing.
    assert.equal((await nurse('PATCH', `/api/medication-administrations/${dose.id}`, { status: 'MISSED' })).status, 409);
    const rows = (await nurse('GET', `/api/medication-administrations?admission_id=${a.id}`)).body.data;
    assert.deepEqual(rows.map((r) => r.status), ['GIVEN']);
  });

  await t.test('bad input names its field; a role without the grant writes nothing', async () => {
    const count = async () => (await nurse('GET', `/api/fluid-balance?admission_id=${a.id}`)).body.data.length;
    const before = await count();
    for (const [path, body, field] of [
      ['/api/fluid-balance', { admissionId: a.id, entryType: 'INTAKE', volumeMl: -500 }, 'volumeMl'],
      ['/api/fluid-balance', { admissionId: a.id, entryType: 'INTAKE', volumeMl: 0 }, 'volumeMl'],
      ['/api/fluid-balance', { admissionId: a.id, entryType: 'INTAKE', volumeMl: '250.5' }, 'volumeMl'],
      ['/api/fluid-balance', { admissionId: a.id, entryType: 'INTAKE', category: 'URINE', volumeMl: 5 }, 'category'],
      ['/api/fluid-balance', { admissionId: 'nope', entryType: 'INTAKE', volumeMl: 5 }, 'admissionId'],
      ['/api/nursing-care-plans', { admissionId: a.id, problem: ' ', goal: 'x' }, 'problem'],
      ['/api/medication-administrations', { admissionId: a.id, medicationName: 'X', dosage: '1', scheduledTime: 'soon' }, 'scheduledTime'],
    ]) {
      const res = await nurse('POST', path, body);
      assert.equal(res.status, 400, JSON.stringify(body));
      assert.equal(res.body.field, field);
    }
    assert.equal((await kitchen('POST', '/api/fluid-balance', { admissionId: a.id, entryType: 'INTAKE', volumeMl: 5 })).status, 403);
    assert.equal((await kitchen('POST', '/api/nursing-care-plans', { admissionId: a.id, problem: 'p', goal: 'g' })).status, 403);
    assert.equal(await count(), before);
  });
});


test('charges and the bill', async (t) => {
  const { main, sending: as } = await startWorld(t, { roles: ['NURSE', 'KITCHEN_STAFF', 'SITE_ADMIN', 'CASHIER'] });
  const admin = as('ORG_ADMIN');
  const nurse = as('NURSE');
  const cashier = as('CASHIER');
  await admin('POST', '/api/patients', { id: 'P1', firstName: 'Grace', lastName: 'Nakato' });
  const visit = (await admin('POST', '/api/visits', { patientId: 'P1', siteId: main, status: 'IN_CONSULT' })).body;
  const ward = (await as('SITE_ADMIN')('POST', '/api/wards', { name: 'Ward A', wardType: 'GENERAL', dailyRate: '50000', siteId: main, totalBeds: 0 })).body;
  const bed = (await as('SITE_ADMIN')('POST', '/api/beds', { wardId: ward.id, bedNumber: 'B1', status: 'AVAILABLE' })).body;
  const a = (await nurse('POST', '/api/admissions', { patientId: 'P1', siteId: main, wardId: ward.id, bedId: bed.id, visitId: visit.id, status: 'ADMITTED' })).body;
  const add = (description, qty, unitPrice, chargeType = 'CONSUMABLE') => nurse('POST', `/api/inpatients/${a.id}/charges`, { chargeType, description, qty, unitPrice });

  await t.test('a charge needs a quantity above 0 and a known type; a role without the grant writes nothing', async () => {
    for (const [body, field] of [
      [{ chargeType: 'CONSUMABLE', description: 'Gloves', qty: '0', unitPrice: '500' }, 'qty'],
      [{ chargeType: 'CONSUMABLE', description: 'Gloves', qty: 'two', unitPrice: '500' }, 'qty'],
      [{ chargeType: 'CONSUMABLE', description: 'Gloves', qty: '-1', unitPrice: '500' }, 'qty'],
      [{ chargeType: 'FOOD', description: 'Gloves', qty: '1', unitPrice: '500' }, 'chargeType'],
      [{ chargeType: 'OTHER', description: ' ', qty: '1', unitPrice: '500' }, 'description'],
    ]) {
      const res = await nurse('POST', `/api/inpatients/${a.id}/charges`, body);
      assert.equal(res.status, 400, JSON.stringify(body));
      assert.equal(res.body.field, field);
    }
    assert.equal((await as('KITCHEN_STAFF')('POST', `/api/inpatients/${a.id}/charges`, { chargeType: 'OTHER', description: 'X', qty: '1', unitPrice: '1' })).status, 403);
    assert.equal((await nurse('GET', `/api/inpatients/${a.id}/charges`)).body.data.length, 0);
    assert.equal((await nurse('POST', '/api/inpatients/nope/charges', { chargeType: 'OTHER', description: 'X', qty: '1', unitPrice: '1' })).status, 404);
  });

  let invoiceNumber;
  let gloves;
  await t.test('finalising puts the pending charges and the ward days on one invoice, each once', async () => {
    gloves = (await add('Gloves', '2', '1500.5')).body;
    const gone = (await add('Drip set', '1', '8000')).body;
    assert.equal((await add('Wound suturing', '1', '25000', 'PROCEDURE')).status, 201);
    // A pending charge that goes leaves no trace.
    assert.equal((await nurse('DELETE', `/api/inpatients/charges/${gone.id}`)).status, 200);
    const pending = (await nurse('GET', `/api/inpatients/${a.id}/charges`)).body.data;
    assert.deepEqual(pending.map((c) => [c.description, c.qty, c.unitPrice]), [['Gloves', 2, '1500.5'], ['Wound suturing', 1, '25000']]);

    const res = await nurse('POST', `/api/inpatients/${a.id}/finalize-invoice`);
    assert.equal(res.status, 200, JSON.stringify(res.body));
    invoiceNumber = res.body.invoiceNumber;
    assert.ok(invoiceNumber);
    assert.equal(res.body.totalAmount, 50000 + 3001 + 25000);
    assert.equal((await nurse('GET', `/api/inpatients/${a.id}/charges`)).body.data.length, 0);
    const again = await nurse('POST', `/api/inpatients/${a.id}/finalize-invoice`);
    assert.equal(again.status, 409);

    const b = (await nurse('GET', `/api/inpatients/${a.id}/bill`)).body;
    assert.deepEqual(b.wardCharges, { dailyRate: 50000, daysAdmitted: 1, total: 50000 });
    assert.equal(b.invoices.length, 1);
    assert.deepEqual(b.invoices[0].items.map((i) => [i.description, i.quantity, i.unit_price, i.line_total]), [
      ['Ward Stay — Ward A (1 day)', 1, 50000, 50000], ['Gloves', 2, 1500.5, 3001], ['Wound suturing', 1, 25000, 25000]]);
    assert.deepEqual([b.invoicedTotal, b.totalPaid, b.totalBalance], [78001, 0, 78001]);
  });

  await t.test('a payment shows on the bill; an unpaid charge takes its line, a paid one is refused', async () => {
    const invoice = (await cashier('GET', `/api/invoices?search=${invoiceNumber}`)).body;
    const id = (invoice.data ?? invoice).find((i) => i.invoiceNumber === invoiceNumber).id;
    assert.equal((await cashier('POST', `/api/invoices/${id}/payments`, { amount: '50000.5', method: 'CASH' })).status, 201);
    let b = (await nurse('GET', `/api/inpatients/${a.id}/bill`)).body;
    assert.deepEqual([b.invoices[0].status, b.invoices[0].totalPaid, b.invoices[0].balance], ['PART_PAID', 50000.5, 28000.5]);
    assert.deepEqual(b.invoices[0].payments.map((p) => [p.method, Number(p.amount)]), [['CASH', 50000.5]]);
    assert.deepEqual([b.invoicedTotal, b.totalPaid, b.totalBalance], [78001, 50000.5, 28000.5]);

    const late = (await add('Dressing', '1', '10000', 'PROCEDURE')).body;
    assert.equal((await nurse('POST', `/api/inpatients/${a.id}/finalize-invoice`)).status, 200);
    assert.equal((await nurse('DELETE', `/api/inpatients/charges/${late.id}`)).status, 200);
    b = (await nurse('GET', `/api/inpatients/${a.id}/bill`)).body;
    assert.ok(!b.invoices[0].items.some((i) => i.description === 'Dressing'), 'its line went with it');
    assert.equal(b.invoicedTotal, 78001);
    assert.equal((await cashier('POST', `/api/invoices/${id}/payments`, { amount: '28000.5', method: 'CASH' })).status, 201);
    const refused = await nurse('DELETE', `/api/inpatients/charges/${gloves.id}`);
    assert.equal(refused.status, 409);
    assert.match(refused.body.message, /already been paid/);
    assert.ok((await nurse('GET', `/api/inpatients/${a.id}/bill`)).body.invoices[0].items.some((i) => i.description === 'Gloves'));
  });
});

test('pre-authorisations', async (t) => {
  const { main, sending: as } = await startWorld(t, { roles: ['NURSE', 'KITCHEN_STAFF', 'SITE_ADMIN'] });
  const admin = as('ORG_ADMIN');
  const nurse = as('NURSE');
  await admin('POST', '/api/patients', { id: 'P1', firstName: 'Grace', lastName: 'Nakato' });
  const ward = (await as('SITE_ADMIN')('POST', '/api/wards', { name: 'Ward A', wardType: 'GENERAL', dailyRate: '50000', siteId: main, totalBeds: 0 })).body;
  const bed = (await as('SITE_ADMIN')('POST', '/api/beds', { wardId: ward.id, bedNumber: 'B1', status: 'AVAILABLE' })).body;
  const a = (await nurse('POST', '/api/admissions', { patientId: 'P1', siteId: main, wardId: ward.id, bedId: bed.id, status: 'ADMITTED' })).body;
  const base = `/api/inpatients/${a.id}/preauthorisations`;

  await t.test('requested, approved with its reference, then expired; no other move', async () => {
    const p = (await nurse('POST', base, { insurerName: 'Jubilee', notes: '' })).body;
    assert.deepEqual([p.status, p.insurer_name, p.notes], ['REQUESTED', 'Jubilee', null]);
    assert.equal((await nurse('PATCH', `${base}/${p.id}`, { status: 'EXPIRED' })).status, 409);
    const approved = (await nurse('PATCH', `${base}/${p.id}`, { status: 'APPROVED', reference: 'JUB-778' })).body;
    assert.equal(approved.reference, 'JUB-778');
    assert.match(approved.valid_until, /^\d{4}-\d{2}-\d{2}T/);
    assert.equal((await nurse('PATCH', `${base}/${p.id}`, { status: 'DECLINED' })).status, 409);
    assert.equal((await nurse('PATCH', `${base}/${p.id}`, { status: 'EXPIRED' })).body.status, 'EXPIRED');
    const rows = (await nurse('GET', base)).body.data;
    assert.deepEqual(rows.map((r) => [r.insurer_name, r.status, r.reference]), [['Jubilee', 'EXPIRED', 'JUB-778']]);
  });

  await t.test('an empty insurer names its field; another admission\'s record is not found; no grant, no write', async () => {
    const res = await nurse('POST', base, { insurerName: '', notes: '' });
    assert.equal(res.status, 400);
    assert.equal(res.body.field, 'insurerName');
    const [p] = (await nurse('GET', base)).body.data;
    assert.equal((await nurse('PATCH', `/api/inpatients/other/preauthorisations/${p.id}`, { status: 'EXPIRED' })).status, 404);
    assert.equal((await as('KITCHEN_STAFF')('POST', base, { insurerName: 'X' })).status, 403);
    assert.equal((await nurse('GET', base)).body.data.length, 1);
  });
});

test('shift handovers', async (t) => {
  const { main, sending: as } = await startWorld(t, { roles: ['NURSE', 'DOCTOR', 'CASHIER'] });
  const nurse = as('NURSE');

  await t.test('a report is listed under its site and shift day, its author the sender', async () => {
    const res = await nurse('POST', '/api/clinical-handovers', { siteId: main, wardId: null, shiftDate: '2025-03-07', shiftType: 'NIGHT',
      handoverByUserId: 'someone-else', handoverToUserId: null,
      patientSummaries: [{ patientId: 'P1', patientName: 'Grace', keyIssues: ' Fever ', pendingActions: '', alerts: 'Fall risk' }], generalNotes: null });
    assert.equal(res.status, 201, JSON.stringify(res.body));
    assert.notEqual(res.body.handoverByUserId, 'someone-else');
    assert.ok(res.body.createdAt);
    assert.equal('generalNotes' in res.body, false);
    const day = (await as('DOCTOR')('GET', `/api/clinical-handovers?site_id=${main}&date=2025-03-07`)).body.data;
    assert.deepEqual(day.map((h) => [h.shiftType, h.patientSummaries[0].keyIssues, h.patientSummaries[0].pendingActions]), [['NIGHT', 'Fever', '']]);
    assert.equal((await nurse('GET', `/api/clinical-handovers?site_id=${main}&date=2025-03-08`)).body.data.length, 0);
    // People by name beside their ids: the author's account name, none for nobody taking over.
    assert.equal(typeof day[0].handoverByName, 'string');
    assert.ok(day[0].handoverByName.length > 0 && day[0].handoverByName !== day[0].handoverByUserId);
    assert.equal(res.body.handoverByName, day[0].handoverByName);
    assert.equal(day[0].handoverToName, null);
  });

  await t.test('bad input names its field; without the handover grant nothing is written', async () => {
    for (const [body, field] of [
      [{ siteId: main, shiftDate: '7/3/2025', shiftType: 'NIGHT' }, 'shiftDate'],
      [{ siteId: main, shiftDate: '2025-03-07', shiftType: 'LATE' }, 'shiftType'],
      [{ siteId: main, shiftDate: '2025-03-07', shiftType: 'NIGHT', wardId: 'nope' }, 'wardId'],
      [{ siteId: main, shiftDate: '2025-03-07', shiftType: 'NIGHT', patientSummaries: ['x'] }, 'patientSummaries[0]'],
    ]) {
      const res = await nurse('POST', '/api/clinical-handovers', body);
      assert.equal(res.status, 400, JSON.stringify(body));
      assert.equal(res.body.field, field);
    }
    assert.equal((await as('CASHIER')('POST', '/api/clinical-handovers', { siteId: main, shiftDate: '2025-03-07', shiftType: 'NIGHT' })).status, 403);
    assert.equal((await nurse('GET', `/api/clinical-handovers?site_id=${main}&date=2025-03-07`)).body.data.length, 1);
  });
});

test("the demo: the charted stay's bill holds a part-paid invoice with its seeded payment", async (t) => {
  const { sending } = await startDemoWorld(t, { password: 'demo password for the chart', who: ['nurse'] });
  const bill = (await sending('nurse')('GET', '/api/inpatients/demo-adm-ipd/bill')).body;
  const seeded = bill.invoices.find((i) => i.payments.some((p) => p.reference === 'MoMo Ref: MP240417'));
  assert.ok(seeded, JSON.stringify(bill.invoices));
  assert.deepEqual([seeded.status, seeded.totalAmount, seeded.totalPaid, seeded.balance], ['PART_PAID', 1500, 1000, 500]);
  assert.equal(bill.invoices.length, 1, 'the visit keeps one invoice');
  assert.ok(bill.totalBalance > 0);
});
