'use strict';
// The data browser: pages of a category's records by site and search with their total, the
// category or a page of it as a CSV file, the rows an export could not write kept in an error
// report for a day, and the administrators alone let in.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld, withRecords } = require('../testkit/world.cjs');
const { ADMIN } = require('../testkit/accounts.cjs');

const CATEGORIES = ['patients', 'visits', 'drugs', 'consumables', 'extra-charges', 'lab-tests', 'procedures', 'radiology', 'diseases', 'dental',
  'invoices', 'payments', 'lab-orders', 'admissions', 'radiology-orders', 'theatre-bookings', 'prescriptions', 'appointments', 'expenditures', 'diagnoses'];
const at = (daysAgo) => new Date(Date.now() - daysAgo * 86_400_000).toISOString();

// Four patients at the main site (one whose name cannot be written as UTF-8), one at the clinic;
// a visit of the first with a diagnosis; a drug stocked at both sites.
function clinic(store, main, other) {
  const patient = (id, firstName, lastName, siteId, extra = {}) => store.insert('patients', '', {
    id, patientCode: `PT-${id}`, firstName, lastName, sex: 'F', dob: '1990-04-02', phone: `0772${id}`, siteId, createdAt: at(1), updatedAt: at(1), ...extra,
  });
  patient('001', 'Grace', 'Atim', main);
  patient('002', 'Amina', 'Nakato', main);
  patient('003', 'Lone\ud800', 'Surrogate', main);
  patient('004', 'Ruth', 'Akello', main);
  patient('005', 'Joseph', 'Okello', other);
  store.insert('visits', '', { id: 'V1', visitCode: 'V-0001', siteId: main, patientId: '001', visitType: 'OPD', status: 'REGISTERED', createdAt: at(1), updatedAt: at(1) });
  store.insert('visits/diagnoses', 'V1', { id: 'D1', visitId: 'V1', icdCode: 'B54', diseaseCode: 'DC-B54', description: 'Malaria', isPrimary: true, createdAt: at(1), updatedAt: at(1) });
  store.insert('items', '', { id: 'I1', name: 'Amoxicillin 500mg', sku: 'AMX', unit: 'capsule', itemType: 'DRUG', sellingPrice: 1500, createdAt: at(1), updatedAt: at(1) });
  store.insert('inventory', '', { id: 'B1', itemId: 'I1', qtyOnHand: 30, siteId: main, createdAt: at(1), updatedAt: at(1) });
  store.insert('inventory', '', { id: 'B2', itemId: 'I1', qtyOnHand: 7, siteId: other, createdAt: at(1), updatedAt: at(1) });
}

test('every category answers a page of rows and its total; a count asks for one', async (t) => {
  const { as, main, clinic: other, dataDir } = await startWorld(t);
  withRecords(dataDir, (store) => clinic(store, main, other));
  const admin = as('ORG_ADMIN');
  for (const category of CATEGORIES) {
    const res = await admin('GET', `/api/admin/data-browser?category=${category}&siteId=${main}&limit=1&offset=0`);
    assert.equal(res.status, 200, category);
    assert.ok(Array.isArray(res.body.rows) && res.body.rows.length <= 1 && Number.isInteger(res.body.total), category);
  }
  const page = async (query) => (await admin('GET', `/api/admin/data-browser?${query}`)).body;
  // Paged and counted at the site; the search narrows the total too.
  const first = await page(`category=patients&siteId=${main}&search=&limit=2&offset=0`);
  assert.equal(first.total, 4);
  assert.deepEqual(first.rows.map((r) => [r.patientNumber, r.name, r.gender, r.dob, r.phone]),
    [['PT-001', 'Grace Atim', 'F', '1990-04-02', '0772001'], ['PT-002', 'Amina Nakato', 'F', '1990-04-02', '0772002']]);
  assert.deepEqual((await page(`category=patients&siteId=${main}&search=&limit=2&offset=2`)).rows.map((r) => r.patientNumber), ['PT-003', 'PT-004']);
  assert.deepEqual(await page(`category=patients&siteId=${main}&search=ATIM&limit=50&offset=0`).then((b) => [b.total, b.rows[0].name]), [1, 'Grace Atim']);
  assert.equal((await page(`category=patients&siteId=${other}&limit=50&offset=0`)).total, 1);
  // No site named: every site for the organisation's administrator.
  assert.equal((await page('category=patients&siteId=&limit=1&offset=0')).total, 5);
  // The stock is the site's; a diagnosis is its visit's site's, with the visit's patient.
  assert.deepEqual((await page(`category=drugs&siteId=${other}&limit=50&offset=0`)).rows.map((r) => [r.sku, r.stockQuantity]), [['AMX', 7]]);
  const dx = await page(`category=diagnoses&siteId=${main}&limit=50&offset=0`);
  assert.deepEqual(dx.rows.map((r) => [r.patientName, r.patientNumber, r.visitCode, r.icdCode, r.isPrimary]), [['Grace Atim', 'PT-001', 'V-0001', 'B54', true]]);
  assert.equal((await page(`category=diagnoses&siteId=${other}&limit=50&offset=0`)).total, 0);
  assert.equal(typeof (await page('category=diseases&siteId=&limit=1&offset=0')).hint, 'string');
});

