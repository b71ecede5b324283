'use strict';
// The platform console: the platform's staff alone (an organisation's administrator and a nurse
// are refused, nothing written), the super admin alone on the platform users and the destructive
// hospital steps; a step-up by authenticator or one-use recovery code before moving a hospital's
// data, which moves its sites with their accounts and patients; a delete refused while records
// remain; a new hospital with its administrator; users deactivated rather than deleted when they
// have history; the document review's credentials decided for their owner.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld, withRecords } = require('../testkit/world.cjs');
const { addAccount } = require('../testkit/accounts.cjs');
const { api } = require('../testkit/harness.cjs');
const { openRecords, recordsDigest } = require('../testkit/route-walk.cjs');
const { codeAt } = require('../backend/totp.cjs');
const { makeRecoveryCodes } = require('../backend/domains/signin/api.cjs');

const PASSWORD = 'platform password 1';

async function world(t) {
  const w = await startWorld(t, { roles: ['NURSE', 'PLATFORM_SUPPORT_ADMIN'] });
  const account = await addAccount(w.dataDir, { email: 'super@platform.example', password: PASSWORD, role: 'PLATFORM_SUPER_ADMIN', mfa: true });
  const first = (await api(w.ready, 'POST', '/api/auth/login', { body: { email: account.email, password: PASSWORD } })).body;
  const code = () => codeAt(account.mfaSecret, Date.now());
  const signInCode = code();
  const done = await api(w.ready, 'POST', '/api/auth/mfa', { body: { mfaTicket: first.mfaTicket, code: signInCode } });
  assert.equal(done.status, 200, JSON.stringify(done.body));
  const bearer = done.body.accessToken;
  const db = openRecords(w.dataDir);
  t.after(() => db.close());
  const superAdmin = (method, path, body, headers = {}) => api(w.ready, method, path, { bearer, body, headers });
  // Step-up takes the authenticator's next code: the one spent at sign-in never counts twice.
  const nextCode = () => codeAt(account.mfaSecret, Date.now() + 30_000);
  return { ...w, account, signInCode, nextCode, superAdmin, db, digest: () => recordsDigest(db) };
}

const ok = (res, status = 200) => {
  assert.equal(res.status, status, JSON.stringify(res.body));
  return res.body;
};

// A second hospital with a site, an account and a patient there, and an empty test hospital.
function addHospitals(dataDir) {
  return withRecords(dataDir, (store) => {
    const at = new Date().toISOString();
    store.insert('organizations', '', { id: 'org-kamuli', name: 'Kamuli Mission', isTest: false, createdAt: at, updatedAt: at });
    store.insert('organizations', '', { id: 'org-test', name: 'Test Hospital', isTest: true, createdAt: at, updatedAt: at });
    store.insert('sites', '', { id: 'site-kamuli', name: 'Kamuli Main', code: 'KAM', organizationId: 'org-kamuli', type: 'MAIN', createdAt: at, updatedAt: at });
    store.insert('patients', '', { id: 'pat-kamuli', firstName: 'Akello', lastName: 'Grace', siteId: 'site-kamuli', createdAt: at, updatedAt: at });
  });
}

