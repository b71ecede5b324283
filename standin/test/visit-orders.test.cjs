'use strict';
// Orders that cross from the visit to the laboratory, imaging and billing: a lab order moves the
// visit and charges its tests, results come back in the rows the visit reads, a deleted order
// takes its unpaid charge along, walk-in results wait for payment, a critical value raises one
// alert; imaging orders are checked and carry their report back to the visit; the front desk's
// shift summary counts the payments its user took.

const test = require('node:test');
const assert = require('node:assert/strict');
const { runSql } = require('../testkit/accounts.cjs');
const { startWorld } = require('../testkit/world.cjs');

const ROLES = ['DOCTOR', 'LAB_TECHNICIAN', 'CASHIER', 'RADIOLOGIST', 'MEDICAL_DIRECTOR', 'SITE_ADMIN'];

async function clinic(t) {
  const world = await startWorld(t, { roles: ROLES, domain: 'orders.example' });
  const admin = world.as('ORG_ADMIN');
  let n = 0;
  // A patient and a visit of the main site; `extra` goes into the visit's body.
  world.visit = async (extra = {}) => {
    n += 1;
    await admin('POST', '/api/patients', { body: { id: `P${n}`, firstName: 'Amina', lastName: `Nakato${n}`, patientCode: `PT-${n}` } });
    const made = await admin('POST', '/api/visits', { body: { patientId: `P${n}`, siteId: world.main, status: 'IN_CONSULT', ...extra } });
    assert.equal(made.status, 201, JSON.stringify(made.body));
    return made.body;
  };
  world.invoiceOf = async (visitId) => (await admin('GET', `/api/visits/${visitId}`)).body.invoices[0] ?? null;
  world.records = () => runSql(world.dataDir, 'records.sqlite', 'SELECT COUNT(*) AS n FROM records').n;
  return world;
}

