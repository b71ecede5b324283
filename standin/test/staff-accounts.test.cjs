'use strict';
// Roles and accounts as the administrators change them: every role's grants in one read, a change
// served to the role's users at sign-in, a reset back to the defaults, custom roles made from a
// built-in role and deleted; staff accounts made, switched off, given a new password, a role, the
// supervisor privilege (which the supervisor check then admits), further sites and deleted with a
// reason; visiting doctors with their codes. Other roles are refused every write, with nothing
// written, and no administrator deactivates, demotes or deletes themselves.

const test = require('node:test');
const assert = require('node:assert/strict');
const { STAFF_PASSWORD: PW, startWorld } = require('../testkit/world.cjs');
const { ADMIN, addAccount, runSql, signIn } = require('../testkit/accounts.cjs');
const { api } = require('../testkit/harness.cjs');

const grant = (feature, view, rest = view) => ({ feature, canView: view, canCreate: rest, canEdit: rest, canDelete: false });
const granted = (list, feature) => list.find((g) => g.feature === feature);

test('role permissions and custom roles', async (t) => {
  const { as, ready, dataDir, main, clinic } = await startWorld(t, { roles: ['NURSE', 'SITE_ADMIN'] });
  const admin = as('ORG_ADMIN');
  const nurse = as('NURSE');

  await t.test('one read holds every role\'s 59 grants and the custom roles', async () => {
    const { permissions, customRoles } = (await admin('GET', '/api/admin/role-permissions')).body;
    assert.deepEqual(customRoles, []);
    assert.ok(['NURSE', 'ORG_ADMIN', 'GUEST', 'NETWORK_PRACTITIONER'].every((r) => permissions[r]?.length === 59));
    assert.ok(permissions.NURSE.every((g) => g.fromDb === false));
  });

  await t.test('a saved grant reaches the role\'s users; a reset takes it back', async () => {
    const put = await admin('PUT', '/api/admin/role-permissions', {
      body: { roleName: 'NURSE', permissions: [grant('billing', true), grant('widget:sla-summary', true, false)] },
    });
    assert.equal(put.status, 200, JSON.stringify(put.body));
    const served = (await nurse('GET', '/api/auth/permissions')).body.permissions;
    assert.deepEqual(granted(served, 'billing'), grant('billing', true));
    assert.equal(granted(served, 'widget:sla-summary').canView, true);
    assert.equal(granted((await admin('GET', '/api/admin/role-permissions')).body.permissions.NURSE, 'billing').fromDb, true);

    assert.equal((await admin('POST', '/api/admin/role-permissions/reset-defaults', { body: { roleName: 'NURSE' } })).status, 200);
    const after = (await admin('GET', '/api/admin/role-permissions?role=NURSE')).body.permissions;
    assert.ok(after.every((g) => g.fromDb === false));
    assert.equal(granted(after, 'billing').canView, false);
    // Resetting every role reaches only those below the editor.
    await admin('PUT', '/api/admin/role-permissions', { body: { roleName: 'SITE_ADMIN', permissions: [grant('billing', false)] } });
    const all = (await admin('POST', '/api/admin/role-permissions/reset-defaults', { body: {} })).body.reset;
    assert.ok(all.includes('SITE_ADMIN') && all.includes('NURSE') && !all.includes('ORG_ADMIN') && !all.includes('PLATFORM_SUPER_ADMIN'));
    assert.equal(granted((await admin('GET', '/api/admin/role-permissions?role=SITE_ADMIN')).body.permissions, 'billing').fromDb, false);
  });

  await t.test('a custom role starts from its base role, is served to its users and is deleted', async () => {
    const made = await admin('POST', '/api/admin/custom-roles', { body: { displayName: 'Triage Nurse', siteId: main, baseRole: 'NURSE' } });
    assert.equal(made.status, 201, JSON.stringify(made.body));
    assert.deepEqual([made.body.roleName, made.body.siteId, made.body.baseRole], ['TRIAGE_NURSE', main, 'NURSE']);
    const again = (await admin('POST', '/api/admin/custom-roles', { body: { displayName: 'Nurse', siteId: null } })).body;
    assert.equal(again.roleName, 'NURSE_2', 'a built-in code is never taken');
    assert.ok(granted((await admin('GET', '/api/admin/role-permissions?role=NURSE_2')).body.permissions, 'patients').canView === false);

    const read = (await admin('GET', '/api/admin/role-permissions')).body;
    assert.deepEqual(read.customRoles.map((r) => r.roleName), ['TRIAGE_NURSE', 'NURSE_2']);
    assert.deepEqual(read.permissions.TRIAGE_NURSE.map(({ fromDb, ...g }) => g), read.permissions.NURSE.map(({ fromDb, ...g }) => g));

    await admin('PUT', '/api/admin/role-permissions', { body: { roleName: 'TRIAGE_NURSE', permissions: [grant('billing', true)] } });
    await addAccount(dataDir, { email: 'triage@mbale.example', password: PW, role: 'TRIAGE_NURSE' });
    const bearer = (await signIn(ready, 'triage@mbale.example', PW)).accessToken;
    const served = (await api(ready, 'GET', '/api/auth/permissions', { bearer })).body;
    assert.deepEqual([served.role, granted(served.permissions, 'billing').canEdit], ['TRIAGE_NURSE', true]);

    // A site administrator of the main site does not see a role of the clinic.
    const clinicRole = (await admin('POST', '/api/admin/custom-roles', { body: { displayName: 'Clinic Aide', siteId: clinic } })).body;
    const seen = (await as('SITE_ADMIN')('GET', '/api/admin/role-permissions')).body;
    assert.ok(!seen.customRoles.some((r) => r.id === clinicRole.id) && !('CLINIC_AIDE' in seen.permissions));
    assert.equal((await as('SITE_ADMIN')('DELETE', `/api/admin/custom-roles/${clinicRole.id}`)).status, 404);

    assert.equal((await admin('DELETE', `/api/admin/custom-roles/${made.body.id}`)).status, 200);
    const gone = (await admin('GET', '/api/admin/role-permissions')).body;
    assert.ok(!gone.customRoles.some((r) => r.roleName === 'TRIAGE_NURSE') && !('TRIAGE_NURSE' in gone.permissions));
    assert.equal(runSql(dataDir, 'records.sqlite', "SELECT COUNT(*) AS n FROM role_permissions WHERE role = 'TRIAGE_NURSE'").n, 0);
  });

  await t.test('bad bodies name their field; other roles are refused; nothing is written', async () => {
    const count = () => runSql(dataDir, 'records.sqlite', "SELECT COUNT(*) AS n FROM records WHERE collection = 'custom-roles'").n;
    const before = count();
    for (const [body, field] of [
      [{ displayName: '  ', siteId: null }, 'displayName'],
      [{ displayName: 'Aide', siteId: null, baseRole: 'ORG_ADMIN' }, 'baseRole'],
      [{ displayName: 'Aide', siteId: 'no-such-site' }, 'siteId'],
    ]) {
      const res = await admin('POST', '/api/admin/custom-roles', { body });
      assert.deepEqual([res.status, res.body.field], [400, field], JSON.stringify(body));
    }
    const refusedWrites = [
      ['POST', '/api/admin/custom-roles', { displayName: 'Aide', siteId: main }],
      ['PUT', '/api/admin/role-permissions', { roleName: 'CASHIER', permissions: [] }],
      ['POST', '/api/admin/role-permissions/reset-defaults', {}],
    ];
    for (const [method, path, body] of refusedWrites) assert.equal((await nurse(method, path, { body })).status, 403, path);
    assert.equal((await nurse('GET', '/api/admin/sites')).status, 403);
    assert.equal(count(), before);
    assert.equal((await admin('GET', '/api/admin/sites')).body.length, 2);
  });
});