test('the console refuses an organisation administrator and a nurse, and the support admin the super admin\'s steps; nothing is written', async (t) => {
  const { as, dataDir, digest } = await world(t);
  addHospitals(dataDir);
  const before = digest();
  const all = [
    ['GET', '/api/platform/hospitals'], ['PATCH', '/api/platform/hospitals/org-kamuli', { name: 'Renamed' }],
    ['GET', '/api/platform/hospitals/org-kamuli/listing-status'], ['GET', '/api/platform/document-reviews?status=PENDING&type=&q='],
    ['POST', '/api/platform/organisations', { organisationName: 'New', adminFirstName: 'A', adminLastName: 'B', adminEmail: 'a@b.example' }],
    ['GET', '/api/admin/enquiries'], ['GET', '/api/admin/cache/db-stats'], ['POST', '/api/admin/cache/clear'], ['POST', '/api/admin/cache/db-maintenance'],
  ];
  const superOnly = [
    ['POST', '/api/platform/hospitals/org-kamuli/move-data', { targetId: 'org-test', confirmName: 'Kamuli Mission' }],
    ['DELETE', '/api/platform/hospitals/org-test', { confirmName: 'Test Hospital' }],
    ['GET', '/api/platform/users'], ['PATCH', '/api/platform/users/x', { isActive: false }], ['DELETE', '/api/platform/users/x'],
  ];
  for (const role of ['ORG_ADMIN', 'NURSE']) {
    for (const [method, path, body] of [...all, ...superOnly]) {
      assert.equal((await as(role)(method, path, body === undefined ? {} : { body })).status, 403, `${role} ${method} ${path}`);
    }
  }
  for (const [method, path, body] of superOnly) {
    assert.equal((await as('PLATFORM_SUPPORT_ADMIN')(method, path, body === undefined ? {} : { body })).status, 403, `support ${method} ${path}`);
  }
  assert.equal(digest(), before);
});

test('moving a hospital\'s data needs a step-up, the name and a real target, and moves its sites with their people and patients', async (t) => {
  const { dataDir, superAdmin, signInCode, nextCode, db } = await world(t);
  addHospitals(dataDir);
  const own = db.prepare("SELECT id FROM records WHERE collection = 'organizations' ORDER BY seq LIMIT 1").get().id;
  const move = (id, body, headers) => superAdmin('POST', `/api/platform/hospitals/${id}/move-data`, body, headers);
  const body = { targetId: own, confirmName: '  kamuli MISSION ' };
  // No step-up, then a forged one: refused.
  assert.equal((await move('org-kamuli', body)).body.code, 'STEP_UP_REQUIRED');
  assert.equal((await move('org-kamuli', body, { 'x-mfa-step-up': 'f'.repeat(64) })).body.code, 'STEP_UP_REQUIRED');

  // The code spent at sign-in is refused.
  assert.equal((await superAdmin('POST', '/api/auth/mfa/step-up', { token: signInCode })).status, 401);
  const stepped = ok(await superAdmin('POST', '/api/auth/mfa/step-up', { token: nextCode() }));
  assert.equal(stepped.expiresInSeconds, 600);
  const headers = { 'x-mfa-step-up': stepped.stepUpToken };

  for (const [wrong, field] of [
    [{ ...body, confirmName: 'Kamuli' }, 'confirmName'], [{ ...body, targetId: 'org-kamuli' }, 'targetId'],
    [{ ...body, targetId: 'org-test' }, 'targetId'], [{ ...body, targetId: 'org-none' }, 'targetId'],
  ]) {
    const res = await move('org-kamuli', wrong, headers);
    assert.equal(res.status, 400, JSON.stringify(wrong));
    assert.equal(res.body.field, field);
  }
  // This computer's own organisation is never moved.
  assert.equal((await move(own, { targetId: 'org-kamuli', confirmName: db.prepare("SELECT data ->> '$.name' AS n FROM records WHERE id = ?").get(own).n }, headers)).status, 409);

  const before = ok(await superAdmin('GET', '/api/platform/hospitals')).data;
  const ownBefore = before.find((h) => h.id === own);
  assert.deepEqual(before.find((h) => h.id === 'org-kamuli'), { ...before.find((h) => h.id === 'org-kamuli'), sites: 1, patients: 1, isTest: false });
  ok(await move('org-kamuli', body, headers));
  const after = ok(await superAdmin('GET', '/api/platform/hospitals')).data;
  assert.equal(after.find((h) => h.id === 'org-kamuli').sites, 0);
  assert.equal(after.find((h) => h.id === 'org-kamuli').patients, 0);
  assert.equal(after.find((h) => h.id === own).sites, ownBefore.sites + 1);
  assert.equal(after.find((h) => h.id === own).patients, ownBefore.patients + 1);
  // Now empty, it may go; the test hospital too. The own organisation never.
  ok(await superAdmin('DELETE', '/api/platform/hospitals/org-kamuli', { confirmName: 'Kamuli Mission' }));
  assert.equal((await superAdmin('DELETE', `/api/platform/hospitals/${own}`, { confirmName: ownBefore.name })).status, 409);
});