test('laboratory orders placed from a visit', async (t) => {
  const { as, visit, invoiceOf, clinic: clinicSite } = await clinic(t);
  const doctor = as('DOCTOR');
  const tech = as('LAB_TECHNICIAN');
  const cashier = as('CASHIER');
  const order = async (visitId, testsJson) => {
    const res = await doctor('POST', `/api/visits/${visitId}/lab-orders`, { body: { testsJson } });
    assert.equal(res.status, 201, JSON.stringify(res.body));
    return res.body;
  };

  await t.test('an order moves the visit to LAB_REQUESTED and charges each priced test under the order', async () => {
    const v = await visit();
    const placed = await order(v.id, [{ name: 'Full blood count', code: 'FBC', price: '15000' }, { name: 'Malaria RDT', code: '', price: '' }]);
    assert.equal(placed.status, 'ORDERED');
    const read = (await doctor('GET', `/api/visits/${v.id}`)).body;
    assert.equal(read.status, 'LAB_REQUESTED');
    const lines = read.invoices[0].items.filter((i) => i.sourceRef);
    assert.deepEqual(lines.map((i) => [i.description, i.unitPrice, i.quantity, i.sourceRef]),
      [['Full blood count', 15000, 1, `lab-order:${placed.id}`]]);

    // A visit of a site the doctor does not work at is neither read nor written.
    const away = (await as('ORG_ADMIN')('POST', '/api/visits', { body: { patientId: v.patientId, siteId: clinicSite } })).body;
    assert.equal((await doctor('POST', `/api/visits/${away.id}/lab-orders`, { body: { testsJson: ['Hb'] } })).status, 404);
    assert.equal((await doctor('GET', `/api/visits/${away.id}/lab-orders`)).status, 404);

    // A closed visit stays closed when the laboratory's own dialog orders on it.
    const closed = await visit({ status: 'CLOSED' });
    await order(closed.id, ['Hb']);
    assert.equal((await doctor('GET', `/api/visits/${closed.id}`)).body.status, 'CLOSED');
  });

  await t.test('the visit reads each order\'s testName and result rows; the queue keeps the result records', async () => {
    const v = await visit();
    const placed = await order(v.id, [{ name: 'Electrolytes' }, { name: 'Hb' }]);
    const results = [
      { testName: 'Electrolytes', result: '', unit: '', referenceRange: '', flag: 'NORMAL', resultType: 'PANEL', isPanel: true,
        parameters: [{ name: 'Sodium', result: '140', unit: 'mmol/L', referenceRange: '135-145', flag: 'NORMAL', resultType: 'NUMERIC' },
          { name: 'Chloride', result: '', unit: 'mmol/L', referenceRange: '', flag: 'NORMAL', resultType: 'NUMERIC' }] },
      { testName: 'Hb', result: '9.1', unit: 'g/dL', referenceRange: '12-16', flag: 'LOW', resultType: 'NUMERIC', isPanel: false },
    ];
    const posted = await tech('POST', `/api/lab-orders/${placed.id}/results`, { body: { resultJson: results, additionalNotes: null } });
    assert.equal(posted.status, 200, JSON.stringify(posted.body));

    const [row] = (await doctor('GET', `/api/visits/${v.id}/lab-orders`)).body;
    assert.equal(row.testName, 'Electrolytes, Hb');
    assert.equal(row.status, 'COMPLETED');
    assert.deepEqual(row.results, [
      { parameterName: 'Sodium', value: '140', unit: 'mmol/L', referenceRange: '135-145', flag: 'NORMAL' },
      { parameterName: 'Hb', value: '9.1', unit: 'g/dL', referenceRange: '12-16', flag: 'LOW' },
    ], 'one row per value written; an empty parameter shows nothing');
    assert.deepEqual((await doctor('GET', `/api/visits/${v.id}`)).body.labOrders.map((o) => o.testName), ['Electrolytes, Hb']);

    const queued = (await tech('GET', '/api/lab-orders')).body.data.find((o) => o.id === placed.id);
    assert.equal(queued.results.length, 1);
    assert.equal(queued.results[0].resultJson[1].result, '9.1');
    assert.equal(queued.results[0].resultJson[0].parameters[0].name, 'Sodium');
  });

  await t.test('deleting an unpaid order takes its charge off; a paid one is refused and stays', async () => {
    const v = await visit();
    const unpaid = await order(v.id, [{ name: 'Lipid profile', price: '30000' }]);
    const before = await invoiceOf(v.id);
    assert.equal(before.totalAmount, 30000);
    assert.equal((await doctor('DELETE', `/api/lab-orders/${unpaid.id}`, { body: { reason: 'ordered twice' } })).status, 200);
    const after = await invoiceOf(v.id);
    assert.deepEqual([after.items.length, after.totalAmount], [0, 0]);

    const paid = await order(v.id, [{ name: 'Lipid profile', price: '30000' }]);
    const invoice = await invoiceOf(v.id);
    assert.equal((await cashier('POST', `/api/invoices/${invoice.id}/payments`, { body: { amount: '30000', method: 'CASH' } })).status, 201);
    const refused = await doctor('DELETE', `/api/lab-orders/${paid.id}`, { body: { reason: 'not needed' } });
    assert.equal(refused.status, 409);
    assert.equal(refused.body.code, 'LINE_PAID');
    assert.match(refused.body.message, /already been paid/);
    assert.deepEqual((await doctor('GET', `/api/visits/${v.id}/lab-orders`)).body.map((o) => o.id), [paid.id]);
    assert.equal((await invoiceOf(v.id)).totalAmount, 30000);
  });

  await t.test('a walk-in order takes no results, single or complete, until its invoice is paid', async () => {
    const v = await visit({ visitType: 'LAB_ONLY', status: 'REGISTERED' });
    const placed = await order(v.id, [{ name: 'Hb', price: '5000' }]);
    await tech('PATCH', `/api/lab-orders/${placed.id}/status`, { body: { status: 'SAMPLE_COLLECTED' } });
    const entry = { resultJson: [{ testName: 'Hb', result: '13', unit: 'g/dL', flag: 'NORMAL', isPanel: false }], additionalNotes: null };
    for (const body of [{ ...entry, partial: true }, entry]) {
      const refused = await tech('POST', `/api/lab-orders/${placed.id}/results`, { body });
      assert.deepEqual([refused.status, refused.body.code], [409, 'PAYMENT_REQUIRED']);
    }
    const queued = () => tech('GET', '/api/lab-orders').then((r) => r.body.data.find((o) => o.id === placed.id));
    assert.deepEqual([(await queued()).invoicePaid, (await queued()).results], [false, []]);

    const invoice = await invoiceOf(v.id);
    await cashier('POST', `/api/invoices/${invoice.id}/payments`, { body: { amount: '5000', method: 'MOMO_MANUAL' } });
    assert.equal((await tech('POST', `/api/lab-orders/${placed.id}/results`, { body: entry })).status, 200);
    assert.equal((await queued()).status, 'COMPLETED');
  });

  await t.test('a panel value beyond an approved critical limit raises one open alert for its visit', async () => {
    const md = as('MEDICAL_DIRECTOR');
    const limit = (await md('POST', '/api/critical-alerts/limits', { body: { parameterName: 'Potassium', unit: 'mmol/L', highLimit: '6.5' } })).body;
    await md('POST', `/api/critical-alerts/limits/${limit.id}/approve`, { body: { reviewerName: 'Dr Okot', reason: 'policy' } });
    const v = await visit();
    const panel = (k) => ({ resultJson: [{ testName: 'Electrolytes', isPanel: true, resultType: 'PANEL',
      parameters: [{ name: 'Sodium', result: '139', unit: 'mmol/L' }, { name: 'Potassium', result: k, unit: 'mmol/L' }] }] });
    const first = await order(v.id, ['Electrolytes']);
    assert.equal((await tech('POST', `/api/lab-orders/${first.id}/results`, { body: panel('7.1') })).status, 200);
    // Posted again, and a second order of the same visit as high: still the one open alert.
    await tech('POST', `/api/lab-orders/${first.id}/results`, { body: panel('7.1') });
    const second = await order(v.id, ['Electrolytes']);
    await tech('POST', `/api/lab-orders/${second.id}/results`, { body: panel('7.4') });
    for (let i = 0; i < 3; i += 1) {
      const alerts = (await doctor('GET', `/api/critical-alerts/by-visit/${v.id}`)).body.data;
      assert.deepEqual(alerts.map((a) => [a.status, a.parameter, a.detail]), [['OPEN', 'Potassium', 'Potassium 7.1 mmol/L']]);
    }
    assert.equal((await doctor('GET', '/api/critical-alerts?status=OPEN')).body.data.filter((a) => a.visitId === v.id).length, 1);
    // A value inside the limit raises nothing.
    const calm = await visit();
    const ok = await order(calm.id, ['Electrolytes']);
    await tech('POST', `/api/lab-orders/${ok.id}/results`, { body: panel('4.2') });
    assert.deepEqual((await doctor('GET', `/api/critical-alerts/by-visit/${calm.id}`)).body.data, []);
  });
});

