'use strict';
// The data import: a type's template, a dry run judging every row, batches committed once each
// through the owners' records, the administrators alone let in, and the test-only faults that
// fail a batch or lose its reply after it was written.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startWorld, withRecords } = require('../testkit/world.cjs');
const { COLUMNS, SITE_REQUIRED } = require('../backend/domains/reports/data-import.cjs');

const TYPES = JSON.parse(fs.readFileSync(path.join(__dirname, '../../assets/data_import_types.json'), 'utf8'));
const PREVIEW = '/api/admin/data-import/preview';
const COMMIT = '/api/admin/data-import/commit';

const patientRow = (code, first, last, extra = {}) => ({ 'Patient Code': code, 'First Name': first, 'Last Name': last, Sex: 'F', Phone: `0772${code}`, ...extra });
const keyed = (key) => ({ headers: { 'idempotency-key': key } });

async function patientsAt(as, siteId, search) {
  const res = await as('ORG_ADMIN')('GET', `/api/admin/data-browser?category=patients&siteId=${siteId}&search=${encodeURIComponent(search)}&limit=50&offset=0`);
  return res.body;
}

test('the desktop program\'s type list and the import agree', () => {
  assert.deepEqual(TYPES.types.map((t) => t.value).sort(), Object.keys(COLUMNS).sort());
  assert.deepEqual([...SITE_REQUIRED].sort(), [...TYPES.siteRequired].sort());
});

test('every listed type has a template; an unknown type is refused', async (t) => {
  const { as } = await startWorld(t);
  const admin = as('ORG_ADMIN');
  for (const { value } of TYPES.types) {
    const res = await admin('GET', `/api/admin/data-import/template?type=${value}`);
    assert.equal(res.status, 200, value);
  }
  const diseases = await admin('GET', '/api/admin/data-import/template?type=DISEASES');
  assert.equal(diseases.body.replace('\uFEFF', ''), 'Disease Code,Disease Name,ICD Code,Category');
  const bad = await admin('GET', '/api/admin/data-import/template?type=NOPE');
  assert.deepEqual([bad.status, bad.body.field], [400, 'type']);
});

test('a patient file is judged row by row, then committed once under its key', async (t) => {
  const { as, main, clinic } = await startWorld(t);
  const admin = as('ORG_ADMIN');
  const rows = [
    patientRow('A1', 'Grace', 'Atim'),
    patientRow(' a1 ', 'Grace', 'Atim'), // the same patient, in other case and with blanks
    patientRow('A2', '', 'Nakato'),
    patientRow('A3', 'Ruth', 'Akello', { 'Date of Birth': '1990-02-30' }),
    patientRow('', 'Keyless', 'Person'),
  ];
  const preview = await admin('POST', PREVIEW, { body: { type: 'PATIENTS', siteId: main, rows } });
  assert.equal(preview.status, 200);
  assert.deepEqual(preview.body.counts, { total: 5, new: 2, updates: 0, exists: 1, invalid: 2 });
  assert.deepEqual(preview.body.rows.map((r) => [r.rowNumber, r.status]), [[1, 'NEW'], [2, 'EXISTS'], [3, 'INVALID'], [4, 'INVALID'], [5, 'NEW']]);
  assert.match(preview.body.rows[2].reason, /First Name/);
  assert.deepEqual([preview.body.patientOriginalCount, preview.body.patientDedupedCount], [5, 4]);
  assert.deepEqual(preview.body.rows[0].data, rows[0]);
  assert.equal((await patientsAt(as, main, 'Atim')).total, 0, 'the preview wrote nothing');

  const first = await admin('POST', COMMIT, { body: { type: 'PATIENTS', siteId: main, rows }, ...keyed('import-run-1') });
  assert.deepEqual(first.body, { insertedCount: 2, updatedCount: 0, skippedCount: 3 });
  // The same batch again under its key: the kept reply, nothing written twice.
  const again = await admin('POST', COMMIT, { body: { type: 'PATIENTS', siteId: main, rows }, ...keyed('import-run-1') });
  assert.deepEqual(again.body, first.body);
  const grace = await patientsAt(as, main, 'Grace');
  assert.deepEqual([grace.total, grace.rows[0].phone], [1, '0772A1']);
  assert.equal((await patientsAt(as, clinic, 'Grace')).total, 0);

  // Now known: the file's code finds the patient; with the switch on, its non-empty cells update it.
  const update = { type: 'PATIENTS', siteId: main, rows: [patientRow('A1', 'Grace', 'Atim', { Phone: '0700111222', Address: '' })] };
  assert.equal((await admin('POST', PREVIEW, { body: update })).body.rows[0].status, 'EXISTS');
  const updated = await admin('POST', COMMIT, { body: { ...update, updateExisting: true } });
  assert.deepEqual(updated.body, { insertedCount: 0, updatedCount: 1, skippedCount: 0 });
  assert.equal((await patientsAt(as, main, 'Grace')).rows[0].phone, '0700111222');
});