test('a recovery code works once; wrong codes lock step-up; an account without an authenticator is told to enrol', async (t) => {
  const { superAdmin, account, as, db, dataDir } = await world(t);
  const codes = withRecords(dataDir, (store) => makeRecoveryCodes(store, account.id, 2));
  assert.equal(db.prepare("SELECT COUNT(*) AS n FROM records WHERE collection = 'mfa-recovery-codes' AND data LIKE ?").get(`%${codes[0]}%`).n, 0);
  ok(await superAdmin('POST', '/api/auth/mfa/step-up', { recoveryCode: ` ${codes[0].toUpperCase()} ` }));
  assert.equal((await superAdmin('POST', '/api/auth/mfa/step-up', { recoveryCode: codes[0] })).status, 401);
  for (let i = 0; i < 3; i += 1) assert.equal((await superAdmin('POST', '/api/auth/mfa/step-up', { token: '123456' })).status, 401);
  const locked = await superAdmin('POST', '/api/auth/mfa/step-up', { token: '123456' });
  assert.match(locked.body.message, /LOCKED/);
  // Locked even for a good recovery code.
  assert.match((await superAdmin('POST', '/api/auth/mfa/step-up', { recoveryCode: codes[1] })).body.message, /LOCKED/);
  const support = await as('PLATFORM_SUPPORT_ADMIN')('POST', '/api/auth/mfa/step-up', { body: { token: '123456' } });
  assert.equal(support.status, 403);
  assert.match(support.body.message, /ENROLMENT/);
});

test('a hospital is deleted only when empty and named; a new one comes with its administrator and the welcome e-mail\'s fate', async (t) => {
  const { dataDir, superAdmin, as } = await world(t);
  addHospitals(dataDir);
  const refused = await superAdmin('DELETE', '/api/platform/hospitals/org-kamuli', { confirmName: 'Kamuli Mission' });
  assert.equal(refused.status, 409);
  assert.match(refused.body.message, /1 sites, 0 users and 1 patients/);
  assert.equal((await superAdmin('DELETE', '/api/platform/hospitals/org-test', { confirmName: 'Test' })).status, 400);
  ok(await superAdmin('DELETE', '/api/platform/hospitals/org-test', { confirmName: 'test hospital' }));

  const support = as('PLATFORM_SUPPORT_ADMIN');
  const made = ok(await support('POST', '/api/platform/organisations', { body: {
    organisationName: ' Iganga General ', adminFirstName: 'Moses', adminLastName: 'Waiswa', adminEmail: 'Moses@Iganga.example' } }), 201);
  assert.equal(made.emailStatus, 'SENT');
  assert.deepEqual([made.organisation.name, made.organisation.sites, made.organisation.users], ['Iganga General', 1, 1]);
  assert.equal(JSON.stringify(made).includes('password'), false);
  const bounced = ok(await support('POST', '/api/platform/organisations', { body: {
    organisationName: 'Busia HC', adminFirstName: 'A', adminLastName: 'B', adminEmail: 'admin@bounce.invalid' } }), 201);
  assert.equal(bounced.emailStatus, 'FAILED');
  for (const [body, field] of [
    [{ organisationName: 'X', adminFirstName: 'A', adminLastName: 'B', adminEmail: 'a@b.example' }, 'organisationName'],
    [{ organisationName: 'XY', adminFirstName: 'A', adminLastName: 'B', adminEmail: 'a@bexample' }, 'adminEmail'],
    [{ organisationName: 'XY', adminFirstName: 'A', adminLastName: 'B', adminEmail: 'moses@iganga.example' }, 'adminEmail'],
  ]) {
    assert.equal((await support('POST', '/api/platform/organisations', { body })).body.field, field);
  }
  const renamed = ok(await support('PATCH', `/api/platform/hospitals/${made.organisation.id}`, { body: { name: 'Iganga Hospital' } }));
  assert.equal(renamed.name, 'Iganga Hospital');
  const listing = ok(await support('GET', `/api/platform/hospitals/${made.organisation.id}/listing-status`));
  assert.equal(listing.listingStatus, 'UNLISTED');
});

