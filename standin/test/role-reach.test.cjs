'use strict';
// No role raises its own reach: accounts are made only with the staff roles, an editor changes
// only the grants of roles below its own, organisations are the platform's, a visit's clinical
// record is written only by the clinical roles, a refund is approved by someone other than the
// one who asked, and an administrator who opens a clinic from a template can then work there.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld } = require('../testkit/world.cjs');
const { runSql } = require('../testkit/accounts.cjs');

const ADMINS = ['SITE_ADMIN', 'MEDICAL_DIRECTOR', 'INSTITUTIONAL_OWNER', 'PLATFORM_SUPPORT_ADMIN', 'PLATFORM_SUPER_ADMIN'];
const STAFF = ['RECEPTION', 'NURSE', 'DOCTOR', 'LAB_TECHNICIAN', 'PHARMACIST', 'ACCOUNTANT'];

test('what a role may give, edit and write', async (t) => {
  const world = await startWorld(t, { roles: [...ADMINS, ...STAFF], domain: 'reach.example' });
  const { as, dataDir, main } = world;
  const accounts = () => runSql(dataDir, 'records.sqlite', 'SELECT COUNT(*) AS n FROM users').n;

  await t.test('an account is made only with a staff role, whoever makes it', async () => {
    let n = 0;
    const make = (who, role) => {
      n += 1;
      return as(who)('POST', '/api/users', {
        body: { firstName: 'Rita', lastName: `Apio${n}`, email: `made${n}@reach.example`, role, password: 'long enough pw' },
      });
    };
    for (const [who, role] of [
      ['SITE_ADMIN', 'ORG_ADMIN'], ['SITE_ADMIN', 'INSTITUTIONAL_OWNER'], ['SITE_ADMIN', 'MEDICAL_DIRECTOR'],
      ['ORG_ADMIN', 'ORG_ADMIN'], ['INSTITUTIONAL_OWNER', 'INSTITUTIONAL_OWNER'], ['PLATFORM_SUPER_ADMIN', 'ORG_ADMIN'],
      ['SITE_ADMIN', 'PLATFORM_SUPPORT_ADMIN'], ['SITE_ADMIN', 'NETWORK_PRACTITIONER'],
    ]) {
      const before = accounts();
      const res = await make(who, role);
      assert.deepEqual([res.status, res.body.field], [400, 'role'], `${who} making ${role}: ${JSON.stringify(res.body)}`);
      assert.equal(accounts(), before);
    }
    for (const [who, role] of [['SITE_ADMIN', 'SITE_ADMIN'], ['SITE_ADMIN', 'NURSE'], ['ORG_ADMIN', 'RECORDS_OFFICER']]) {
      const res = await make(who, role);
      assert.equal(res.status, 201, `${who} making ${role}: ${JSON.stringify(res.body)}`);
      if (who === 'SITE_ADMIN') assert.deepEqual(res.body.siteIds, [main]);
    }
  });

  await t.test('an editor changes the grants of roles below its own only, never its own, and only known roles', async () => {
    const billing = [{ feature: 'billing', canView: true, canCreate: true, canEdit: true, canDelete: true }];
    const edit = (who, role) => as(who)('PUT', '/api/admin/role-permissions', { body: { role, permissions: billing } });
    const changed = (role) => runSql(dataDir, 'records.sqlite',
      'SELECT COUNT(*) AS n FROM role_permissions WHERE role = ? AND overridden = 1', role).n > 0;
    const cases = [
      // editor, role, status
      ['MEDICAL_DIRECTOR', 'MEDICAL_DIRECTOR', 403],
      ['MEDICAL_DIRECTOR', 'SITE_ADMIN', 403],
      ['PLATFORM_SUPPORT_ADMIN', 'PLATFORM_SUPPORT_ADMIN', 403],
      ['PLATFORM_SUPPORT_ADMIN', 'INSTITUTIONAL_OWNER', 403],
      ['SITE_ADMIN', 'SITE_ADMIN', 403],
      ['SITE_ADMIN', 'ORG_ADMIN', 403],
      ['ORG_ADMIN', 'INSTITUTIONAL_OWNER', 403],
      ['PLATFORM_SUPER_ADMIN', 'PLATFORM_SUPER_ADMIN', 403],
      ['SITE_ADMIN', 'NO_SUCH_ROLE', 400],
      ['MEDICAL_DIRECTOR', 'NURSE', 200],
      ['SITE_ADMIN', 'CASHIER', 200],
      ['ORG_ADMIN', 'SITE_ADMIN', 200],
      ['PLATFORM_SUPER_ADMIN', 'ORG_ADMIN', 200],
    ];
    for (const [who, role, status] of cases) {
      const res = await edit(who, role);
      assert.equal(res.status, status, `${who} editing ${role}: ${JSON.stringify(res.body)}`);
      assert.equal(changed(role), status === 200, `${who} editing ${role}`);
    }
    assert.equal((await edit('SITE_ADMIN', 'NO_SUCH_ROLE')).body.field, 'role');
    // The director granted itself nothing: expenditures stay out of its reach.
    assert.equal((await as('MEDICAL_DIRECTOR')('GET', '/api/auth/permissions')).body.permissions
      .find((p) => p.feature === 'billing').canCreate, false);
  });

  await t.test("organisations are the platform's; a site is filed under its own organisation", async () => {
    const [own] = (await as('ORG_ADMIN')('GET', '/api/organizations')).body;
    const partner = await as('PLATFORM_SUPER_ADMIN')('POST', '/api/organizations', { body: { name: 'Partner Hospital' } });
    assert.equal(partner.status, 201);
    for (const who of ['ORG_ADMIN', 'INSTITUTIONAL_OWNER']) {
      const call = as(who);
      assert.equal((await call('POST', '/api/organizations', { body: { name: 'Mine' } })).status, 403, who);
      assert.equal((await call('PUT', `/api/organizations/${own.id}`, { body: { name: own.name, plan: 'ENTERPRISE', staffLimit: 9999 } })).status, 403, who);
      assert.equal((await call('PATCH', `/api/organizations/${partner.body.id}`, { body: { name: 'Taken' } })).status, 403, who);
      assert.equal((await call('DELETE', `/api/organizations/${partner.body.id}`)).status, 403, who);
    }
    assert.equal((await as('PLATFORM_SUPPORT_ADMIN')('DELETE', `/api/organizations/${partner.body.id}`)).status, 403);
    assert.deepEqual((await as('ORG_ADMIN')('GET', `/api/organizations/${own.id}`)).body, own);

    const hospital = await as('ORG_ADMIN')('POST', '/api/sites',
      { body: { organizationId: partner.body.id, name: 'Second Hospital', code: 'H2', siteType: 'MAIN_HOSPITAL', parentSiteId: null } });
    assert.equal(hospital.status, 201, JSON.stringify(hospital.body));
    assert.equal(hospital.body.organizationId, own.id);
    const satellite = await as('ORG_ADMIN')('POST', '/api/sites',
      { body: { organizationId: partner.body.id, name: 'Outreach', code: 'H2-S', parentSiteId: hospital.body.id } });
    assert.equal(satellite.body.organizationId, own.id);
  });

  await t.test("a visit's orders, prescriptions, notes and diagnoses are written by the roles that work them", async () => {
    const admin = as('ORG_ADMIN');
    await admin('POST', '/api/patients', { body: { id: 'P-REACH', firstName: 'Amina', lastName: 'Nakato', patientCode: 'PT-R' } });
    const visit = (await admin('POST', '/api/visits', { body: { patientId: 'P-REACH', siteId: main, status: 'IN_CONSULT' } })).body;
    const imaging = { visitId: visit.id, patientId: visit.patientId, siteId: main, organizationId: null, orderingDoctorId: null,
      examType: 'XRAY', bodyPart: 'Chest PA', clinicalIndication: null, urgency: 'ROUTINE', price: '25000' };
    const writes = {
      'lab order': ['POST', `/api/visits/${visit.id}/lab-orders`, { testsJson: [{ name: 'Hb' }] }],
      prescription: ['POST', '/api/prescription-items', { visitId: visit.id, drugName: 'Zinc', quantity: 1 }],
      'ward prescription': ['POST', `/api/visits/${visit.id}/prescriptions`, { drugName: 'Zinc', dosage: '10 mg', frequency: 'OD', duration: '5 days', qty: 1 }],
      'doctor note': ['POST', `/api/visits/${visit.id}/doctor-note`, { complaints: 'Cough' }],
      diagnosis: ['POST', `/api/visits/${visit.id}/diagnoses`, { description: 'Malaria' }],
      'imaging order': ['POST', '/api/radiology-orders', imaging],
      'ward imaging order': ['POST', `/api/visits/${visit.id}/radiology-orders`, { studyType: 'Chest X-ray', bodyPart: null, priority: 'ROUTINE', clinicalInfo: null }],
    };
    const may = {
      RECEPTION: [],
      PHARMACIST: [],
      ACCOUNTANT: [],
      LAB_TECHNICIAN: ['lab order'],
      NURSE: ['lab order', 'prescription', 'ward prescription', 'diagnosis'],
      DOCTOR: Object.keys(writes),
    };
    for (const [role, allowed] of Object.entries(may)) {
      for (const [what, [method, path, body]] of Object.entries(writes)) {
        const res = await as(role)(method, path, { body });
        const ok = res.status >= 200 && res.status < 300;
        assert.equal(ok, allowed.includes(what), `${role} ${what}: ${res.status} ${JSON.stringify(res.body)}`);
        if (!ok) assert.equal(res.status, 403, `${role} ${what}`);
      }
    }
    const dx = (await as('NURSE')('POST', `/api/visits/${visit.id}/diagnoses`, { body: { description: 'Anaemia' } })).body;
    assert.equal((await as('RECEPTION')('DELETE', `/api/diagnoses/${dx.id}`)).status, 403);
  });

  await t.test('the one who asked for a refund does not approve it', async () => {
    const asked = await as('ACCOUNTANT')('POST', '/api/finance/refunds', { body: { amount: '5000', reason: 'Paid twice' } });
    assert.equal(asked.status, 201, JSON.stringify(asked.body));
    const own = await as('ACCOUNTANT')('PATCH', `/api/finance/refunds/${asked.body.id}/approve`, { body: {} });
    assert.deepEqual([own.status, own.body.code], [403, 'OWN_REQUEST']);
    assert.equal((await as('ACCOUNTANT')('PATCH', `/api/finance/refunds/${asked.body.id}/pay`, { body: { method: 'CASH' } })).status, 409);
    const approved = await as('SITE_ADMIN')('PATCH', `/api/finance/refunds/${asked.body.id}/approve`, { body: {} });
    assert.equal(approved.body.status, 'APPROVED', JSON.stringify(approved.body));
    assert.equal((await as('ACCOUNTANT')('PATCH', `/api/finance/refunds/${asked.body.id}/pay`, { body: { method: 'CASH' } })).body.status, 'PAID');
  });

  await t.test('a site administrator who opens a clinic from a template works there', async () => {
    const admin = as('SITE_ADMIN');
    const template = await admin('POST', '/api/site-templates', { body: { name: 'Outpatient clinic', isActive: true } });
    assert.equal(template.status, 201, JSON.stringify(template.body));
    const made = await admin('POST', `/api/site-templates/${template.body.id}/apply`, { body: { name: 'Kireka Clinic', parentSiteId: main } });
    assert.equal(made.status, 201, JSON.stringify(made.body));
    const renamed = await admin('PATCH', `/api/sites/${made.body.id}`, { body: { name: 'Kireka Family Clinic' } });
    assert.equal(renamed.status, 200, JSON.stringify(renamed.body));
    const department = await admin('POST', '/api/departments', { body: { name: 'Outpatients', code: 'OPD', siteId: made.body.id } });
    assert.equal(department.status, 201, JSON.stringify(department.body));
    // Applying again adds the new clinic only; the sites already held stay once each.
    const again = await admin('POST', `/api/site-templates/${template.body.id}/apply`, { body: { name: 'Second Clinic', parentSiteId: main } });
    // Both copies of the account hold the new clinics, so an online sign-in keeps them.
    for (const [file, table] of [['records.sqlite', 'users'], ['online-directory.sqlite', 'directory_accounts']]) {
      const row = runSql(dataDir, file, `SELECT site_ids FROM ${table} WHERE email = ?`, 'site_admin@reach.example');
      assert.deepEqual(JSON.parse(row.site_ids), [main, made.body.id, again.body.id], file);
    }
  });
});
