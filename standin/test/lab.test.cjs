'use strict';
// The laboratory queue's requests: the joined order list, the status step and
// the results post, with the role check on both writes.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld } = require('../testkit/world.cjs');

test('laboratory orders', async (t) => {
  const { main, clinic, as } = await startWorld(t, { roles: ['LAB_TECHNICIAN', 'CASHIER'], domain: 'lab.example' });
  const admin = as('ORG_ADMIN');
  const tech = as('LAB_TECHNICIAN');

  const patient = (await admin('POST', '/api/patients', { body: { firstName: 'Grace', lastName: 'N', patientCode: 'P1', sex: 'F' } })).body;
  const visit = (await admin('POST', '/api/visits', { body: { patientId: patient.id, siteId: main, visitType: 'LAB_ONLY', visitCode: 'W-1' } })).body;
  const other = (await admin('POST', '/api/visits', { body: { patientId: patient.id, siteId: clinic, visitType: 'OPD' } })).body;
  const placed = (await admin('POST', `/api/visits/${visit.id}/lab-orders`, { body: { testsJson: [{ name: 'Hb', price: '5000' }], urgency: 'ROUTINE' } })).body;
  await admin('POST', `/api/visits/${other.id}/lab-orders`, { body: { testsJson: [{ name: 'Hb' }] } });

  await t.test('the site list joins patient and visit, and a new order is ORDERED', async () => {
    const { status, body } = await tech('GET', `/api/lab-orders?site_id=${main}`);
    assert.equal(status, 200);
    assert.equal(body.data.length, 1);
    const [order] = body.data;
    assert.equal(order.id, placed.id);
    assert.equal(order.status, 'ORDERED');
    assert.equal(placed.status, 'ORDERED'); // stored so, for the visit and the dashboard too
    assert.equal((await admin('GET', `/api/visits/${visit.id}/lab-orders`)).body[0].status, 'ORDERED');
    assert.equal(order.patient.patientCode, patient.patientCode);
    assert.equal(order.visit.visitType, 'LAB_ONLY');
    assert.equal(order.invoicePaid, false);
    assert.deepEqual(order.results, []);
    // Without a site, the sites the user works at; another site's list is refused.
    assert.deepEqual((await tech('GET', '/api/lab-orders')).body.data.map((o) => o.id), [placed.id]);
    assert.equal((await tech('GET', `/api/lab-orders?site_id=${clinic}`)).status, 403);
  });

  await t.test('writes need the lab queue edit grant', async () => {
    const cashier = as('CASHIER');
    const refused = await cashier('PATCH', `/api/lab-orders/${placed.id}/status`, { body: { status: 'SAMPLE_COLLECTED' } });
    assert.deepEqual([refused.status, refused.body.code], [403, 'FORBIDDEN']);
    const post = await cashier('POST', `/api/lab-orders/${placed.id}/results`, { body: { resultJson: [] } });
    assert.equal(post.status, 403);
    const bad = await tech('PATCH', `/api/lab-orders/${placed.id}/status`, { body: { status: 'DONE' } });
    assert.equal(bad.status, 400);
    const ok = await tech('PATCH', `/api/lab-orders/${placed.id}/status`, { body: { status: 'SAMPLE_COLLECTED' } });
    assert.equal(ok.body.status, 'SAMPLE_COLLECTED');
    assert.equal((await tech('PATCH', '/api/lab-orders/nope/status', { body: { status: 'ORDERED' } })).status, 404);
  });

  await t.test('a partial save keeps the status; completion finishes the same record', async () => {
    const entry = (result) => ({ testName: 'Hb', result, unit: 'g/dL', referenceRange: '12-16', flag: 'NORMAL' });
    // A walk-in laboratory visit is resulted once its invoice is paid.
    const [invoice] = (await admin('GET', `/api/visits/${visit.id}`)).body.invoices;
    assert.equal((await admin('POST', `/api/invoices/${invoice.id}/payments`, { body: { amount: '5000', method: 'CASH' } })).status, 201);
    await tech('POST', `/api/lab-orders/${placed.id}/results`, { body: { resultJson: [entry('13')], additionalNotes: null, partial: true } });
    let [order] = (await tech('GET', `/api/lab-orders?site_id=${main}`)).body.data;
    assert.equal(order.status, 'SAMPLE_COLLECTED');
    assert.equal(order.results.length, 1);
    assert.equal(order.results[0].resultJson[0].result, '13');

    await tech('POST', `/api/lab-orders/${placed.id}/results`, { body: { resultJson: [entry('14')], additionalNotes: 'ok' } });
    [order] = (await tech('GET', `/api/lab-orders?site_id=${main}`)).body.data;
    assert.equal(order.status, 'COMPLETED');
    assert.ok(order.completedAt);
    assert.equal(order.results.length, 1);
    assert.equal(order.results[0].resultJson[0].result, '14');
    assert.equal(order.results[0].additionalNotes, 'ok');
    assert.equal(order.results[0].enteredByName, 'Test lab_technician');
    assert.ok(order.results[0].createdAt);
  });
});