test('platform users: deactivated and reactivated, deleted unless they have history, never oneself', async (t) => {
  const { superAdmin, as, account } = await world(t);
  const users = ok(await superAdmin('GET', '/api/platform/users')).data;
  const support = users.find((u) => u.role === 'PLATFORM_SUPPORT_ADMIN');
  assert.ok(support && users.every((u) => u.role.startsWith('PLATFORM_')));
  // Its sign-in above left no trail entry; a write would.
  assert.equal(ok(await superAdmin('PATCH', `/api/platform/users/${support.id}`, { isActive: false })).isActive, false);
  assert.equal((await as('PLATFORM_SUPPORT_ADMIN')('GET', '/api/admin/enquiries')).status, 401);
  ok(await superAdmin('PATCH', `/api/platform/users/${support.id}`, { isActive: true }));
  assert.equal((await superAdmin('PATCH', `/api/platform/users/${account.id}`, { isActive: false })).status, 409);
  assert.equal((await superAdmin('DELETE', `/api/platform/users/${account.id}`)).status, 409);
  // The super admin's own writes above are history: a second super admin could only deactivate her.
  const gone = ok(await superAdmin('DELETE', `/api/platform/users/${support.id}`));
  assert.equal(gone.deleted, !support.hasActivity);
});

test('role defaults: changed below one\'s own level, written where no hospital overrode them, reset to the built-in ones', async (t) => {
  const { superAdmin, sending, as } = await world(t);
  const roles = ok(await superAdmin('GET', '/api/platform/roles')).roles;
  const nurse = roles.find((r) => r.role === 'NURSE');
  assert.equal(nurse.perms.length, 36);
  assert.deepEqual([nurse.editable, nurse.customised, roles.find((r) => r.role === 'PLATFORM_SUPER_ADMIN').editable], [true, false, false]);
  const support = ok(await as('PLATFORM_SUPPORT_ADMIN')('GET', '/api/platform/roles')).roles;
  assert.deepEqual(['PLATFORM_SUPPORT_ADMIN', 'INSTITUTIONAL_OWNER', 'ORG_ADMIN'].map((r) => support.find((x) => x.role === r).editable), [false, false, true]);
  assert.equal((await as('PLATFORM_SUPPORT_ADMIN')('POST', '/api/platform/roles/INSTITUTIONAL_OWNER/reset', { body: {} })).status, 403);

  // The hospital keeps its own grant of billing to nurses; the platform's change of both modules
  // reaches only the other.
  const grant = (perms, feature) => perms.find((g) => g.feature === feature);
  ok(await sending('ORG_ADMIN')('PUT', '/api/admin/role-permissions', { role: 'NURSE', permissions: [
    { feature: 'billing', canView: true, canCreate: true, canEdit: false, canDelete: false }] }));
  const changed = nurse.perms.map((g) => (['billing', 'theatre'].includes(g.feature) ? { ...g, canView: true, canCreate: true, canEdit: true, canDelete: true } : g));
  for (const bad of [changed.slice(1), [...changed.slice(1), changed[1]]]) {
    assert.equal((await superAdmin('PUT', '/api/platform/roles/NURSE/permissions', { permissions: bad })).status, 400);
  }
  const saved = ok(await superAdmin('PUT', '/api/platform/roles/NURSE/permissions', { permissions: changed }));
  assert.equal(saved.customised, true);
  const after = ok(await sending('ORG_ADMIN')('GET', '/api/admin/role-permissions?role=NURSE'));
  const afterPerms = after.permissions ?? after;
  assert.ok(Array.isArray(afterPerms), JSON.stringify(after).slice(0, 200));
  assert.deepEqual([grant(afterPerms, 'theatre').canDelete, grant(afterPerms, 'billing').canEdit], [true, false]);
  const reset = ok(await superAdmin('POST', '/api/platform/roles/NURSE/reset', {}));
  assert.equal(reset.customised, false);
  const back = ok(await sending('ORG_ADMIN')('GET', '/api/admin/role-permissions?role=NURSE'));
  assert.equal(grant(back.permissions ?? back, 'theatre').canDelete, grant(nurse.perms, 'theatre').canDelete);
});

