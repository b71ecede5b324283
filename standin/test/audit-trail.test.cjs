'use strict';
// The audit trail: accepted writes and named actions land in it, the managers read it a page of
// the filters at a time within their sites and as one CSV, a staff member's history comes whole,
// and the supervisor check leaves an entry that names no password.

const test = require('node:test');
const assert = require('node:assert/strict');
const { STAFF_PASSWORD: PW, startWorld, withRecords, scratchStore } = require('../testkit/world.cjs');
const { record, allEntries } = require('../backend/domains/audit/trail.cjs');
const { recordSupervised } = require('../backend/domains/audit/supervisor.cjs');

const at = (iso) => new Date(iso).toISOString();

test('the audit trail', async (t) => {
  const { dataDir, main, clinic, as } = await startWorld(t, { roles: ['SITE_ADMIN', 'NURSE', 'CASHIER', 'DOCTOR'] });
  const admin = as('ORG_ADMIN');
  const cashier = withRecords(dataDir, (store) => store.db.prepare('SELECT id, full_name FROM users WHERE role = ?').get('CASHIER'));
  // A fixture week: the cashier's voids at the main site and one at the clinic, a doctor's
  // update, and an entry whose names would run in a spreadsheet.
  withRecords(dataDir, (store) => {
    const cashierUser = { id: cashier.id, fullName: cashier.full_name, role: 'CASHIER' };
    for (let i = 0; i < 60; i++) {
      record(store, { action: 'VOID_ITEM', entity: 'invoice', entityId: `INV-${i}`, user: cashierUser, siteId: main,
        approvedByUserId: 'sup-1', createdAt: at(`2026-03-0${1 + (i % 7)}T08:00:00+03:00`), meta: { reason: 'typo' } });
    }
    record(store, { action: 'VOID_ITEM', entity: 'invoice', entityId: 'INV-CLINIC', user: cashierUser, siteId: clinic,
      createdAt: at('2026-03-02T09:00:00+03:00') });
    record(store, { action: 'UPDATED', entity: 'patient', entityId: 'P&Q 1', actorName: '=HYPERLINK("x")', userRole: 'DOCTOR',
      siteId: main, createdAt: at('2026-03-08T00:30:00+03:00'), before: { qty: 2 }, after: { qty: 3 } });
  });

  await t.test('filters, pages and totals come from the query, newest first', async () => {
    const page = (q) => admin('GET', `/api/audit-logs?${q}`).then((r) => {
      assert.equal(r.status, 200, JSON.stringify(r.body));
      return r.body;
    });
    const first = await page(`limit=50&offset=0&action=VOID_ITEM&user_id=${cashier.id}&date_from=2026-03-01&date_to=2026-03-07`);
    assert.equal(first.total, 61);
    assert.equal(first.rows.length, 50);
    assert.ok(first.rows.every((r) => r.action === 'VOID_ITEM' && r.actorName === cashier.full_name && r.userRoleName === 'Cashier'));
    assert.ok(first.rows.every((r, i) => i === 0 || first.rows[i - 1].createdAt >= r.createdAt), 'newest first');
    assert.equal(first.rows[0].approvedByUserId, 'sup-1');
    assert.deepEqual(first.rows[0].metaJson, { reason: 'typo' });
    const second = await page(`limit=50&offset=50&action=VOID_ITEM&user_id=${cashier.id}&date_from=2026-03-01&date_to=2026-03-07`);
    assert.equal(second.rows.length, 11);
    // The last day is included whole on the clinics' clock; the day after is not.
    const rows = [
      ['date_to=2026-03-07', 61], ['date_from=2026-03-08&date_to=2026-03-08', 1], ['site_id=' + clinic, 1],
      ['entity=patient', 1], ['search=' + encodeURIComponent('p&q 1'), 1], ['search=hyperlink', 1], ['search=void_item', 61],
    ];
    for (const [q, total] of rows) assert.equal((await page(q)).total, total, q);
    const changed = (await page('entity=patient')).rows[0];
    assert.deepEqual([changed.beforeValue, changed.afterValue], [{ qty: 2 }, { qty: 3 }]);
    const bad = await admin('GET', '/api/audit-logs?date_from=2026-02-30');
    assert.equal(bad.status, 400);
    assert.equal(bad.body.field, 'date_from');
  });

  await t.test("a site's administrator reads the trail of her sites only", async () => {
    const mine = await as('SITE_ADMIN')('GET', '/api/audit-logs?action=VOID_ITEM&limit=500');
    assert.equal(mine.body.total, 60);
    assert.ok(mine.body.rows.every((r) => r.siteId === main));
  });

  await t.test('the export is every match as CSV, formulas made plain text', async () => {
    const res = await admin('GET', '/api/audit-logs/export?entity=patient');
    assert.equal(res.status, 200);
    assert.match(res.headers['content-type'], /^text\/csv/);
    assert.deepEqual([...res.bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    const lines = res.body.replace(/^\uFEFF/, '').split('\r\n');
    assert.equal(lines.length, 2);
    assert.match(lines[0], /^Time,Action,Resource,Resource ID,Staff,Role/);
    assert.match(lines[1], /,"'=HYPERLINK\(""x""\)",Doctor,/);
    const all = await admin('GET', '/api/audit-logs/export?');
    assert.ok(all.body.split('\r\n').length > 62);
  });

  await t.test('writes and sign-ins are recorded; no password reaches the trail', async () => {
    const report = await as('NURSE')('POST', '/api/incidents', { body: { siteId: main, category: 'Needle Stick', severity: 'HIGH', description: 'Ward 3' } });
    assert.equal(report.status, 201);
    const made = await admin('GET', `/api/audit-logs?entity=incidents&action=CREATED`);
    assert.equal(made.body.rows[0].entityId, report.body.id);
    assert.deepEqual(made.body.rows[0].afterValue, { siteId: main, category: 'Needle Stick', severity: 'HIGH', description: 'Ward 3' });
    const moved = await admin('PATCH', `/api/incidents/${report.body.id}`, { body: { status: 'INVESTIGATING' } });
    assert.equal(moved.status, 200);
    assert.equal((await admin('GET', `/api/audit-logs?action=STATUS_CHANGED&search=${report.body.id}`)).body.total, 1);
    assert.ok((await admin('GET', '/api/audit-logs?action=LOGIN')).body.total >= 5);

    const check = await as('CASHIER')('POST', '/api/audit/verify-supervisor',
      { body: { supervisorEmail: 'site_admin@mbale.example', password: PW } });
    assert.equal(check.body.verified, true);
    const wrong = await as('CASHIER')('POST', '/api/audit/verify-supervisor',
      { body: { supervisorEmail: 'site_admin@mbale.example', password: 'secret guess 9' } });
    assert.equal(wrong.body.verified, false);
    const checks = (await admin('GET', '/api/audit-logs?action=SUPERVISOR_VERIFIED')).body.rows;
    assert.deepEqual(checks.map((r) => r.metaJson.verified), [false, true]);
    assert.equal(checks[1].metaJson.supervisorName, 'Test site_admin');
    const everything = await admin('GET', '/api/audit-logs/export?');
    assert.ok(!everything.body.includes(PW) && !everything.body.includes('secret guess 9'), 'no password in the trail');
  });

  await t.test("a staff member's report: every action in the period and who they are", async () => {
    const res = await admin('GET', `/api/audit/staff-report?user_id=${encodeURIComponent(cashier.id)}&date_from=2026-03-02`);
    assert.equal(res.status, 200);
    assert.deepEqual(res.body.staff, { id: cashier.id, fullName: cashier.full_name, role: 'CASHIER' });
    assert.ok(res.body.rows.length > 50 && res.body.rows.every((r) => r.userId === cashier.id && r.createdAt >= '2026-03-01T21'));
    assert.equal((await admin('GET', '/api/audit/staff-report')).body.field, 'user_id');
    assert.equal((await admin('GET', '/api/audit/staff-report?user_id=nobody')).status, 404);
  });

  await t.test('only the administration roles read the trail', async () => {
    for (const path of ['/api/audit-logs', '/api/audit-logs/export?', `/api/audit/staff-report?user_id=${cashier.id}`]) {
      for (const role of ['NURSE', 'CASHIER', 'DOCTOR']) {
        const res = await as(role)('GET', path);
        assert.equal(res.status, 403, `${role} ${path}`);
        assert.equal(typeof res.body.message, 'string');
      }
    }
  });
});

test("billing's supervised changes are the trail's VOID_ITEM, REDUCE_QTY and REFUND_PROCESSED, approved by the supervisor", (t) => {
  const store = scratchStore(t);
  const session = { user: { id: 'u-cashier', fullName: 'Amina Cashier', role: 'CASHIER' } };
  const supervisor = { supervisorId: 'u-acc', supervisorName: 'Joel Accountant' };
  recordSupervised(store, { action: 'INVOICE_LINE_VOIDED', session, supervisor, subjectId: 'line-1', reason: 'typo', invoiceId: 'inv-1', siteId: 's1' });
  recordSupervised(store, { action: 'INVOICE_LINE_REDUCED', session, supervisor, subjectId: 'line-2', reason: 'two', invoiceId: 'inv-1', siteId: 's1' });
  recordSupervised(store, { action: 'INVOICE_REFUNDED', session, supervisor, subjectId: 'inv-1', reason: 'back', invoiceId: 'inv-1', siteId: 's1' });
  const rows = allEntries(store.db);
  assert.deepEqual(rows.map((r) => [r.action, r.entity, r.entityId, r.approvedByUserId, r.actorName, r.siteId]), [
    ['VOID_ITEM', 'invoice', 'inv-1', 'u-acc', 'Amina Cashier', 's1'],
    ['REDUCE_QTY', 'invoice', 'inv-1', 'u-acc', 'Amina Cashier', 's1'],
    ['REFUND_PROCESSED', 'invoice', 'inv-1', 'u-acc', 'Amina Cashier', 's1'],
  ]);
  assert.equal(rows[0].metaJson.lineId, 'line-1');
  assert.equal(rows[0].metaJson.supervisorName, 'Joel Accountant');
});