test('visits, findings, drugs and diseases go to their owners', async (t) => {
  const { as, main } = await startWorld(t);
  const admin = as('ORG_ADMIN');
  await admin('POST', COMMIT, { body: { type: 'PATIENTS', siteId: main, rows: [patientRow('V1', 'Amina', 'Nakato')] } });
  const visitRows = [{ 'Patient Code': 'V1', 'Visit Date': '2025-03-01', 'Visit Type': 'OPD', 'Clinical Notes': 'Fever three days' },
    { 'Patient Code': 'NOPE', 'Visit Date': '2025-03-01' }];
  const visits = await admin('POST', COMMIT, { body: { type: 'PATIENT_VISITS', siteId: main, rows: visitRows } });
  assert.deepEqual(visits.body, { insertedCount: 1, updatedCount: 0, skippedCount: 1 });
  const listed = (await admin('GET', `/api/admin/data-browser?category=visits&siteId=${main}&search=&limit=50&offset=0`)).body;
  assert.deepEqual([listed.total, listed.rows[0].status], [1, 'CLOSED']);

  const findings = [{ 'Patient Code': 'V1', 'Visit Date': '2025-03-01', Diagnosis: 'Malaria', 'ICD Code': 'ZZ9' },
    { 'Patient Code': 'V1', 'Visit Date': '2025-03-01', Diagnosis: 'Malaria again' },
    { 'Patient Code': 'V1', 'Visit Date': '2025-04-01', Diagnosis: 'No such visit' }];
  const seen = await admin('POST', PREVIEW, { body: { type: 'OPD_CLINICAL_FINDINGS', siteId: main, rows: findings } });
  assert.deepEqual([seen.body.dvVisitsFound, seen.body.dvItemsFound, seen.body.dvAlreadyImported], [2, 0, 0]);
  const written = await admin('POST', COMMIT, { body: { type: 'OPD_CLINICAL_FINDINGS', siteId: main, rows: findings } });
  assert.deepEqual(written.body, { insertedCount: 1, updatedCount: 0, skippedCount: 2, dvUnmatchedVisits: 1, dvUnmatchedItems: 2, dvDupSkipped: 1 });
  const dx = (await admin('GET', `/api/admin/data-browser?category=diagnoses&siteId=${main}&search=Malaria&limit=50&offset=0`)).body;
  assert.deepEqual(dx.rows.map((r) => r.description), ['Malaria']);

  const drugs = [{ Name: 'Imported Paracetamol', SKU: 'IMP-PCM', 'Selling Price': '1,500', 'Opening Stock': '40' },
    { Name: 'Bad Price', 'Selling Price': 'cheap' }];
  const stocked = await admin('POST', COMMIT, { body: { type: 'DRUGS', siteId: main, rows: drugs } });
  assert.deepEqual(stocked.body, { insertedCount: 1, updatedCount: 0, skippedCount: 1 });
  const drugPage = (await admin('GET', `/api/admin/data-browser?category=drugs&siteId=${main}&search=IMP-PCM&limit=50&offset=0`)).body;
  assert.deepEqual(drugPage.rows.map((r) => [r.name, r.stockQuantity]), [['Imported Paracetamol', 40]]);
  // The same item again with stock at the site: opening stock added to it.
  const more = await admin('POST', PREVIEW, { body: { type: 'DRUGS', siteId: main, rows: [drugs[0]] } });
  assert.equal(more.body.rows[0].status, 'UPDATE');

  const diseases = [{ 'Disease Code': 'DC-IMP1', 'Disease Name': 'Imported fever', 'ICD Code': 'R50.9', Category: 'General' }];
  assert.equal((await admin('POST', COMMIT, { body: { type: 'DISEASES', rows: diseases } })).body.insertedCount, 1);
  const catalogue = await admin('GET', '/api/disease-catalog');
  assert.ok(JSON.stringify(catalogue.body).includes('Imported fever'));
  assert.equal((await admin('POST', PREVIEW, { body: { type: 'DISEASES', rows: diseases } })).body.counts.exists, 1);
});

