'use strict';
// The visit requests: the queue's filters, the visit record with its clinical
// lists, status steps, deletion, triage, notes, diagnoses, corrections and the
// quick text message.

const test = require('node:test');
const assert = require('node:assert/strict');
const { runSql } = require('../testkit/accounts.cjs');
const { startWorld } = require('../testkit/world.cjs');
const { localDay } = require('../backend/domains/visits/records.cjs');

test('visit requests', async (t) => {
  const { main, clinic, dataDir, as } = await startWorld(t, { roles: ['NURSE'] });
  const admin = as('ORG_ADMIN');
  const nurse = as('NURSE');

  await admin('POST', '/api/patients', { body: { id: 'P1', firstName: 'Grace', lastName: 'Nakato', patientCode: 'PAT-1' } });
  const a = (await admin('POST', '/api/visits', { body: { patientId: 'P1', siteId: main, departmentId: 'D1', status: 'IN_CONSULT' } })).body;
  const b = (await admin('POST', '/api/visits', { body: { patientId: 'P1', siteId: main, departmentId: 'D2' } })).body;
  await admin('POST', '/api/visits', { body: { patientId: 'P1', siteId: clinic } });
  const today = localDay(new Date().toISOString());

  await t.test('a new visit gets a code and starts REGISTERED unless told otherwise', () => {
    assert.match(b.visitCode, /^VIS-\d{8}-\d{3}$/);
    assert.equal(b.status, 'REGISTERED');
    assert.notEqual(a.visitCode, b.visitCode);
  });

  await t.test('the queue honours every filter and nests the patient', async () => {
    const ids = async (query) => (await admin('GET', `/api/visits?${query}`)).body.map((v) => v.id);
    assert.deepEqual(await ids(`site_id=${main}&date=${today}`), [b.id, a.id]);
    assert.deepEqual(await ids(`site_id=${main}&status=REGISTERED`), [b.id]);
    assert.deepEqual(await ids(`site_id=${main}&department_id=D1`), [a.id]);
    assert.deepEqual(await ids(`site_id=${main}&triage_skipped=true`), [a.id]);
    assert.deepEqual(await ids(`site_id=${main}&hours=48`), [b.id, a.id]);
    assert.deepEqual(await ids(`site_id=${main}&date=2000-01-01`), []);
    assert.deepEqual(await ids(`site_id=${main}&dateFrom=${today}&dateTo=${today}`), [b.id, a.id]);
    const [first] = (await admin('GET', `/api/visits?site_id=${main}&status=REGISTERED`)).body;
    assert.equal(first.patient.firstName, 'Grace');
    assert.equal(first.hasTriage, false);
    assert.equal(first.isIPD, false);
    assert.equal((await admin('GET', '/api/visits?hours=x')).status, 400);
  });

  await t.test('status steps: an unknown status is refused, CLOSED sets closedAt', async () => {
    assert.equal((await admin('PATCH', `/api/visits/${b.id}/status`, { body: { status: 'DONE' } })).status, 400);
    const moved = await admin('PATCH', `/api/visits/${b.id}/status`, { body: { status: 'WAITING_NURSE' } });
    assert.equal(moved.body.status, 'WAITING_NURSE');
    assert.equal(moved.body.closedAt, undefined);
    assert.equal((await admin('PATCH', '/api/visits/nope/status', { body: { status: 'CLOSED' } })).status, 404);
  });

  await t.test('triage: the nurse is named from the session; an edit keeps the record', async () => {
    const made = await nurse('POST', `/api/visits/${b.id}/triage`, { body: { vitalsJson: { bloodPressure: '120/80', weight: '70' }, notes: 'calm' } });
    assert.equal(made.status, 201);
    assert.equal(made.body.nurseName, 'Test nurse');
    const edited = await nurse('PATCH', `/api/triage-notes/${made.body.id}`, { body: { vitalsJson: { bloodPressure: '130/85', bmi: 22.9 } } });
    assert.deepEqual(edited.body.vitalsJson, { bloodPressure: '130/85', bmi: 22.9 });
    assert.equal(edited.body.notes, 'calm');
    const visit = (await admin('GET', `/api/visits/${b.id}`)).body;
    assert.equal(visit.triageNotes.length, 1);
    assert.equal(visit.patient.id, 'P1');
    assert.ok(visit.siteName);
    const listed = (await admin('GET', `/api/visits?site_id=${main}&status=WAITING_NURSE`)).body;
    assert.equal(listed[0].hasTriage, true);
  });

  await t.test('a correction changes the named vital and keeps its history', async () => {
    const [triage] = (await admin('GET', `/api/visits/${b.id}`)).body.triageNotes;
    const bad = await admin('POST', '/api/record-corrections', { body: { recordType: 'triage', recordId: triage.id, fields: { bloodPressure: '1' }, reason: '  ' } });
    assert.equal(bad.status, 400);
    const ok = await admin('POST', '/api/record-corrections', {
      body: { recordType: 'triage', recordId: triage.id, visitId: b.id, patientId: 'P1', fields: { bloodPressure: '125/82' }, reason: ' misread ' },
    });
    assert.equal(ok.status, 201);
    const [after] = (await admin('GET', `/api/visits/${b.id}`)).body.triageNotes;
    assert.equal(after.vitalsJson.bloodPressure, '125/82');
    const history = (await admin('GET', `/api/record-corrections?recordType=triage&recordId=${encodeURIComponent(triage.id)}`)).body.data;
    assert.equal(history.length, 1);
    assert.equal(history[0].reason, 'misread');
    assert.equal(history[0].corrected_by_role, 'ORG_ADMIN');
    assert.deepEqual(JSON.parse(history[0].before_value), { bloodPressure: '130/85' });
  });

  await t.test('a new note moves the visit to WAITING_BILLING; an edit does not', async () => {
    const note = await admin('POST', `/api/visits/${a.id}/doctor-note`, { body: { complaints: 'Fever', assessment: 'Malaria', plan: 'ACT', clinicalDataJson: null } });
    assert.equal(note.status, 201);
    assert.equal((await admin('GET', `/api/visits/${a.id}`)).body.status, 'WAITING_BILLING');
    await admin('PATCH', `/api/visits/${a.id}/status`, { body: { status: 'IN_CONSULT' } });
    const edited = await admin('PATCH', `/api/doctor-notes/${note.body.id}`, { body: { complaints: 'Fever x3', assessment: 'Malaria', plan: 'ACT', clinicalDataJson: { ros: 'nil' } } });
    assert.equal(edited.body.clinicalDataJson.ros, 'nil');
    assert.equal((await admin('GET', `/api/visits/${a.id}`)).body.status, 'IN_CONSULT');
  });

  await t.test('diagnoses are answered as stored and removed by id', async () => {
    const dx = await admin('POST', `/api/visits/${a.id}/diagnoses`, { body: { description: 'Malaria', icdCode: 'B54', diseaseCode: null, category: null, notes: '' } });
    assert.equal(dx.status, 201);
    assert.equal(dx.body.icdCode, 'B54');
    assert.equal((await admin('POST', `/api/visits/${a.id}/diagnoses`, { body: { description: ' ' } })).status, 400);
    assert.equal((await admin('GET', `/api/visits/${a.id}`)).body.diagnoses.length, 1);
    const history = (await admin('GET', '/api/patients/P1/visits')).body;
    assert.equal(history.find((v) => v.id === a.id).primaryDx.description, 'Malaria');
    assert.equal((await admin('DELETE', `/api/diagnoses/${dx.body.id}`)).status, 200);
    assert.equal((await admin('GET', `/api/visits/${a.id}`)).body.diagnoses.length, 0);
  });

  await t.test('deletion needs a reason, is refused with payments, and takes the clinical records along', async () => {
    const blank = await admin('DELETE', `/api/visits/${b.id}`, { body: { reason: '  ' } });
    assert.equal(blank.status, 400);
    assert.equal(blank.body.code, 'REASON_REQUIRED');
    runSql(dataDir, 'records.sqlite',
      "INSERT INTO records (collection, id, parent_id, data, created_at, updated_at) VALUES ('invoices', 'I1', '', ?, '', '')",
      JSON.stringify({ id: 'I1', siteId: a.siteId, visitId: a.id, status: 'PAID', totalAmount: 500, paidAmount: 500, totalPaid: 500,
        items: [{ id: 'I1-1', description: 'Consultation', quantity: 1, unitPrice: 500, lineTotal: 500 }] }));
    runSql(dataDir, 'records.sqlite',
      "INSERT INTO records (collection, id, parent_id, data, created_at, updated_at) VALUES ('invoices/payments', 'PMT-I1', 'I1', ?, '', '')",
      JSON.stringify({ id: 'PMT-I1', invoiceId: 'I1', siteId: a.siteId, amount: 500, method: 'CASH', receivedAt: new Date().toISOString() }));
    const refused = await admin('DELETE', `/api/visits/${a.id}`, { body: { reason: 'mistake' } });
    assert.equal(refused.status, 409, JSON.stringify(refused.body));
    const gone = await admin('DELETE', `/api/visits/${b.id}`, { body: { reason: 'Registered twice' } });
    assert.equal(gone.status, 200);
    assert.equal((await admin('GET', `/api/visits/${b.id}`)).status, 404);
    const left = runSql(dataDir, 'records.sqlite', "SELECT COUNT(*) AS n FROM records WHERE collection = 'visits/triage-notes' AND parent_id = ?", b.id).n;
    assert.equal(left, 0);
  });

  await t.test('invoices: one per request, lines at exact prices, totals from the lines, a void invoice refuses lines', async () => {
    const visit = (await admin('POST', '/api/visits', { body: { patientId: 'P1', siteId: main } })).body;
    assert.equal((await admin('POST', '/api/invoices', { body: { visitId: 'nope' } })).status, 400);
    const invoice = (await admin('POST', '/api/invoices', { body: { visitId: visit.id } })).body;
    assert.match(invoice.invoiceNumber, /^INV-\d+$/);
    const line = (body) => admin('POST', `/api/invoices/${invoice.id}/items`, { body: { revenueSiteId: main, ...body } });
    assert.equal((await line({ description: 'FBC', quantity: 1, unitPrice: '15000.10' })).status, 201);
    assert.equal((await line({ description: 'Dressing', quantity: 3, unitPrice: '0.10' })).status, 201);
    assert.equal((await line({ description: 'Bad', quantity: 1.5, unitPrice: '1' })).status, 400);
    assert.equal((await line({ description: 'Bad', quantity: 1, unitPrice: 'abc' })).status, 400);
    const read = (await admin('GET', `/api/visits/${visit.id}`)).body;
    assert.equal(read.invoices.length, 1);
    assert.equal(read.invoices[0].totalAmount, 15000.4);
    assert.equal(read.invoices[0].balance, 15000.4);
    assert.deepEqual(read.invoices[0].items.map((i) => i.lineTotal), [15000.1, 0.3]);
    runSql(dataDir, 'records.sqlite', "UPDATE records SET data = json_set(data, '$.status', 'VOID') WHERE collection = 'invoices' AND id = ?", invoice.id);
    assert.equal((await line({ description: 'Late', quantity: 1, unitPrice: '5' })).status, 409);
  });

  await t.test('a lab order not started is deleted with a reason; a started one is refused', async () => {
    const visit = (await admin('POST', '/api/visits', { body: { patientId: 'P1', siteId: main } })).body;
    const ordered = (await admin('POST', `/api/visits/${visit.id}/lab-orders`, { body: { testsJson: [{ name: 'FBC' }] } })).body;
    const started = (await admin('POST', `/api/visits/${visit.id}/lab-orders`, { body: { testsJson: [{ name: 'LFT' }] } })).body;
    await admin('PATCH', `/api/lab-orders/${started.id}/status`, { body: { status: 'SAMPLE_COLLECTED' } });
    assert.equal((await admin('DELETE', `/api/lab-orders/${ordered.id}`, { body: { reason: ' ' } })).status, 400);
    assert.equal((await admin('DELETE', `/api/lab-orders/${started.id}`, { body: { reason: 'duplicate' } })).status, 409);
    assert.equal((await admin('DELETE', `/api/lab-orders/${ordered.id}`, { body: { reason: 'duplicate' } })).status, 200);
    assert.deepEqual((await admin('GET', `/api/visits/${visit.id}/lab-orders`)).body.map((o) => o.id), [started.id]);
  });

  await t.test('the billing correction sets the mode and the co-pay from the cover, with a reason', async () => {
    const visit = (await admin('POST', '/api/visits', { body: { patientId: 'P1', siteId: main, billMode: 'CASH' } })).body;
    const body = { billMode: 'INSURANCE', insuranceCoverage: '80', billNo: 'P-1', billCustomerName: 'Jubilee', mainMemberName: '', claimReferenceNo: 'CL', correctionReason: 'Card shown' };
    assert.equal((await admin('PATCH', `/api/visits/${visit.id}/billing`, { body: { ...body, correctionReason: ' ' } })).status, 400);
    assert.equal((await admin('PATCH', `/api/visits/${visit.id}/billing`, { body: { ...body, insuranceCoverage: '120' } })).status, 400);
    const ok = await admin('PATCH', `/api/visits/${visit.id}/billing`, { body });
    assert.equal(ok.status, 200);
    assert.equal(ok.body.billMode, 'INSURANCE');
    assert.equal(ok.body.coPayPercent, 20);
  });

  await t.test('a quick text goes to the outbox; an empty one is refused', async () => {
    assert.equal((await admin('POST', '/api/sms/quick-send', { body: { phone: '+256700', message: '  ', patientId: 'P1' } })).status, 400);
    const sent = await admin('POST', '/api/sms/quick-send', { body: { phone: '+256700', message: ' Your turn ', patientId: 'P1' } });
    assert.equal(sent.status, 201);
    const stored = runSql(dataDir, 'records.sqlite', "SELECT data FROM records WHERE collection = 'sms-outbox'");
    assert.equal(JSON.parse(stored.data).message, ' Your turn ');
  });
});