test('imaging orders of a visit', async (t) => {
  const { as, visit, invoiceOf, records, clinic: clinicSite } = await clinic(t);
  const doctor = as('DOCTOR');
  const rad = as('RADIOLOGIST');
  const v = await visit();
  const good = { visitId: v.id, patientId: v.patientId, siteId: v.siteId, organizationId: null, orderingDoctorId: null,
    examType: 'XRAY', bodyPart: 'Chest PA', clinicalIndication: null, urgency: 'ROUTINE', price: '25000' };

  await t.test('an unknown visit, a blank body part or a price that is no amount is refused by name; nothing is stored', async () => {
    const cases = [
      [{ visitId: 'no-such-visit' }, 'visitId'],
      [{ visitId: null }, 'visitId'],
      [{ bodyPart: '   ' }, 'bodyPart'],
      [{ price: 'abc' }, 'price'],
      [{ price: '1e9' }, 'price'],
      [{ price: '-5' }, 'price'],
      [{ examType: 'XRAYS' }, 'examType'],
      [{ bodyPart: 'Chest\u0000' }, 'bodyPart'],
      [{ clinicalIndication: 'x'.repeat(20001) }, 'clinicalIndication'],
    ];
    const before = records();
    for (const [change, field] of cases) {
      const res = await doctor('POST', '/api/radiology-orders', { body: { ...good, ...change } });
      assert.equal(res.status, 400, `${JSON.stringify(change).slice(0, 60)}: ${res.status}`);
      assert.equal(res.body.field, field, JSON.stringify(res.body));
    }
    assert.equal(records(), before);
  });

  await t.test('a report written in the inbox reaches the visit\'s list; its charge is named by the order', async () => {
    const placed = await doctor('POST', '/api/radiology-orders', { body: good });
    assert.equal(placed.status, 201);
    assert.equal(placed.body.price, '25000');
    const id = placed.body.id;
    await rad('POST', `/api/imaging/requests/${id}/report`, { body: { reportText: 'No consolidation. Heart size normal.', critical: false } });
    const [listed] = (await doctor('GET', `/api/radiology-orders?visit_id=${v.id}`)).body.data;
    assert.equal(listed.status, 'REPORTED');
    assert.equal(listed.findings, 'No consolidation. Heart size normal.');
    assert.equal(listed.reportText, 'No consolidation. Heart size normal.');
    assert.equal(listed.studyType, 'XRAY');

    // Another site's studies are not listed to the doctor of this one.
    const away = (await as('ORG_ADMIN')('POST', '/api/visits', { body: { patientId: v.patientId, siteId: clinicSite } })).body;
    await as('ORG_ADMIN')('POST', '/api/radiology-orders', { body: { ...good, visitId: away.id } });
    assert.deepEqual((await doctor('GET', '/api/radiology-orders')).body.data.map((o) => o.visitId), [v.id]);

    const other = (await doctor('POST', '/api/radiology-orders', { body: { ...good, bodyPart: 'Abdomen' } })).body;
    assert.equal((await doctor('POST', `/api/radiology-orders/${other.id}/add-to-invoice`)).status, 200);
    const line = (await invoiceOf(v.id)).items.find((i) => i.sourceRef === `radiology-order:${other.id}`);
    assert.equal(line.unitPrice, 25000);
    // Cancelling the study takes its unpaid line off.
    assert.equal((await doctor('DELETE', `/api/radiology-orders/${other.id}`)).body.status, 'CANCELLED');
    assert.equal((await invoiceOf(v.id)).items.some((i) => i.sourceRef === `radiology-order:${other.id}`), false);
  });
});