test('a platform administrator is made after a step-up, on a temporary password of 12 or more, and must change it first', async (t) => {
  const { superAdmin, nextCode, ready } = await world(t);
  const body = { firstName: ' Ruth ', lastName: 'Nabirye', email: 'Ruth@Platform.example', role: 'PLATFORM_SUPPORT_ADMIN',
    password: ' temporary pw ', authorisation: { note: 'Ticket 118' } };
  assert.equal((await superAdmin('POST', '/api/platform/users', body)).body.code, 'STEP_UP_REQUIRED');
  const { stepUpToken } = ok(await superAdmin('POST', '/api/auth/mfa/step-up', { token: nextCode() }));
  const headers = { 'x-mfa-step-up': stepUpToken };
  for (const [wrong, field] of [[{ ...body, password: 'short pw 1' }, 'password'], [{ ...body, role: 'ORG_ADMIN' }, 'role'], [{ ...body, email: 'ruth' }, 'email']]) {
    assert.equal((await superAdmin('POST', '/api/platform/users', wrong, headers)).body.field, field);
  }
  const made = ok(await superAdmin('POST', '/api/platform/users', body, headers), 201);
  assert.equal(made.fullName, 'Ruth Nabirye');
  assert.equal((await superAdmin('POST', '/api/platform/users', body, headers)).status, 409);
  // The password exactly as typed, blanks kept; the new administrator must change it before anything else.
  const signedIn = await api(ready, 'POST', '/api/auth/login', { body: { email: 'ruth@platform.example', password: ' temporary pw ' } });
  assert.equal(signedIn.status, 200, JSON.stringify(signedIn.body));
  const res = await api(ready, 'GET', '/api/admin/enquiries', { bearer: signedIn.body.accessToken });
  assert.equal(res.body.code, 'PASSWORD_CHANGE_REQUIRED');
});