test('imaging requests', async (t) => {
  const { main, as } = await startWorld(t, { roles: ['RADIOLOGIST', 'LAB_TECHNICIAN'], domain: 'img.example' });
  const admin = as('ORG_ADMIN');
  const rad = as('RADIOLOGIST');

  const patient = (await admin('POST', '/api/patients', { body: { firstName: 'Ann', lastName: 'B', patientCode: 'P7' } })).body;
  const visit = (await admin('POST', '/api/visits', { body: { patientId: patient.id, siteId: main, visitCode: 'V-7' } })).body;
  const placed = await admin('POST', '/api/radiology-orders', {
    body: { visitId: visit.id, examType: 'XRAY', bodyPart: 'Chest', urgency: 'URGENT', clinicalIndication: 'cough' },
  });
  assert.equal(placed.status, 201);
  assert.equal(placed.body.status, 'REQUESTED');
  const id = placed.body.id;

  await t.test('the inbox answers in snake case, by site and status', async () => {
    const all = (await rad('GET', `/api/imaging/inbox?siteId=${main}`)).body.data;
    assert.equal(all.length, 1);
    assert.deepEqual(
      { type: all[0].type, body_part: all[0].body_part, priority: all[0].priority, clinical_notes: all[0].clinical_notes,
        patient_name: all[0].patient_name, patient_code: all[0].patient_code, visit_code: all[0].visit_code },
      { type: 'XRAY', body_part: 'Chest', priority: 'URGENT', clinical_notes: 'cough', patient_name: 'Ann B',
        patient_code: patient.patientCode, visit_code: visit.visitCode });
    assert.equal((await rad('GET', `/api/imaging/inbox?siteId=${main}&status=DONE`)).body.data.length, 0);
  });

  await t.test('schedule, done and a critical report; writes need the radiology grant', async () => {
    const refused = await as('LAB_TECHNICIAN')('PATCH', `/api/imaging/requests/${id}/status`, { body: { status: 'DONE' } });
    assert.equal(refused.status, 403);
    await rad('PATCH', `/api/imaging/requests/${id}/schedule`, { body: { scheduledFor: '2025-03-05T06:00:00.000Z' } });
    let detail = (await rad('GET', `/api/imaging/requests/${id}`)).body;
    assert.equal(detail.status, 'SCHEDULED');
    assert.equal(detail.scheduled_for, '2025-03-05T06:00:00.000Z');
    await rad('PATCH', `/api/imaging/requests/${id}/status`, { body: { status: 'DONE' } });
    const sent = await rad('POST', `/api/imaging/requests/${id}/report`, {
      body: { reportText: ' Large pneumothorax ', critical: true, criticalFinding: 'Tension pneumothorax' },
    });
    assert.equal(sent.status, 200);
    detail = (await rad('GET', `/api/imaging/requests/${id}`)).body;
    assert.equal(detail.status, 'REPORTED');
    assert.equal(detail.reports.length, 1);
    assert.equal(detail.reports[0].report_text, ' Large pneumothorax ');
    assert.equal(detail.reports[0].critical_finding, 'Tension pneumothorax');
    assert.equal((await rad('GET', '/api/imaging/requests/none')).status, 404);
  });
});