test('the import refuses other roles, other sites, a missing site or organisation, and oversized batches', async (t) => {
  const { as, main, clinic, dataDir } = await startWorld(t, { roles: ['NURSE', 'SITE_ADMIN', 'PLATFORM_SUPER_ADMIN'] });
  withRecords(dataDir, (store) => {
    // The site administrator works at the main site only.
    const user = store.listAll('users').find((u) => u.role === 'SITE_ADMIN');
    if (user) store.update('users', '', { ...user, siteIds: [main], siteId: main });
  });
  const body = { type: 'PATIENTS', siteId: main, rows: [patientRow('R1', 'Refused', 'Person')] };
  for (const [method, route] of [['POST', PREVIEW], ['POST', COMMIT], ['GET', '/api/admin/data-import/template?type=PATIENTS']]) {
    assert.equal((await as('NURSE')(method, route, method === 'POST' ? { body } : {})).status, 403, route);
  }
  assert.equal((await as('SITE_ADMIN')('POST', COMMIT, { body: { ...body, siteId: clinic } })).status, 403);
  const cases = [
    ['ORG_ADMIN', { ...body, siteId: undefined }, 'siteId'],
    ['ORG_ADMIN', { ...body, type: 'NOPE' }, 'type'],
    ['ORG_ADMIN', { ...body, rows: [['not', 'named']] }, 'rows'],
    ['ORG_ADMIN', { ...body, rows: Array.from({ length: 1001 }, (_, i) => patientRow(`B${i}`, 'Big', 'Batch')) }, 'rows'],
    ['PLATFORM_SUPER_ADMIN', body, 'orgId'],
  ];
  for (const [role, sent, field] of cases) {
    const res = await as(role)('POST', COMMIT, { body: sent });
    assert.deepEqual([res.status, res.body.field], [400, field], `${role} ${field}`);
  }
  assert.equal((await patientsAt(as, main, 'Refused')).total, 0);
  assert.equal((await patientsAt(as, main, 'Big')).total, 0);
});

test('a failed batch writes nothing; a batch whose reply is lost was written and is answered again under its key', async (t) => {
  const { as, main } = await startWorld(t, { env: { STANDIN_IMPORT_FAULT: 'drop:2' } });
  const admin = as('ORG_ADMIN');
  const batch = (from) => ({ type: 'PATIENTS', siteId: main, rows: Array.from({ length: 3 }, (_, i) => patientRow(`D${from + i}`, 'Dropped', `Batch${from + i}`)) });
  // Each batch of a run has its own key, as the client derives them.
  assert.equal((await admin('POST', COMMIT, { body: batch(0), ...keyed('run-a-1') })).body.insertedCount, 3);
  await assert.rejects(admin('POST', COMMIT, { body: batch(3), ...keyed('run-a-2') }));
  assert.equal((await patientsAt(as, main, 'Dropped')).total, 6, 'the second batch was written');
  const kept = await admin('POST', COMMIT, { body: batch(3), ...keyed('run-a-2') });
  assert.deepEqual(kept.body, { insertedCount: 3, updatedCount: 0, skippedCount: 0 });
  assert.equal((await patientsAt(as, main, 'Dropped')).total, 6);
});

test('a commit made to fail once writes nothing and goes through when sent again', async (t) => {
  const { as, main } = await startWorld(t, { env: { STANDIN_IMPORT_FAULT: 'fail:1' } });
  const admin = as('ORG_ADMIN');
  const body = { type: 'PATIENTS', siteId: main, rows: [patientRow('F1', 'Failed', 'Once')] };
  assert.equal((await admin('POST', COMMIT, { body, ...keyed('run-f') })).status, 503);
  assert.equal((await patientsAt(as, main, 'Failed')).total, 0);
  assert.equal((await admin('POST', COMMIT, { body, ...keyed('run-f') })).body.insertedCount, 1);
});