test('the shift summary counts every payment its user took, by method', async (t) => {
  const { as, main, visit, invoiceOf } = await clinic(t);
  const admin = as('ORG_ADMIN');
  // A desk user who takes payments and reads the reception's summary.
  const cashier = as('SITE_ADMIN');
  const v = await visit();
  await admin('POST', `/api/visits/${v.id}/lab-orders`, { body: { testsJson: [{ name: 'FBC', price: '60000.50' }] } });
  const invoice = await invoiceOf(v.id);
  const pay = (who, amount, method) => who('POST', `/api/invoices/${invoice.id}/payments`, { body: { amount, method } });
  assert.equal((await pay(cashier, '10000.25', 'CASH')).status, 201);
  assert.equal((await pay(cashier, '20000.25', 'CASH')).status, 201);
  assert.equal((await pay(cashier, '5000', 'MOMO_MANUAL')).status, 201);
  assert.equal((await pay(admin, '25000', 'CARD_MANUAL')).status, 201);

  const pad = (x) => String(x).padStart(2, '0');
  const d = new Date();
  const query = `site_id=${main}&date=${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}&shiftStart=00:00&shiftEnd=00:00`;
  const summary = async (who) => (await who('GET', `/api/reception/shift-summary?${query}`)).body;
  const mine = await summary(cashier);
  assert.equal(mine.summary.paymentsCollected, '35000.50');
  assert.deepEqual(mine.breakdowns.paymentsByMethod, [{ method: 'CASH', amount: '30000.50' }, { method: 'MOMO_MANUAL', amount: '5000.00' }]);
  const theirs = await summary(admin);
  assert.deepEqual(theirs.breakdowns.paymentsByMethod, [{ method: 'CARD_MANUAL', amount: '25000.00' }]);
});