test('staff accounts, their sites and visiting doctors', async (t) => {
  const { as, ready, dataDir, main, clinic } = await startWorld(t, { roles: ['NURSE', 'SITE_ADMIN', 'CASHIER'] });
  const admin = as('ORG_ADMIN');
  const nurse = as('NURSE');
  const list = async (who = admin) => (await who('GET', '/api/admin/users')).body.data;
  const row = async (email) => (await list()).find((a) => a.email === email);

  let made;
  await t.test('an account is made at a site, listed with its columns, and must change its password', async () => {
    const res = await admin('POST', '/api/admin/users', {
      body: { fullName: 'Grace Akello', email: 'Grace@Mbale.example', role: 'NURSE', password: ' twelve chars ', siteId: clinic },
    });
    assert.equal(res.status, 201, JSON.stringify(res.body));
    made = res.body;
    assert.deepEqual(await row('grace@mbale.example'), {
      id: made.id, fullName: 'Grace Akello', email: 'grace@mbale.example', role: 'NURSE', siteId: clinic, isActive: true,
      isSupervisor: false, specialization: null,
    });
    // The password is kept as typed, blanks included; the first sign-in must change it.
    const first = await api(ready, 'POST', '/api/auth/login', { body: { email: 'grace@mbale.example', password: ' twelve chars ' } });
    assert.equal(first.body.mustChangePassword ?? first.body.user?.mustChangePassword, true, JSON.stringify(first.body));
    for (const [body, field] of [
      [{ fullName: 'X Y', email: 'x@mbale.example', role: 'ORG_ADMIN', password: 'long enough pw', siteId: main }, 'role'],
      [{ fullName: 'X Y', email: 'x@mbale.example', role: 'PLATFORM_SUPER_ADMIN', password: 'long enough pw', siteId: main }, 'role'],
      [{ fullName: 'X Y', email: 'x@mbale.example', role: 'NURSE', password: 'short', siteId: main }, 'password'],
      [{ fullName: 'X Y', email: 'no-at-sign', role: 'NURSE', password: 'long enough pw', siteId: main }, 'email'],
      [{ fullName: ' ', email: 'x@mbale.example', role: 'NURSE', password: 'long enough pw', siteId: main }, 'fullName'],
    ]) {
      const refused = await admin('POST', '/api/admin/users', { body });
      assert.deepEqual([refused.status, refused.body.field], [400, field], JSON.stringify(body));
    }
    assert.equal((await list()).filter((a) => a.email === 'x@mbale.example').length, 0);
  });

  await t.test('state, password, specialty, role and supervisor', async () => {
    const patch = (path, body) => admin('PATCH', `/api/admin/users/${made.id}${path}`, { body });
    assert.equal((await patch('', { isActive: false })).body.isActive, false);
    assert.equal((await patch('', { specialization: '  Paediatrics ' })).body.specialization, 'Paediatrics');
    assert.equal((await patch('', { specialization: null })).body.specialization, null);
    assert.equal((await patch('/role', { role: 'MIDWIFE' })).body.role, 'MIDWIFE');
    assert.equal((await patch('/role', { role: 'ORG_ADMIN' })).body.field, 'role');
    assert.equal((await patch('/supervisor', { isSupervisor: true })).body.isSupervisor, true);
    await patch('', { isActive: true });
    assert.equal((await patch('', { password: 'a new temporary one' })).status, 200);
    const signed = await api(ready, 'POST', '/api/auth/login', { body: { email: 'grace@mbale.example', password: 'a new temporary one' } });
    assert.equal(signed.status, 200, JSON.stringify(signed.body));
    // Both copies changed together.
    const directory = runSql(dataDir, 'online-directory.sqlite', 'SELECT role, is_supervisor FROM directory_accounts WHERE id = ?', made.id);
    assert.deepEqual({ ...directory }, { role: 'MIDWIFE', is_supervisor: 1 });
  });

  await t.test('the supervisor privilege admits an account to the supervisor check', async () => {
    await admin('PATCH', `/api/admin/users/${made.id}`, { body: { password: PW } });
    runSql(dataDir, 'records.sqlite', 'UPDATE users SET must_change_password = 0 WHERE id = ?', made.id);
    const check = (body) => as('CASHIER')('POST', '/api/audit/verify-supervisor', { body });
    assert.equal((await check({ supervisorEmail: 'grace@mbale.example', password: PW })).body.verified, true);
    await admin('PATCH', `/api/admin/users/${made.id}/supervisor`, { body: { isSupervisor: false } });
    assert.equal((await check({ supervisorEmail: 'grace@mbale.example', password: PW })).body.verified, false);
  });

  await t.test('further sites: granted once, listed with who granted them, revoked; never the primary', async () => {
    const siteAdmin = await row('site_admin@mbale.example');
    const path = `/api/admin/users/${siteAdmin.id}/site-access`;
    assert.deepEqual((await admin('GET', path)).body.data, []);
    const granted = await admin('POST', path, { body: { siteId: clinic } });
    assert.deepEqual([granted.status, granted.body.siteId, granted.body.grantedByName], [201, clinic, ADMIN.fullName]);
    const repeat = await admin('POST', path, { body: { siteId: clinic } });
    assert.deepEqual([repeat.status, repeat.body.grantedByName], [200, ADMIN.fullName]);
    assert.equal((await admin('GET', path)).body.data.length, 1);
    assert.equal((await admin('DELETE', `${path}/${main}`)).body.code, 'PRIMARY_SITE');
    assert.equal((await admin('DELETE', `${path}/${clinic}`)).status, 200);
    assert.deepEqual((await admin('GET', path)).body.data, []);
    assert.equal((await row('site_admin@mbale.example')).siteId, main);
  });

  await t.test('a deletion needs a reason and is audited; no one acts against themselves', async () => {
    const me = await row(ADMIN.email);
    assert.equal((await admin('PATCH', `/api/admin/users/${me.id}`, { body: { isActive: false } })).body.code, 'OWN_ACCOUNT');
    assert.equal((await admin('PATCH', `/api/admin/users/${me.id}/role`, { body: { role: 'NURSE' } })).body.code, 'OWN_ACCOUNT');
    assert.equal((await admin('DELETE', `/api/admin/users/${me.id}`, { body: { reason: 'x' } })).body.code, 'OWN_ACCOUNT');
    // A site administrator cannot touch the organisation's administrator.
    assert.equal((await as('SITE_ADMIN')('PATCH', `/api/admin/users/${me.id}`, { body: { isActive: false } })).status, 403);
    assert.equal((await admin('DELETE', `/api/admin/users/${made.id}`, { body: { reason: '   ' } })).body.field, 'reason');
    assert.equal((await admin('DELETE', `/api/admin/users/${made.id}`, { body: { reason: ' Left the clinic ' } })).status, 200);
    assert.equal(await row('grace@mbale.example'), undefined);
    assert.equal(runSql(dataDir, 'online-directory.sqlite', 'SELECT COUNT(*) AS n FROM directory_accounts WHERE id = ?', made.id).n, 0);
    const event = runSql(dataDir, 'records.sqlite', "SELECT data FROM records WHERE collection = 'audit-events' AND data ->> '$.subjectId' = ?", made.id);
    assert.deepEqual(JSON.parse(event.data).reason, 'Left the clinic');
  });

  await t.test('visiting doctors get the next code', async () => {
    const add = (body) => admin('POST', '/api/visiting-doctors', { body });
    const first = (await add({ firstName: 'Ann', lastName: 'Okot', fullName: 'Ann Okot', specialization: 'ENT', siteId: main })).body;
    const second = (await add({ firstName: 'Ben', lastName: 'Ouma', fullName: 'Ben Ouma', specialization: '', siteId: '' })).body;
    assert.deepEqual([first.visitingDoctorCode, second.visitingDoctorCode, second.siteId, second.specialization], ['VD-0001', 'VD-0002', null, null]);
    assert.deepEqual((await admin('GET', '/api/visiting-doctors')).body.data.map((d) => d.fullName), ['Ann Okot', 'Ben Ouma']);
    assert.equal((await add({ firstName: 'Cy', lastName: ' ', siteId: main })).body.field, 'lastName');
  });

  await t.test('other roles are refused every write, and nothing is written', async () => {
    const before = JSON.stringify(await list());
    const target = (await row('cashier@mbale.example')).id;
    for (const [method, path, body] of [
      ['POST', '/api/admin/users', { fullName: 'X Y', email: 'y@mbale.example', role: 'NURSE', password: 'long enough pw', siteId: main }],
      ['PATCH', `/api/admin/users/${target}`, { isActive: false }],
      ['PATCH', `/api/admin/users/${target}/role`, { role: 'NURSE' }],
      ['PATCH', `/api/admin/users/${target}/supervisor`, { isSupervisor: true }],
      ['DELETE', `/api/admin/users/${target}`, { reason: 'x' }],
      ['POST', `/api/admin/users/${target}/site-access`, { siteId: main }],
      ['DELETE', `/api/admin/users/${target}/site-access/${main}`, {}],
      ['POST', '/api/visiting-doctors', { firstName: 'A', lastName: 'B', siteId: main }],
    ]) {
      assert.equal((await nurse(method, path, { body })).status, 403, `${method} ${path}`);
    }
    assert.equal((await nurse('GET', '/api/admin/users')).status, 403);
    assert.equal(JSON.stringify(await list()), before);
    assert.equal((await admin('GET', '/api/visiting-doctors')).body.data.length, 2);
  });
});
