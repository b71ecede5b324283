'use strict';
// The network's medicines catalogue on the seeded demo: the platform's staff alone (an
// organisation administrator gets 403 and nothing is written); a medicine's code is its own and
// its classification never guessed; suspending and recalling need a reason and each change lands
// in the history; the import judges a CSV file without saving, then saves the same bytes; a
// spreadsheet is refused; a pending image is decided once.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDemoWorld } = require('../testkit/world.cjs');
const { api } = require('../testkit/harness.cjs');
const { openRecords, recordsDigest } = require('../testkit/route-walk.cjs');

const PASSWORD = 'medicines demo password';
const M = '/api/network/pharmacy/medicines';
const BOUNDARY = '----veltoramk4c1e';

const ok = (res, status = 200) => {
  assert.equal(res.status, status, JSON.stringify(res.body));
  return res.body;
};

// The body the console sends: one part named "file" with its fixed boundary.
const form = (fileName, bytes) => Buffer.concat([
  Buffer.from(`--${BOUNDARY}\r\nContent-Disposition: form-data; name="file"; filename="${fileName}"\r\nContent-Type: application/octet-stream\r\n\r\n`),
  Buffer.from(bytes), Buffer.from(`\r\n--${BOUNDARY}--\r\n`),
]);

test('the medicines catalogue', async (t) => {
  const w = await startDemoWorld(t, { password: PASSWORD, who: ['platform.super.admin', 'platform.support.admin', 'org.admin'] });
  const platform = w.sending('platform.super.admin');
  const support = w.sending('platform.support.admin');
  const upload = (who, commit, fileName, bytes) => api(w.ready, 'POST', `${M}/import?commit=${commit}`,
    { bearer: w.bearers[who], rawBody: form(fileName, bytes), headers: { 'content-type': `multipart/form-data; boundary=${BOUNDARY}` } });
  const db = openRecords(w.dataDir);
  t.after(() => db.close());
  const digest = () => recordsDigest(db);

  await t.test('seeded: 300 medicines, the third suspended and recalled, two images pending', async () => {
    const rows = ok(await support('GET', M)).data;
    assert.equal(rows.length, 300);
    const third = rows.find((m) => m.id === 'demo-med-3');
    assert.deepEqual([third.genericName, third.active, third.status, third.recalled, Boolean(third.recalledAt)], ['Artemether/Lumefantrine', false, 'SUSPENDED', true, true]);
    const images = ok(await support('GET', '/api/network/pharmacy/image-submissions')).data;
    assert.equal(images.filter((i) => i.status === 'PENDING').length, 2);
  });

  await t.test('an organisation administrator reaches none of it and writes nothing', async () => {
    const admin = w.as('org.admin');
    const before = digest();
    for (const [method, path, body] of [
      ['GET', M], ['POST', M, { medicineCode: 'X-1', genericName: 'X', classification: 'OTC' }], ['PATCH', `${M}/demo-med-1`, { active: false, statusReason: 'No' }],
      ['POST', `${M}/demo-med-1/recall`, { reason: 'No' }], ['GET', `${M}/demo-med-1/history`], ['GET', '/api/network/pharmacy/image-submissions'],
      ['POST', '/api/network/pharmacy/image-submissions/demo-img-1/decision', { approve: true }],
    ]) assert.equal((await admin(method, path, body === undefined ? {} : { body })).status, 403, `${method} ${path}`);
    assert.equal((await api(w.ready, 'POST', `${M}/import?commit=true`, { bearer: w.bearers['org.admin'], rawBody: form('a.csv', 'medicine_code,generic_name,classification\nZ-1,Z,OTC\n'),
      headers: { 'content-type': `multipart/form-data; boundary=${BOUNDARY}` } })).status, 403);
    assert.equal(digest(), before);
  });

  await t.test('a new medicine: its code its own, a classification chosen, the pack size kept as text', async () => {
    const before = digest();
    for (const [body, field] of [
      [{ medicineCode: 'NEW-1', genericName: 'Nifedipine' }, 'classification'],
      [{ medicineCode: 'NEW-1', genericName: 'Nifedipine', classification: 'SOMETIMES' }, 'classification'],
      [{ medicineCode: ' ', genericName: 'Nifedipine', classification: 'OTC' }, 'medicineCode'],
      [{ medicineCode: 'NEW-1', genericName: 'Nifedipine', classification: 'OTC', packSize: 10 }, 'packSize'],
    ]) assert.equal(ok(await platform('POST', M, body), 400).field, field, JSON.stringify(body));
    assert.equal(ok(await platform('POST', M, { medicineCode: 'amx-001', genericName: 'Copy', classification: 'OTC' }), 409).field, 'medicineCode');
    assert.equal(digest(), before);
    const made = ok(await platform('POST', M, { medicineCode: 'NIF-1', genericName: 'Nifedipine', strength: '', formulation: 'Tablet', packSize: '10', classification: 'PRESCRIPTION_ONLY' }), 201);
    assert.deepEqual([made.brandName, made.strength, made.packSize, made.active, made.recalledAt], [null, '', '10', true, null]);
    const edited = ok(await platform('PATCH', `${M}/${made.id}`, { medicineCode: 'NIF-1', genericName: 'Nifedipine', brandName: 'Adalat', strength: '20 mg', formulation: 'Tablet', packSize: '30', classification: 'PRESCRIPTION_ONLY' }));
    assert.deepEqual([edited.brandName, edited.strength, edited.packSize], ['Adalat', '20 mg', '30']);
    assert.equal(ok(await platform('PATCH', `${M}/${made.id}`, { medicineCode: 'PCM-002' }), 409).field, 'medicineCode');
  });

  await t.test('suspend, reinstate, recall and clear: each needs its state and a reason where asked, and lands in the history', async () => {
    const id = 'demo-med-10';
    assert.equal(ok(await platform('PATCH', `${M}/${id}`, { active: false }), 400).field, 'statusReason');
    const suspended = ok(await platform('PATCH', `${M}/${id}`, { active: false, statusReason: 'Expired stock across the network' }));
    assert.deepEqual([suspended.active, suspended.status, suspended.statusReason], [false, 'SUSPENDED', 'Expired stock across the network']);
    assert.equal((await platform('PATCH', `${M}/${id}`, { active: false, statusReason: 'Again' })).status, 409);
    assert.equal(ok(await platform('PATCH', `${M}/${id}`, { active: true })).active, true);
    assert.equal(ok(await platform('POST', `${M}/${id}/recall`, {}), 400).field, 'reason');
    assert.ok(ok(await platform('POST', `${M}/${id}/recall`, { reason: 'Contaminated batch' })).recalledAt);
    assert.equal((await platform('POST', `${M}/${id}/recall`, { reason: 'Twice' })).status, 409);
    assert.equal(ok(await support('POST', `${M}/${id}/recall`, { recalled: false })).recalledAt, null);
    assert.equal((await platform('POST', `${M}/${id}/recall`, { recalled: false })).status, 409);
    const { history } = ok(await support('GET', `${M}/${id}/history`));
    assert.deepEqual(history.map((h) => h.action), ['CREATED', 'SUSPENDED', 'REINSTATED', 'RECALLED', 'RECALL_CLEARED']);
    assert.equal(history[1].reason, 'Expired stock across the network');
    assert.equal((await platform('GET', `${M}/no-such/history`)).status, 404);
  });

  await t.test('the import: a dry run judges every row and saves nothing; the same bytes then save the valid rows', async () => {
    const csv = '\uFEFFmedicine_code,generic_name,brand_name,strength,formulation,pack_size,classification\r\n'
      + 'IMP-1,Doxycycline,,100 mg,Capsule,8,prescription_only\r\n'
      + 'IMP-2,"Oral rehydration salts, low osmolarity","Brand ""ORS""",20.5 g,Sachet,1,OTC\r\n'
      + 'IMP-3,Nystatin,,,Suspension,1,\r\n'
      + 'IMP-4,Quinine,,300 mg,Tablet,100,SOMETIMES\r\n'
      + ',Nameless,,,,,OTC\r\n'
      + 'PCM-002,Paracetamol,,500 mg,Tablet,1000,OTC\r\n'
      + 'imp-1,Doxycycline again,,,,,OTC\r\n'
      + '\r\n';
    const before = digest();
    const preview = ok(await upload('platform.support.admin', 'false', 'catalogue.csv', csv));
    assert.deepEqual({ ...preview, errors: preview.errors.map((e) => [e.row, e.code]) }, {
      rows: 7, created: 2, updated: 1, rejected: 4, accepted: 3, committed: false,
      errors: [[4, 'MISSING_CLASSIFICATION'], [5, 'UNKNOWN_CLASSIFICATION'], [6, 'MISSING_CODE'], [8, 'DUPLICATE_CODE']],
    });
    assert.equal(digest(), before);
    const saved = ok(await upload('platform.super.admin', 'true', 'catalogue.csv', csv));
    assert.deepEqual([saved.accepted, saved.committed], [3, true]);
    const rows = ok(await support('GET', M)).data;
    const two = rows.find((m) => m.medicineCode === 'IMP-2');
    assert.deepEqual([two.genericName, two.brandName, two.classification], ['Oral rehydration salts, low osmolarity', 'Brand "ORS"', 'OTC']);
    assert.equal(rows.find((m) => m.medicineCode === 'IMP-1').classification, 'PRESCRIPTION_ONLY');
    assert.equal(rows.find((m) => m.medicineCode === 'PCM-002').packSize, '1000');
    assert.ok(!rows.some((m) => ['Nystatin', 'Quinine'].includes(m.genericName)));
    assert.equal(ok(await upload('platform.super.admin', 'false', 'catalogue.csv', csv)).updated, 3);
  });

  await t.test('a spreadsheet, a file without the columns and a bad commit flag are refused with a message', async () => {
    const before = digest();
    for (const [name, bytes, code] of [
      ['catalogue.xlsx', 'medicine_code,generic_name,classification\n', 'SPREADSHEET'],
      ['catalogue.csv', Buffer.from([0x50, 0x4b, 0x03, 0x04, 0x14, 0x00]), 'SPREADSHEET'],
      ['catalogue.csv', 'code,name\nX,Y\n', 'BAD_FILE'],
    ]) {
      const res = await upload('platform.super.admin', 'true', name, bytes);
      assert.deepEqual([res.status, res.body.code], [400, code], name);
      assert.ok(res.body.error || res.body.message);
    }
    assert.equal((await upload('platform.super.admin', 'yes', 'a.csv', 'medicine_code,generic_name,classification\n')).status, 400);
    assert.equal(digest(), before);
  });

  await t.test('an image: approved or rejected once, a rejection with its reason', async () => {
    const path = (id) => `/api/network/pharmacy/image-submissions/${id}/decision`;
    assert.equal(ok(await platform('POST', path('demo-img-2'), { approve: false }), 400).field, 'reason');
    assert.equal(ok(await platform('POST', path('demo-img-1'), { approve: true })).status, 'APPROVED');
    assert.equal((await platform('POST', path('demo-img-1'), { approve: false, reason: 'Blurred' })).status, 409);
    assert.equal((await platform('POST', path('demo-img-3'), { approve: true })).status, 409);
    const rejected = ok(await support('POST', path('demo-img-2'), { approve: false, reason: 'The label is not readable.' }));
    assert.deepEqual([rejected.status, rejected.reason], ['REJECTED', 'The label is not readable.']);
    const { history } = ok(await support('GET', `${M}/demo-med-2/history`));
    assert.equal(history.at(-1).action, 'IMAGE_APPROVED');
  });
});