test('the browser refuses other roles, other sites and a malformed query', async (t) => {
  const { as, main, clinic: other, dataDir } = await startWorld(t, { roles: ['NURSE', 'SITE_ADMIN'] });
  withRecords(dataDir, (store) => clinic(store, main, other));
  const siteAdmin = as('SITE_ADMIN');
  for (const path of ['/api/admin/data-browser?category=patients', '/api/admin/data-browser/export?category=patients',
    '/api/admin/data-browser/export/errors/list', '/api/admin/data-browser/export/errors?key=x']) {
    assert.equal((await as('NURSE')('GET', path)).status, 403, path);
  }
  // A site administrator's empty site is their own sites; another site is refused.
  assert.equal((await siteAdmin('GET', '/api/admin/data-browser?category=patients&siteId=&limit=50&offset=0')).body.total, 4);
  assert.equal((await siteAdmin('GET', `/api/admin/data-browser?category=patients&siteId=${other}`)).status, 403);
  const cases = [['category=nothing', 'category'], ['', 'category'], ['category=patients&limit=0', 'limit'], ['category=patients&offset=-1', 'offset'],
    ['category=patients&limit=1e3', 'limit']];
  for (const [query, field] of cases) {
    const res = await siteAdmin('GET', `/api/admin/data-browser?${query}`);
    assert.deepEqual([res.status, res.body.field], [400, field], query);
  }
  const exportBad = await siteAdmin('GET', '/api/admin/data-browser/export?category=patients&exportOffset=0&exportLimit=x');
  assert.deepEqual([exportBad.status, exportBad.body.field], [400, 'exportLimit']);
});

test('an export writes the CSV it can and reports the rows it skipped for a day', async (t) => {
  const { as, main, clinic: other, dataDir } = await startWorld(t, { roles: ['SITE_ADMIN'] });
  withRecords(dataDir, (store) => clinic(store, main, other));
  const admin = as('ORG_ADMIN');
  const whole = await admin('GET', `/api/admin/data-browser/export?category=patients&siteId=${main}&search=`);
  assert.equal(whole.status, 200);
  assert.match(whole.headers['content-type'], /^text\/csv/);
  assert.equal(whole.bytes.toString('utf8'), '\uFEFFNo.,Name,Gender,Date of Birth,Phone\r\n'
    + 'PT-001,Grace Atim,F,1990-04-02,0772001\r\nPT-002,Amina Nakato,F,1990-04-02,0772002\r\nPT-004,Ruth Akello,F,1990-04-02,0772004');
  // The second page of two: only its rows.
  const paged = await admin('GET', `/api/admin/data-browser/export?category=patients&siteId=${main}&search=&exportOffset=2&exportLimit=2`);
  assert.deepEqual(paged.bytes.toString('utf8').split('\r\n').slice(1), ['PT-004,Ruth Akello,F,1990-04-02,0772004']);

  const list = (await admin('GET', '/api/admin/data-browser/export/errors/list')).body.reports;
  assert.equal(list.length, 2);
  assert.deepEqual(Object.keys(list[0]), ['key', 'category', 'skippedCount', 'triggeredByEmail', 'createdAt']);
  assert.deepEqual([list[0].category, list[0].skippedCount, list[0].triggeredByEmail], ['patients', 1, ADMIN.email]);
  const rows = (await admin('GET', `/api/admin/data-browser/export/errors?key=${encodeURIComponent(list[0].key)}`)).body.errors;
  assert.deepEqual(rows.map((r) => [r.rowIndex, r.id, r.reason]), [[2, '003', 'A text holds a character that is not valid Unicode.']]);

  // Unknown and expired keys carry no message of their own; an older report is not listed.
  withRecords(dataDir, (store) => store.insert('export-error-reports', '', {
    id: 'old', key: 'exp-old', category: 'visits', siteId: main, skippedCount: 1, triggeredByEmail: null, errors: [{ rowIndex: 0, id: 'V9', label: null, reason: 'A text holds a NUL character.' }], createdAt: at(2), updatedAt: at(2),
  }));
  const unknown = await admin('GET', '/api/admin/data-browser/export/errors?key=nothing');
  const expired = await admin('GET', '/api/admin/data-browser/export/errors?key=exp-old');
  assert.deepEqual([unknown.status, unknown.body.message, unknown.body.error], [404, undefined, undefined]);
  assert.deepEqual([expired.status, expired.body.message, expired.body.error], [410, undefined, undefined]);
  assert.equal((await admin('GET', '/api/admin/data-browser/export/errors/list')).body.reports.length, 2);

  // A clinic's report is not shown to the main site's administrator.
  await admin('GET', `/api/admin/data-browser/export?category=patients&siteId=${other}`);
  withRecords(dataDir, (store) => {
    const [r] = store.query('export-error-reports', '', { filters: [{ names: ['key'], values: [list[0].key] }] });
    store.insert('export-error-reports', '', { ...r, id: 'clinic', key: 'exp-clinic', siteId: other });
  });
  const seen = (await as('SITE_ADMIN')('GET', '/api/admin/data-browser/export/errors/list')).body.reports.map((r) => r.key);
  assert.ok(!seen.includes('exp-clinic') && seen.includes(list[0].key), seen.join());
  assert.equal((await as('SITE_ADMIN')('GET', '/api/admin/data-browser/export/errors?key=exp-clinic')).status, 404);
});
