'use strict';
// The online review session (password, then the code of an account with an authenticator; every
// review call refused without it), the held records' list, detail and decisions, and the
// incidents register with its one-step moves and its count on the front desk's shift summary.

const test = require('node:test');
const assert = require('node:assert/strict');
const { STAFF_PASSWORD: PW, startWorld, withRecords } = require('../testkit/world.cjs');
const { runSql } = require('../testkit/accounts.cjs');
const { newSecret, codeAt } = require('../backend/totp.cjs');
const { DIRECTORY_FILE } = require('../backend/accounts.cjs');

const held = (id, siteId, extra) => ({
  id, siteId, entity: 'patients', status: 'CONFLICT', author: 'Nurse Akello', siteName: 'Main', version: 3, attempts: 0,
  submittedAt: '2026-03-05T07:00:00.000Z', originalCreatedAt: '2026-03-04T15:00:00.000Z', reason: 'Phone differs',
  changes: [{ field: 'phone', from: '0772', to: '0701' }], canApply: false, history: [], createdAt: '2026-03-05T07:00:00.000Z',
  updatedAt: '2026-03-05T07:00:00.000Z', ...extra,
});

test('the online review', async (t) => {
  const { dataDir, main, clinic, as } = await startWorld(t, { roles: ['SITE_ADMIN', 'MEDICAL_DIRECTOR', 'NURSE'] });
  withRecords(dataDir, (store) => {
    store.insert('held-records', '', held('h-conflict', main));
    store.insert('held-records', '', held('h-ready', main, { status: 'READY', entity: 'visits', canApply: true, changes: undefined,
      fieldsSent: ['visitType'], submittedAt: '2026-03-06T07:00:00.000Z' }));
    store.insert('held-records', '', held('h-applied', main, { status: 'APPLIED', history: [{ at: '2026-03-06T08:00:00.000Z', action: 'DESKTOP_SYNC_MERGE', by: 'Ruth' }] }));
    store.insert('held-records', '', held('h-clinic', clinic));
  });
  const admin = as('SITE_ADMIN');
  const director = as('MEDICAL_DIRECTOR');

  await t.test('every review call is refused until the session is open', async () => {
    assert.deepEqual((await admin('GET', '/api/desktop/review/state')).body, { unlocked: false, expiresAt: null });
    for (const [method, path, body] of [['GET', '/api/desktop/review/records'], ['GET', '/api/desktop/review/records/h-ready'],
      ['POST', '/api/desktop/review/records/h-ready/merge', { expectedVersion: 3 }]]) {
      const res = await admin(method, path, { body });
      assert.equal(res.body.code, 'REVIEW_LOCKED', path);
      assert.equal(typeof res.body.message, 'string');
    }
  });

  await t.test('the password opens it; a wrong one is refused with a message', async () => {
    const wrong = await admin('POST', '/api/desktop/review/unlock', { body: { password: 'not it' } });
    assert.equal(wrong.status, 401);
    assert.match(wrong.body.message, /password/);
    const right = await admin('POST', '/api/desktop/review/unlock', { body: { password: PW } });
    assert.equal(right.body.unlocked, true);
    assert.equal((await admin('GET', '/api/desktop/review/state')).body.unlocked, true);
    // Another reviewer's session is their own.
    assert.equal((await director('GET', '/api/desktop/review/state')).body.unlocked, false);
  });

  await t.test('an account with an authenticator is asked for its code, once per ticket', async () => {
    const secret = newSecret();
    runSql(dataDir, DIRECTORY_FILE, 'UPDATE directory_accounts SET mfa_secret = ? WHERE email = ?', secret, 'medical_director@mbale.example');
    const asked = await director('POST', '/api/desktop/review/unlock', { body: { password: PW } });
    assert.equal(asked.body.mfaRequired, true);
    assert.equal(typeof asked.body.mfaTicket, 'string');
    const bad = await director('POST', '/api/desktop/review/unlock', { body: { mfaTicket: asked.body.mfaTicket, mfaCode: '000000' } });
    assert.equal(bad.status, 401);
    const reused = await director('POST', '/api/desktop/review/unlock', { body: { mfaTicket: asked.body.mfaTicket, mfaCode: codeAt(secret, Date.now()) } });
    assert.equal(reused.body.code, 'CODE_EXPIRED');
    const again = await director('POST', '/api/desktop/review/unlock', { body: { password: PW } });
    const open = await director('POST', '/api/desktop/review/unlock', { body: { mfaTicket: again.body.mfaTicket, mfaCode: ` ${codeAt(secret, Date.now())} ` } });
    assert.equal(open.body.unlocked, true, JSON.stringify(open.body));
  });

  await t.test('the list keeps to the filters, the sites and the service order', async () => {
    const ids = async (q) => (await admin('GET', `/api/desktop/review/records${q}`)).body.records.map((r) => r.id);
    assert.deepEqual(await ids(''), ['h-conflict', 'h-ready', 'h-applied']);
    assert.deepEqual(await ids('?status=CONFLICT&entity=patients'), ['h-conflict']);
    assert.deepEqual(await ids('?from=2026-03-06&to=2026-03-06'), ['h-ready']);
    assert.equal((await admin('GET', '/api/desktop/review/records?status=NOPE')).body.field, 'status');
    assert.equal((await admin('GET', '/api/desktop/review/records/h-clinic')).status, 404);
    const detail = (await admin('GET', '/api/desktop/review/records/h-conflict')).body;
    assert.equal(detail.version, 3);
    assert.deepEqual(detail.changes, [{ field: 'phone', from: '0772', to: '0701' }]);
  });

  await t.test('a decision checks the version, the status and the reason, then moves the record on', async () => {
    const act = (id, action, body) => admin('POST', `/api/desktop/review/records/${id}/${action}`, { body });
    const refusals = [
      ['stale version', 'h-conflict', 'defer', { expectedVersion: 2, reason: 'wait' }, 409],
      ['defer without a reason', 'h-conflict', 'defer', { expectedVersion: 3, reason: '   ' }, 400],
      ['reject without a reason', 'h-conflict', 'reject', { expectedVersion: 3 }, 400],
      ['apply a conflict', 'h-conflict', 'merge', { expectedVersion: 3 }, 409],
      ['apply an applied record', 'h-applied', 'merge', { expectedVersion: 3 }, 409],
      ['reject an applied record', 'h-applied', 'reject', { expectedVersion: 3, reason: 'no' }, 409],
      ['no version', 'h-conflict', 'defer', { reason: 'x' }, 400],
      ['unknown decision', 'h-conflict', 'approve', { expectedVersion: 3 }, 404],
    ];
    for (const [name, id, action, body, status] of refusals) assert.equal((await act(id, action, body)).status, status, name);
    const deferred = await act('h-conflict', 'defer', { expectedVersion: 3, reason: ' Ask the nurse ' });
    assert.equal(deferred.status, 200);
    const after = (await admin('GET', '/api/desktop/review/records/h-conflict')).body;
    assert.deepEqual([after.status, after.version, after.attempts], ['DEFERRED', 4, 1]);
    assert.deepEqual(after.history.map((h) => [h.action, h.reason]), [['DESKTOP_SYNC_DEFER', 'Ask the nurse']]);
    assert.equal((await act('h-ready', 'merge', { expectedVersion: 3 })).status, 200);
    assert.equal((await admin('GET', '/api/desktop/review/records?status=APPLIED')).body.records.length, 2);
  });

  await t.test('only the administration roles review, and closing the session locks it', async () => {
    for (const [method, path, body] of [['GET', '/api/desktop/review/state'], ['POST', '/api/desktop/review/unlock', { password: PW }],
      ['POST', '/api/desktop/review/records/h-conflict/defer', { expectedVersion: 4, reason: 'x' }]]) {
      assert.equal((await as('NURSE')(method, path, { body })).status, 403, path);
    }
    assert.equal((await admin('POST', '/api/desktop/review/lock', { body: {} })).status, 200);
    assert.equal((await admin('GET', '/api/desktop/review/records')).body.code, 'REVIEW_LOCKED');
  });
});