test('bad input on visit writes is refused by name and stores nothing', async (t) => {
  const { as, main, visit, records } = await clinic(t);
  const admin = as('ORG_ADMIN');
  const v = await visit();
  const order = (await admin('POST', `/api/visits/${v.id}/lab-orders`, { body: { testsJson: ['Hb'] } })).body;
  const triage = (await admin('POST', `/api/visits/${v.id}/triage`, { body: { vitalsJson: { weight: '70' }, notes: '' } })).body;
  const note = (await admin('POST', `/api/visits/${v.id}/doctor-note`, { body: { complaints: 'Cough' } })).body;
  const long = 'x'.repeat(20001);
  const newVisit = { patientId: v.patientId, siteId: main };
  const cases = [
    ['POST', '/api/visits', {}, 'patientId'],
    ['POST', '/api/visits', { ...newVisit, patientId: 'nobody' }, 'patientId'],
    ['POST', '/api/visits', { ...newVisit, patientId: { id: 'P1' } }, 'patientId'],
    ['POST', '/api/visits', { ...newVisit, siteId: 'bogus-site' }, 'siteId'],
    ['POST', '/api/visits', { ...newVisit, visitDate: '31/31/2025' }, 'visitDate'],
    ['POST', '/api/visits', { ...newVisit, visitDate: '2025-02-30' }, 'visitDate'],
    ['POST', '/api/visits', { ...newVisit, coPayPercent: '150' }, 'coPayPercent'],
    ['POST', '/api/visits', { ...newVisit, coPayPercent: '1e2' }, 'coPayPercent'],
    ['POST', '/api/visits', { ...newVisit, status: 'DONE' }, 'status'],
    ['POST', '/api/visits', { ...newVisit, billNo: 'A\u001b[2J' }, 'billNo'],
    ['POST', '/api/visits', { ...newVisit, notes: long }, 'notes'],
    ['POST', '/api/visits', { ...newVisit, anything: 'a\u0000b' }, 'anything'],
    ['POST', `/api/visits/${v.id}/triage`, { vitalsJson: '{"weight":"70"}' }, 'vitalsJson'],
    ['POST', `/api/visits/${v.id}/triage`, { vitalsJson: [70] }, 'vitalsJson'],
    ['POST', `/api/visits/${v.id}/triage`, { vitalsJson: { weight: '1e9' } }, 'vitalsJson.weight'],
    ['POST', `/api/visits/${v.id}/triage`, { vitalsJson: { pulse: '-5' } }, 'vitalsJson.pulse'],
    ['POST', `/api/visits/${v.id}/triage`, { vitalsJson: { temperature: '37,5' } }, 'vitalsJson.temperature'],
    ['POST', `/api/visits/${v.id}/triage`, { vitalsJson: { bloodPressure: { s: 120 } } }, 'vitalsJson.bloodPressure'],
    ['POST', `/api/visits/${v.id}/triage`, { vitalsJson: {}, notes: long }, 'notes'],
    ['PATCH', `/api/triage-notes/${triage.id}`, { vitalsJson: 'high' }, 'vitalsJson'],
    ['POST', `/api/visits/${v.id}/doctor-note`, { complaints: 'a\u0000' }, 'complaints'],
    ['POST', `/api/visits/${v.id}/doctor-note`, { plan: long }, 'plan'],
    ['POST', `/api/visits/${v.id}/doctor-note`, { clinicalDataJson: 'ros' }, 'clinicalDataJson'],
    ['PATCH', `/api/doctor-notes/${note.id}`, { assessment: 42 }, 'assessment'],
    ['POST', `/api/visits/${v.id}/diagnoses`, { description: 'Malaria\u001b' }, 'description'],
    ['POST', `/api/visits/${v.id}/diagnoses`, { description: 'Malaria', icdCode: ['B54'] }, 'icdCode'],
    ['POST', `/api/visits/${v.id}/lab-orders`, { testsJson: '["Hb"]' }, 'testsJson'],
    ['POST', `/api/visits/${v.id}/lab-orders`, { testsJson: [] }, 'testsJson'],
    ['POST', `/api/visits/${v.id}/lab-orders`, { testsJson: [{ name: ' ' }] }, 'testsJson[0].name'],
    ['POST', `/api/visits/${v.id}/lab-orders`, { testsJson: [{ name: 'Hb', price: 'abc' }] }, 'testsJson[0].price'],
    ['POST', `/api/visits/${v.id}/lab-orders`, { testsJson: ['Hb'], urgency: 'SOON' }, 'urgency'],
    ['POST', `/api/lab-orders/${order.id}/results`, { resultJson: { testName: 'Hb', result: '13' } }, 'resultJson'],
    ['POST', `/api/lab-orders/${order.id}/results`, { resultJson: 'done' }, 'resultJson'],
    ['POST', `/api/lab-orders/${order.id}/results`, { resultJson: [7] }, 'resultJson[0]'],
    ['POST', `/api/lab-orders/${order.id}/results`, { resultJson: [{ testName: 'Panel', isPanel: true, parameters: [{ name: 'K', result: {} }] }] },
      'resultJson[0].parameters[0].result'],
    ['POST', `/api/visits/${v.id}/lab-orders`, { testsJson: [42] }, 'testsJson[0]'],
    ['POST', `/api/lab-orders/${order.id}/results`, { resultJson: [{ testName: 'Hb', result: 'a\u0000' }] }, 'resultJson[0].result'],
    ['POST', `/api/lab-orders/${order.id}/results`, { resultJson: [{ testName: 'Hb', flag: 'BAD' }] }, 'resultJson[0].flag'],
    ['POST', `/api/lab-orders/${order.id}/results`, { resultJson: [], additionalNotes: long }, 'additionalNotes'],
    ['DELETE', `/api/lab-orders/${order.id}`, { reason: 'a\u0000' }, 'reason'],
    ['DELETE', `/api/visits/${v.id}`, { reason: long }, 'reason'],
    ['PATCH', `/api/visits/${v.id}/billing`, { billMode: 'CASH', correctionReason: 'r', billNo: 'x\u0007' }, 'billNo'],
    ['PATCH', `/api/visits/${v.id}/billing`, { billMode: 'INSURANCE', correctionReason: 'r', insuranceCoverage: '0x10' }, 'insuranceCoverage'],
    ['POST', '/api/sms/quick-send', { phone: '0772\u0000', message: 'hi' }, 'phone'],
    ['POST', '/api/sms/quick-send', { phone: '0772', message: long }, 'message'],
  ];
  const before = records();
  for (const [method, path, body, field] of cases) {
    const res = await admin(method, path, { body });
    const what = `${method} ${path} ${JSON.stringify(body).slice(0, 80)}`;
    assert.ok(res.status >= 400 && res.status < 500, `${what}: ${res.status}`);
    assert.equal(res.body.field, field, `${what}: ${JSON.stringify(res.body)}`);
  }
  assert.equal(records(), before, 'no refused write stored anything');
  // The order was not completed by a results post that was not a list.
  assert.equal((await admin('GET', `/api/visits/${v.id}/lab-orders`)).body[0].status, 'ORDERED');
});