test('critical-result alert rules', async (t) => {
  const { main, as } = await startWorld(t, { roles: ['LAB_TECHNICIAN', 'CASHIER', 'MEDICAL_DIRECTOR'], domain: 'crit.example' });
  const md = as('MEDICAL_DIRECTOR');
  const tech = as('LAB_TECHNICIAN');

  await t.test('a limit acts only once a named reviewer approves it; retiring keeps it out', async () => {
    assert.equal((await as('CASHIER')('POST', '/api/critical-alerts/limits', { body: { parameterName: 'K', highLimit: '6' } })).status, 403);
    assert.equal((await md('POST', '/api/critical-alerts/limits', { body: { parameterName: 'Potassium', lowLimit: 'x' } })).status, 400);
    const saved = await md('POST', '/api/critical-alerts/limits', {
      body: { parameterName: 'Potassium', unit: 'mmol/L', lowLimit: '', highLimit: '6.5' },
    });
    assert.equal(saved.status, 201);
    assert.equal(saved.body.approved, false);
    assert.equal(saved.body.lowLimit, null);

    // Not approved yet: a high potassium raises nothing.
    const patient = (await md('POST', '/api/patients', { body: { firstName: 'Ann', lastName: 'B' } })).body;
    const visit = (await md('POST', '/api/visits', { body: { patientId: patient.id, siteId: main, visitCode: 'V-9' } })).body;
    const order = (await md('POST', `/api/visits/${visit.id}/lab-orders`, { body: { testsJson: ['Potassium'] } })).body;
    const k = (v) => ({ resultJson: [{ testName: 'Potassium', result: v, unit: 'mmol/L' }] });
    await tech('POST', `/api/lab-orders/${order.id}/results`, { body: k('7.0') });
    assert.deepEqual((await tech('GET', '/api/critical-alerts?status=OPEN')).body.data, []);

    const refused = await md('POST', `/api/critical-alerts/limits/${saved.body.id}/approve`, { body: { reviewerName: ' ', reason: '' } });
    assert.equal(refused.status, 400);
    await md('POST', `/api/critical-alerts/limits/${saved.body.id}/approve`, { body: { reviewerName: 'Dr Okot', reason: 'policy' } });
    const second = (await md('POST', `/api/visits/${visit.id}/lab-orders`, { body: { testsJson: ['Potassium'] } })).body;
    await tech('POST', `/api/lab-orders/${second.id}/results`, { body: k('7.0') });
    const open = (await as('CASHIER')('GET', '/api/critical-alerts?status=OPEN')).body.data;
    assert.equal(open.length, 1);
    assert.equal(open[0].parameter, 'Potassium');
    assert.equal(open[0].patientName, 'Ann B');
    assert.equal(open[0].visitCode, visit.visitCode);
    assert.equal((await tech('GET', `/api/critical-alerts/by-visit/${visit.id}`)).body.data.length, 1);

    // Anyone signed in acknowledges, once.
    const ack = await as('CASHIER')('POST', `/api/critical-alerts/${open[0].id}/acknowledge`, { body: { note: 'called ward' } });
    assert.equal(ack.body.status, 'ACKNOWLEDGED');
    assert.equal((await tech('POST', `/api/critical-alerts/${open[0].id}/acknowledge`, { body: {} })).status, 409);
    assert.deepEqual((await tech('GET', '/api/critical-alerts?status=OPEN')).body.data, []);
    // The visit still lists it, acknowledged, with the note.
    const ofVisit = (await tech('GET', `/api/critical-alerts/by-visit/${visit.id}`)).body.data;
    assert.deepEqual(ofVisit.map((a) => [a.id, a.status, a.acknowledgementNote]), [[open[0].id, 'ACKNOWLEDGED', 'called ward']]);

    await md('DELETE', `/api/critical-alerts/limits/${saved.body.id}`);
    const limits = (await md('GET', '/api/critical-alerts/limits')).body.data;
    assert.equal(limits.find((l) => l.id === saved.body.id).isActive, false);
  });

  await t.test('settings: escalation minutes and the imaging approval', async () => {
    assert.equal((await md('PUT', '/api/critical-alerts/settings', { body: { escalationMinutes: '30' } })).status, 400);
    await md('PUT', '/api/critical-alerts/settings', { body: { escalationMinutes: 30 } });
    assert.equal((await md('POST', '/api/critical-alerts/settings/imaging-approval', { body: { approved: true } })).status, 400);
    await md('POST', '/api/critical-alerts/settings/imaging-approval', { body: { approved: true, reviewerName: 'Dr Okot', reason: 'r' } });
    assert.deepEqual((await tech('GET', '/api/critical-alerts/settings')).body,
      { escalationMinutes: 30, imagingApproved: true, imagingReviewerName: 'Dr Okot' });
    await md('POST', '/api/critical-alerts/settings/imaging-approval', { body: { approved: false } });
    assert.equal((await tech('GET', '/api/critical-alerts/settings')).body.imagingApproved, false);
  });
});