test('the incidents register', async (t) => {
  const { main, clinic, as } = await startWorld(t, { roles: ['NURSE', 'SITE_ADMIN', 'GUEST', 'PLATFORM_SUPER_ADMIN', 'RECEPTION'] });
  const nurse = as('NURSE');
  const admin = as('ORG_ADMIN');
  const report = (who, body) => as(who)('POST', '/api/incidents', { body: { siteId: main, category: 'Needle Stick', severity: 'HIGH', description: 'Bay 2', ...body } });

  await t.test('a report starts OPEN at its site; a bad one names its field and stores nothing', async () => {
    const made = await report('NURSE', {});
    assert.equal(made.status, 201);
    assert.equal(made.body.status, 'OPEN');
    assert.ok(made.body.createdAt);
    const blank = await report('NURSE', { description: '   ', severity: 'LOW' });
    assert.equal(blank.status, 201, 'a description of blanks is taken');
    for (const [body, field] of [[{ category: 'Fire' }, 'category'], [{ severity: 'SEVERE' }, 'severity'], [{ siteId: undefined }, 'siteId'],
      [{ description: undefined }, 'description']]) {
      const res = await report('NURSE', body);
      assert.equal(res.status, 400);
      assert.equal(res.body.field, field);
    }
    assert.equal((await report('NURSE', { siteId: clinic })).status, 403, 'a site she does not work at');
    for (const role of ['GUEST', 'PLATFORM_SUPER_ADMIN']) assert.equal((await report(role, {})).status, 403, role);
    assert.equal((await nurse('GET', `/api/incidents?site_id=${main}`)).body.data.length, 2);
  });

  await t.test('a site filter reads that site only; the list is newest first', async () => {
    await admin('POST', '/api/incidents', { body: { siteId: clinic, category: 'Patient Fall', severity: 'LOW', description: 'Stairs' } });
    const atClinic = (await admin('GET', `/api/incidents?site_id=${clinic}`)).body.data;
    assert.deepEqual(atClinic.map((i) => i.category), ['Patient Fall']);
    const atMain = (await admin('GET', `/api/incidents?site_id=${main}`)).body.data;
    assert.deepEqual(atMain.map((i) => i.description), ['', 'Bay 2']);
    assert.equal((await nurse('GET', `/api/incidents?site_id=${clinic}`)).status, 403);
  });

  await t.test('an incident moves one step forward at a time, to CLOSED', async () => {
    const { id } = (await admin('GET', `/api/incidents?site_id=${main}`)).body.data[1];
    const move = (status, who = 'SITE_ADMIN') => as(who)('PATCH', `/api/incidents/${id}`, { body: { status } });
    assert.equal((await move('RESOLVED')).status, 409, 'a skipped step');
    assert.equal((await move('OPEN')).status, 409, 'no step back');
    for (const status of ['INVESTIGATING', 'RESOLVED', 'CLOSED']) assert.equal((await move(status)).body.status, status);
    const closed = await move('CLOSED');
    assert.equal(closed.status, 409);
    assert.match(closed.body.message, /closed/);
    assert.equal((await move('INVESTIGATING', 'GUEST')).status, 403);
  });

  await t.test("the front desk's shift summary counts the site's incidents of the shift", async () => {
    const day = new Date(Date.now() - new Date().getTimezoneOffset() * 60_000).toISOString().slice(0, 10);
    const res = await as('RECEPTION')('GET', `/api/reception/shift-summary?site_id=${main}&date=${day}&shiftStart=00:00&shiftEnd=00:00`);
    assert.equal(res.status, 200, JSON.stringify(res.body));
    assert.equal(res.body.summary.incidentsReported, 2);
  });
});