test('on the demo: document reviews across organisations decided for their owner, enquiries moved on, the hospitals and the cache page', async (t) => {
  const { startDemoWorld } = require('../testkit/world.cjs');
  const { as } = await startDemoWorld(t, { password: PASSWORD, who: ['platform.support.admin'] });
  const support = as('platform.support.admin');
  const reviews = ok(await support('GET', '/api/platform/document-reviews?status=PENDING&type=&q='));
  assert.equal(reviews.canReview, true);
  const elgon = reviews.data.find((c) => c.ownerOrganizationId === 'demo-org-elgon-partners');
  const own = reviews.data.find((c) => c.ownerOrganizationId !== 'demo-org-elgon-partners');
  assert.ok(elgon && own && reviews.data.every((c) => c.verificationStatus === 'PENDING' && !('documentId' in c)));
  assert.deepEqual(ok(await support('GET', '/api/platform/document-reviews?status=PENDING&type=&q=bududa-nothing')).data, []);
  // Without acting for either organisation: each credential decided under its own owner, and not under another's.
  const scoped = (c, action) => `/api/network/provider-credentials/${c.id}/${action}?organizationId=${encodeURIComponent(c.ownerOrganizationId)}`;
  assert.equal((await support('POST', `/api/network/provider-credentials/${elgon.id}/verify?organizationId=${own.ownerOrganizationId}`,
    { body: { method: 'DOCUMENT_REVIEW' } })).status, 404);
  assert.equal(ok(await support('POST', scoped(elgon, 'verify'), { body: { method: 'REGULATOR_REGISTER_CHECK', notes: 'Register entry seen' } })).verificationStatus, 'VERIFIED');
  assert.equal(ok(await support('POST', scoped(own, 'reject'), { body: { notes: 'Scan unreadable', requestReplacement: true } })).verificationStatus, 'REJECTED');
  const left = ok(await support('GET', '/api/platform/document-reviews?status=PENDING&type=&q=')).data.map((c) => c.id);
  assert.ok(!left.includes(elgon.id) && !left.includes(own.id));

  const enquiries = ok(await support('GET', '/api/admin/enquiries')).data;
  assert.deepEqual(enquiries.map((e) => e.status).sort(), ['CLOSED', 'IN_PROGRESS', 'NEW']);
  const fresh = enquiries.find((e) => e.status === 'NEW');
  assert.equal(ok(await support('PATCH', `/api/admin/enquiries/${fresh.id}`, { body: { status: 'IN_PROGRESS' } })).status, 'IN_PROGRESS');
  assert.equal((await support('PATCH', `/api/admin/enquiries/${fresh.id}`, { body: { status: 'DONE' } })).status, 400);

  const hospitals = ok(await support('GET', '/api/platform/hospitals')).data;
  assert.equal(hospitals.find((h) => h.id === 'demo-org-test').isTest, true);
  assert.ok(hospitals[0].sites >= 2 && hospitals[0].users > 30 && hospitals[0].patients > 0, JSON.stringify(hospitals[0]));

  const stats = ok(await support('GET', '/api/admin/cache/db-stats'));
  assert.equal(stats.lastMaintenanceAt, null);
  assert.ok(stats.records > 0);
  ok(await support('POST', '/api/admin/cache/clear'));
  ok(await support('POST', '/api/admin/cache/db-maintenance'));
  assert.notEqual(ok(await support('GET', '/api/admin/cache/db-stats')).lastMaintenanceAt, null);
});

test('network documentation: a visit\'s exception request shows under the exceptions; the overview is the platform\'s; a nurse reads none of it', async (t) => {
  const { startDemoWorld } = require('../testkit/world.cjs');
  const { as } = await startDemoWorld(t, { password: PASSWORD, who: ['platform.support.admin', 'org.admin', 'nurse'] });
  const [support, admin, nurse] = ['platform.support.admin', 'org.admin', 'nurse'].map((w) => as(w));
  for (const tab of ['overview', 'cases', 'exceptions', 'obligations', 'config']) {
    assert.equal((await nurse('GET', `/api/network-documentation/${tab}`)).status, 403, tab);
  }
  assert.equal((await admin('GET', '/api/network-documentation/overview')).status, 403);
  const before = ok(await admin('GET', '/api/network-documentation/exceptions')).exceptions;
  ok(await nurse('POST', '/api/network-documentation/obligations/demo-nwo-2/exceptions',
    { body: { reasonType: 'RESULTS_PENDING', explanation: 'The analyser is down until Monday.' } }), 201);
  const after = ok(await support('GET', '/api/network-documentation/exceptions')).exceptions;
  assert.equal(after.length, before.length + 1);
  assert.deepEqual(['status', 'reasonType', 'serviceType'].map((k) => after.find((e) => e.id === 'demo-nwo-2')[k]), ['PENDING', 'RESULTS_PENDING', 'LABORATORY']);
  const { cases, patternReviews } = ok(await support('GET', '/api/network-documentation/cases'));
  // The demo's case is under review; its overdue obligation still counts.
  assert.deepEqual([cases.length, cases[0].exceptionsPending, cases[0].status, cases[0].overdue], [1, 2, 'UNDER_REVIEW', 1]);
  assert.ok(patternReviews.some((p) => p.serviceType === 'PHARMACY'));
  assert.equal(ok(await support('GET', '/api/network-documentation/overview')).exceptionsPending, 2);
  assert.ok(ok(await admin('GET', '/api/network-documentation/config')).policies.length > 0);
});