test('stock movements and reorder alerts', async (t) => {
  const { main, as } = await startWorld(t, { roles: ['LAB_TECHNICIAN', 'CASHIER'], domain: 'stock.example' });
  const tech = as('LAB_TECHNICIAN');
  const item = (await as('ORG_ADMIN')('POST', '/api/items', { body: { name: 'Slides', sku: 'LAB-SLIDES', reorderLevel: 5, siteId: main } })).body;
  await as('ORG_ADMIN')('POST', '/api/inventory', { body: { itemId: item.id, batchNo: 'LATE', qtyOnHand: 4, expiryDate: '2030-01-01', siteId: main } });
  await as('ORG_ADMIN')('POST', '/api/inventory', { body: { itemId: item.id, batchNo: 'EARLY', qtyOnHand: 3, expiryDate: '2027-01-01', siteId: main } });
  const batches = async () => Object.fromEntries(((r) => r.data ?? r)((await tech('GET', `/api/inventory?site_id=${main}`)).body).map((b) => [b.batchNo, b.qtyOnHand]));
  const moveBy = (type, qty, role = 'LAB_TECHNICIAN') => as(role)('POST', '/api/stock-movements', { body: { itemId: item.id, type, qty, reason: 'r', siteId: main } });

  assert.equal((await moveBy('ADJUSTMENT_MINUS', 1, 'CASHIER')).status, 403);
  assert.equal((await moveBy('ADJUSTMENT_MINUS', 2.5)).status, 400);
  assert.equal((await moveBy('ADJUSTMENT_MINUS', -3)).status, 400);
  assert.equal((await moveBy('ADJUSTMENT_MINUS', 8)).status, 409);
  assert.deepEqual(await batches(), { LATE: 4, EARLY: 3 });
  assert.equal((await moveBy('ADJUSTMENT_MINUS', 5)).status, 201);
  assert.deepEqual(await batches(), { LATE: 2, EARLY: 0 }); // earliest expiry drawn first

  const alerts = (await tech('GET', `/api/inventory/reorder-alerts?site_id=${main}`)).body.data;
  assert.equal(alerts.length, 1);
  assert.deepEqual([alerts[0].name, alerts[0].currentQty, alerts[0].reorderLevel, alerts[0].current_stock, alerts[0].reorder_level],
    ['Slides', 2, 5, 2, 5]);
  await moveBy('RECEIVE', 10);
  assert.equal((await tech('GET', `/api/inventory/reorder-alerts?site_id=${main}`)).body.data.length, 0);
});
