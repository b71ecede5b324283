'use strict';
// Organisation set-up on the demo organisation. Sites: the seeded pair read as a
// hospital with its clinic, a satellite made under a hospital with its
// settings, refused without one, edits and deactivation, deletes refused while
// records name the site, and the writes closed to other roles. The service
// catalogue's writes and their checks. Departments, specialties and staff in
// departments, a set written whole.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDemoWorld } = require('../testkit/world.cjs');

const PASSWORD = 'sites demo password';

test('sites and satellite clinics', async (t) => {
  const { sending: as } = await startDemoWorld(t, { password: PASSWORD, who: ['org.admin', 'site.admin', 'nurse'] });
  const admin = as('org.admin');
  const siteAdmin = as('site.admin');
  const nurse = as('nurse');
  const sites = async () => (await admin('GET', '/api/sites')).body;
  const [main, clinic] = await sites();

  await t.test('the seeded sites read as a main hospital and its clinic, active', () => {
    assert.equal(main.siteType, 'MAIN_HOSPITAL');
    assert.equal(main.parentSiteId, null);
    assert.equal(clinic.siteType, 'SATELLITE_CLINIC');
    assert.equal(clinic.parentSiteId, main.id);
    assert.equal(main.isActive, true);
    assert.equal(clinic.isActive, true);
    assert.equal(main.type, 'MAIN'); // the tools still read it
  });

  await t.test('a satellite goes under a hospital, trimmed, with its hospital\'s organisation and settings', async () => {
    const made = await admin('POST', '/api/sites', {
      organizationId: null, name: '  Downtown Clinic ', code: ' SAT-DT-001 ', siteType: 'SATELLITE_CLINIC', parentSiteId: main.id, isActive: true,
    });
    assert.equal(made.status, 201, JSON.stringify(made.body));
    assert.equal(made.body.name, 'Downtown Clinic');
    assert.equal(made.body.code, 'SAT-DT-001');
    assert.equal(made.body.organizationId, main.organizationId);
    assert.deepEqual(made.body.settings, main.settings);
    assert.equal((await sites()).at(-1).id, made.body.id);
  });

  await t.test('refusals name the field and store nothing', async () => {
    const before = await sites();
    const cases = [
      [{ name: 'Orphan', code: 'ORPH', siteType: 'SATELLITE_CLINIC', parentSiteId: null }, 'parentSiteId'],
      [{ name: 'Under a clinic', code: 'UNDER', siteType: 'SATELLITE_CLINIC', parentSiteId: clinic.id }, 'parentSiteId'],
      [{ name: 'Nowhere', code: 'NOWHERE', siteType: 'SATELLITE_CLINIC', parentSiteId: 'no-such-site' }, 'parentSiteId'],
      [{ name: '   ', code: 'BLANK', siteType: 'SATELLITE_CLINIC', parentSiteId: main.id }, 'name'],
      [{ name: 'Same code', code: 'sat-dt-001', siteType: 'SATELLITE_CLINIC', parentSiteId: main.id }, 'code'],
      [{ name: 'Odd', code: 'ODD', siteType: 'WARD', parentSiteId: main.id }, 'siteType'],
    ];
    for (const [body, field] of cases) {
      const got = await admin('POST', '/api/sites', body);
      assert.equal(got.status, 400, JSON.stringify(body));
      assert.equal(got.body.field, field, JSON.stringify(got.body));
      assert.ok(got.body.message);
    }
    assert.deepEqual(await sites(), before);
  });

  await t.test('an edit changes name and code only; deactivation sticks', async () => {
    const made = (await admin('POST', '/api/sites', { name: 'Hill Clinic', code: 'HILL', siteType: 'SATELLITE_CLINIC', parentSiteId: main.id })).body;
    const edited = await admin('PATCH', `/api/sites/${made.id}`, { name: ' Hill Top Clinic ', code: 'HILL-2' });
    assert.equal(edited.status, 200);
    assert.deepEqual([edited.body.name, edited.body.code, edited.body.siteType, edited.body.parentSiteId, edited.body.isActive],
      ['Hill Top Clinic', 'HILL-2', 'SATELLITE_CLINIC', main.id, true]);
    assert.equal((await admin('PATCH', `/api/sites/${made.id}`, { isActive: false })).body.isActive, false);
    assert.equal((await admin('PATCH', `/api/sites/${made.id}`, { isActive: 'no' })).status, 400);
    assert.equal((await admin('GET', `/api/sites/${made.id}`)).body.isActive, false);
  });

  await t.test('a site that records name is not deleted; an unused one is', async () => {
    for (const site of [main, clinic]) {
      const refused = await admin('DELETE', `/api/sites/${site.id}`);
      assert.equal(refused.status, 409, JSON.stringify(refused.body));
      assert.match(refused.body.message, /deactivate it instead\.$/);
    }
    const spare = (await admin('POST', '/api/sites', { name: 'Spare', code: 'SPARE', siteType: 'SATELLITE_CLINIC', parentSiteId: main.id })).body;
    assert.equal((await admin('DELETE', `/api/sites/${spare.id}`)).status, 200);
    assert.equal((await admin('GET', `/api/sites/${spare.id}`)).status, 404);
    assert.equal((await sites()).length, 4);
  });

  await t.test('other roles cannot write sites, and nothing changes', async () => {
    const before = await sites();
    assert.equal((await nurse('POST', '/api/sites', { name: 'N', code: 'N', siteType: 'SATELLITE_CLINIC', parentSiteId: main.id })).status, 403);
    assert.equal((await nurse('PATCH', `/api/sites/${clinic.id}`, { isActive: false })).status, 403);
    assert.equal((await nurse('DELETE', `/api/sites/${clinic.id}`)).status, 403);
    // A site administrator works at one site: no main hospitals of their own.
    assert.equal((await siteAdmin('POST', '/api/sites', { name: 'M', code: 'M2', siteType: 'MAIN_HOSPITAL' })).status, 403);
    assert.deepEqual(await sites(), before);
  });
});

test('the service catalogue\'s writes', async (t) => {
  const { sending: as } = await startDemoWorld(t, { password: PASSWORD, who: ['org.admin', 'site.admin', 'nurse'] });
  const admin = as('org.admin');
  const siteAdmin = as('site.admin');
  const nurse = as('nurse');
  const [main, clinic] = (await admin('GET', '/api/sites')).body;
  const catalogue = async (site) => (await admin('GET', `/api/service-catalog?site_id=${site}`)).body;
  const form = {
    name: 'Malaria RDT', category: 'Lab Test', price: '15000', serviceCode: null, costPrice: null, vatPercentage: null,
    specimenType: 'Blood', labDepartment: 'Parasitology', normalRange: 'Negative', resultDataType: 'String',
    siteId: main.id, isBookable: false,
  };

  await t.test('an added service is listed at its site with the shared ones, not at another', async () => {
    const made = await admin('POST', '/api/service-catalog', form);
    assert.equal(made.status, 201, JSON.stringify(made.body));
    assert.equal(made.body.price, 15000);
    assert.equal(made.body.isActive, true);
    const atMain = await catalogue(main.id);
    assert.ok(atMain.some((s) => s.id === made.body.id));
    assert.ok(atMain.every((s) => !s.siteId || s.siteId === main.id));
    assert.ok(!(await catalogue(clinic.id)).some((s) => s.id === made.body.id));
    const toggled = await admin('PATCH', `/api/service-catalog/${made.body.id}`, { isActive: false });
    assert.equal(toggled.body.isActive, false);
    assert.equal(toggled.body.name, 'Malaria RDT');
  });

  await t.test('bad figures are refused with a message and store nothing', async () => {
    const before = await catalogue(main.id);
    for (const [change, field] of [[{ price: 'abc' }, 'price'], [{ price: '-5' }, 'price'], [{ name: '' }, 'name'],
      [{ vatPercentage: '120' }, 'vatPercentage'], [{ durationMinutes: 'x', isBookable: true }, 'durationMinutes'], [{ siteId: 'nowhere' }, 'siteId']]) {
      const got = await admin('POST', '/api/service-catalog', { ...form, ...change });
      assert.equal(got.status, 400, JSON.stringify(change));
      assert.equal(got.body.field, field);
      assert.ok(got.body.message);
    }
    assert.deepEqual(await catalogue(main.id), before);
  });

  await t.test('other roles write nothing; a site administrator keeps to their site and leaves shared items alone', async () => {
    const before = await catalogue(main.id);
    const one = before.find((s) => s.siteId === main.id);
    assert.equal((await nurse('POST', '/api/service-catalog', form)).status, 403);
    assert.equal((await nurse('PATCH', `/api/service-catalog/${one.id}`, { price: '1' })).status, 403);
    assert.equal((await nurse('DELETE', `/api/service-catalog/${one.id}`)).status, 403);
    assert.equal((await siteAdmin('POST', '/api/service-catalog', { ...form, siteId: null })).status, 403);
    assert.deepEqual(await catalogue(main.id), before);
    const shared = (await admin('POST', '/api/service-catalog', { ...form, name: 'Shared consult', category: 'CONSULTATION', siteId: null })).body;
    assert.equal((await siteAdmin('DELETE', `/api/service-catalog/${shared.id}`)).status, 403);
    assert.equal((await admin('DELETE', `/api/service-catalog/${shared.id}`)).status, 200);
  });
});

test('departments, specialties and staff in departments', async (t) => {
  const { sending: as } = await startDemoWorld(t, { password: PASSWORD, who: ['org.admin', 'nurse', 'receptionist'] });
  const admin = as('org.admin');
  const nurse = as('nurse');
  const [main, clinic] = (await admin('GET', '/api/sites')).body;
  const staff = (await admin('GET', '/api/users')).body.data;
  const nurseAccount = staff.find((u) => u.role === 'NURSE');

  await t.test('the staff list carries names and roles, never secrets', () => {
    assert.ok(staff.length > 5);
    for (const u of staff) assert.deepEqual(Object.keys(u).sort(), ['email', 'fullName', 'id', 'isActive', 'role', 'siteIds']);
  });

  let surgery;
  await t.test('a department at a site, a specialty in it, a nurse assigned and removed', async () => {
    const made = await admin('POST', '/api/departments', { name: 'Surgery', code: 'SURG', organizationId: main.organizationId, siteId: main.id });
    assert.equal(made.status, 201, JSON.stringify(made.body));
    surgery = made.body;
    assert.ok((await admin('GET', `/api/departments?siteId=${main.id}`)).body.some((d) => d.id === surgery.id));
    assert.ok(!(await admin('GET', `/api/departments?siteId=${clinic.id}`)).body.some((d) => d.id === surgery.id));
    const specialty = await admin('POST', '/api/specialties', { name: 'General surgery', departmentId: surgery.id, organizationId: main.organizationId });
    assert.equal(specialty.status, 201);
    const put = await admin('PUT', `/api/users/${nurseAccount.id}/departments`, { departmentIds: [surgery.id] });
    assert.equal(put.status, 200, JSON.stringify(put.body));
    assert.deepEqual((await admin('GET', `/api/departments/${surgery.id}/users`)).body.map((u) => u.id), [nurseAccount.id]);
    assert.deepEqual((await admin('GET', `/api/users/${nurseAccount.id}/departments`)).body.map((d) => d.id), [surgery.id]);
    await admin('PUT', `/api/users/${nurseAccount.id}/departments`, { departmentIds: [] });
    assert.deepEqual((await admin('GET', `/api/departments/${surgery.id}/users`)).body, []);
  });

  await t.test('refusals: a department without a code, an unknown department in a set', async () => {
    assert.equal((await admin('POST', '/api/departments', { name: 'X', siteId: main.id })).body.field, 'code');
    const bad = await admin('PUT', `/api/users/${nurseAccount.id}/departments`, { departmentIds: ['nowhere'] });
    assert.equal(bad.status, 400);
    assert.equal(bad.body.field, 'departmentIds');
  });

  await t.test('a department\'s delete takes its specialties and memberships with it', async () => {
    await admin('PUT', `/api/users/${nurseAccount.id}/departments`, { departmentIds: [surgery.id] });
    assert.equal((await admin('DELETE', `/api/departments/${surgery.id}`)).status, 200);
    assert.ok(!(await admin('GET', '/api/specialties')).body.some((s) => s.departmentId === surgery.id));
    assert.deepEqual((await admin('GET', `/api/users/${nurseAccount.id}/departments`)).body, []);
  });

  await t.test('other roles read departments but write none', async () => {
    const before = (await admin('GET', '/api/departments')).body;
    assert.equal((await nurse('GET', '/api/departments')).status, 200);
    assert.equal((await nurse('POST', '/api/departments', { name: 'N', code: 'N', siteId: main.id })).status, 403);
    assert.equal((await nurse('PUT', `/api/users/${nurseAccount.id}/departments`, { departmentIds: [] })).status, 403);
    // Clinical staff read the staff list (a doctor to assign); it carries no secrets.
    assert.equal((await nurse('GET', '/api/users')).status, 200);
    assert.deepEqual((await admin('GET', '/api/departments')).body, before);
  });
});

test('bookable providers, their schedules and slots', async (t) => {
  const { sending: as } = await startDemoWorld(t, { password: PASSWORD, who: ['org.admin', 'nurse', 'receptionist'] });
  const admin = as('org.admin');
  const nurse = as('nurse');
  const [main, clinic] = (await admin('GET', '/api/sites')).body;
  const dept = (await admin('POST', '/api/departments', { name: 'Surgery', code: 'SURG', siteId: main.id })).body;

  let doctor;
  await t.test('a provider made on the set-up page is the one the appointments board lists', async () => {
    const made = await admin('POST', '/api/admin/providers', {
      displayName: 'Dr. Nambi', providerType: 'DOCTOR', departmentId: dept.id, specialtyId: '', siteId: main.id, organizationId: main.organizationId,
    });
    assert.equal(made.status, 201, JSON.stringify(made.body));
    doctor = made.body;
    assert.equal(doctor.isActive, true);
    assert.equal(doctor.organizationId, main.organizationId);
    const board = (await nurse('GET', `/api/providers?site_id=${main.id}`)).body;
    assert.equal(board.find((p) => p.id === doctor.id)?.departmentName, 'Surgery');
    assert.ok(!(await admin('GET', `/api/admin/providers?site_id=${clinic.id}`)).body.some((p) => p.id === doctor.id));
    assert.ok((await admin('GET', '/api/providers')).body.some((p) => p.id === doctor.id));
    // Every seeded provider has a name to show.
    for (const p of (await admin('GET', '/api/providers')).body) assert.ok(p.displayName, JSON.stringify(p));
  });

  await t.test('refusals name the field and write nothing', async () => {
    const cases = [
      [{ displayName: '', departmentId: dept.id, siteId: main.id }, 'displayName'],
      [{ displayName: 'Dr. X', departmentId: '', siteId: main.id }, 'departmentId'],
      [{ displayName: 'Dr. X', departmentId: 'nowhere', siteId: main.id }, 'departmentId'],
      [{ displayName: 'Dr. X', providerType: 'WIZARD', departmentId: dept.id, siteId: main.id }, 'providerType'],
    ];
    const before = (await admin('GET', '/api/admin/providers')).body.length;
    for (const [body, field] of cases) {
      const reply = await admin('POST', '/api/admin/providers', body);
      assert.equal(reply.status, 400, JSON.stringify(body));
      assert.equal(reply.body.field, field);
    }
    assert.equal((await admin('GET', '/api/admin/providers')).body.length, before);
  });

  await t.test('Monday 08:00–17:00 in 20 minutes gives 27 slots a Monday, once however often it is asked', async () => {
    const sched = await admin('POST', `/api/admin/providers/${doctor.id}/schedules`, { dayOfWeek: 1, startTime: '08:00', endTime: '17:00', slotMinutes: 20 });
    assert.equal(sched.status, 201, JSON.stringify(sched.body));
    const overlap = await admin('POST', `/api/admin/providers/${doctor.id}/schedules`, { dayOfWeek: 1, startTime: '16:00', endTime: '18:00', slotMinutes: 20 });
    assert.equal(overlap.status, 400);
    for (const [body, field] of [
      [{ dayOfWeek: 7, startTime: '08:00', endTime: '09:00', slotMinutes: 20 }, 'dayOfWeek'],
      [{ dayOfWeek: 2, startTime: '8am', endTime: '09:00', slotMinutes: 20 }, 'startTime'],
      [{ dayOfWeek: 2, startTime: '09:00', endTime: '08:00', slotMinutes: 20 }, 'endTime'],
    ]) assert.equal((await admin('POST', `/api/admin/providers/${doctor.id}/schedules`, body)).body.field, field);
    assert.equal((await admin('GET', `/api/admin/providers/${doctor.id}/schedules`)).body.length, 1);
    // Sunday 2026-11-29 21:00 at the site (18:00Z) for 14 days: two Mondays.
    const period = { startDate: '2026-11-29T18:00:00.000Z', endDate: '2026-12-13T18:00:00.000Z' };
    const first = await admin('POST', `/api/admin/providers/${doctor.id}/generate-slots`, period);
    assert.deepEqual(first.body, { created: 54 });
    assert.deepEqual((await admin('POST', `/api/admin/providers/${doctor.id}/generate-slots`, period)).body, { created: 0 });
    const slots = (await admin('GET', `/api/providers/${doctor.id}/slots`)).body;
    assert.equal(slots[0].startsAt, '2026-11-30T05:00:00.000Z'); // 08:00 at UTC+3
    assert.equal(slots[26].endsAt, '2026-11-30T14:00:00.000Z');
    assert.equal((await admin('DELETE', `/api/admin/provider-schedules/${sched.body.id}`)).status, 200);
    assert.deepEqual((await admin('GET', `/api/admin/providers/${doctor.id}/schedules`)).body, []);
  });

  await t.test('other roles read providers but write none of them', async () => {
    const schedulesBefore = (await admin('GET', `/api/admin/providers/${doctor.id}/schedules`)).body;
    assert.equal((await nurse('GET', `/api/providers?site_id=${main.id}`)).status, 200);
    assert.equal((await nurse('GET', '/api/admin/providers')).status, 403);
    assert.equal((await nurse('POST', '/api/admin/providers', { displayName: 'N', departmentId: dept.id, siteId: main.id })).status, 403);
    assert.equal((await nurse('POST', `/api/admin/providers/${doctor.id}/schedules`, { dayOfWeek: 2, startTime: '08:00', endTime: '09:00', slotMinutes: 20 })).status, 403);
    assert.equal((await nurse('POST', `/api/admin/providers/${doctor.id}/generate-slots`, { startDate: '2026-12-01T00:00:00.000Z', endDate: '2026-12-02T00:00:00.000Z' })).status, 403);
    assert.equal((await nurse('DELETE', `/api/admin/providers/${doctor.id}`)).status, 403);
    assert.deepEqual((await admin('GET', `/api/admin/providers/${doctor.id}/schedules`)).body, schedulesBefore);
    assert.ok((await admin('GET', '/api/providers')).body.some((p) => p.id === doctor.id));
  });

  await t.test('a provider\'s delete takes its schedules and slots', async () => {
    await admin('POST', `/api/admin/providers/${doctor.id}/schedules`, { dayOfWeek: 2, startTime: '08:00', endTime: '09:00', slotMinutes: 30 });
    assert.equal((await admin('DELETE', `/api/admin/providers/${doctor.id}`)).status, 200);
    assert.equal((await admin('GET', `/api/admin/providers/${doctor.id}/schedules`)).status, 404);
    assert.equal((await admin('GET', `/api/providers/${doctor.id}/slots`)).status, 404);
  });
});

test('the configuration builder: picklists, forms and print templates', async (t) => {
  const { sending: as } = await startDemoWorld(t, { password: PASSWORD, who: ['org.admin', 'nurse'] });
  const admin = as('org.admin');
  const nurse = as('nurse');
  const [main, clinic] = (await admin('GET', '/api/sites')).body;

  await t.test('a set with three items, one moved and one switched off; a visit reads the active ones in order', async () => {
    const made = await admin('POST', '/api/admin/config/picklists', { key: 'DIAGNOSIS_CODES', name: 'Diagnosis Codes', scope: 'ORG', siteId: null });
    assert.equal(made.status, 201, JSON.stringify(made.body));
    assert.deepEqual([made.body.key, made.body.scope, made.body.site_id, made.body.is_active], ['DIAGNOSIS_CODES', 'ORG', null, true]);
    const id = made.body.id;
    for (const [i, [value, label]] of [['A09', 'Gastroenteritis'], ['B54', 'Malaria'], ['J06', 'Upper respiratory infection']].entries()) {
      assert.equal((await admin('POST', `/api/admin/config/picklists/${id}/items`, { value, label, sortOrder: i })).status, 201);
    }
    let items = (await admin('GET', `/api/admin/config/picklists/${id}/items`)).body;
    assert.deepEqual(items.map((i) => i.sort_order), [0, 1, 2]);
    // The third moves up by one: it alone changes, and it now ties with the second.
    assert.equal((await admin('PATCH', `/api/admin/config/picklist-items/${items[2].id}`, { sortOrder: 1 })).status, 200);
    assert.equal((await admin('PATCH', `/api/admin/config/picklist-items/${items[0].id}`, { isActive: false })).status, 200);
    items = (await admin('GET', `/api/admin/config/picklists/${id}/items`)).body;
    assert.deepEqual(items.map((i) => [i.value, i.sort_order, i.is_active]), [['A09', 0, false], ['B54', 1, true], ['J06', 1, true]]);
    const visit = (await nurse('GET', '/api/config/picklists/DIAGNOSIS_CODES/items')).body.data;
    assert.deepEqual(visit, [{ value: 'B54', label: 'Malaria' }, { value: 'J06', label: 'Upper respiratory infection' }]);
    assert.equal((await admin('POST', `/api/admin/config/picklists/${id}/items`, { value: 'B54', label: 'Again' })).body.field, 'value');
    await admin('PATCH', `/api/admin/config/picklists/${id}`, { isActive: false });
    assert.deepEqual((await nurse('GET', '/api/config/picklists/DIAGNOSIS_CODES/items')).body.data, []);
  });

  await t.test('keys: the rule, one set per key, and a site only for the SITE scope', async () => {
    for (const key of ['diagnosis', 'LAB-TESTS', '', 'A B']) {
      assert.equal((await admin('POST', '/api/admin/config/picklists', { key, name: 'X', scope: 'ORG' })).body.field, 'key', key);
    }
    const again = await admin('POST', '/api/admin/config/picklists', { key: 'DIAGNOSIS_CODES', name: 'Again', scope: 'ORG' });
    assert.equal(again.status, 400);
    assert.match(again.body.message, /already exists/);
    const dept = await admin('POST', '/api/admin/config/picklists', { key: 'WARD_LIST', name: 'Wards', scope: 'DEPARTMENT', siteId: main.id });
    assert.equal(dept.body.site_id, null);
    const site = await admin('POST', '/api/admin/config/picklists', { key: 'CLINIC_LIST', name: 'Clinic', scope: 'SITE', siteId: clinic.id });
    assert.equal(site.body.site_id, clinic.id);
    const atMain = (await admin('GET', `/api/admin/config/picklists?siteId=${main.id}`)).body.map((s) => s.key);
    assert.ok(atMain.includes('WARD_LIST') && !atMain.includes('CLINIC_LIST'));
    assert.ok((await admin('GET', `/api/admin/config/picklists?siteId=${clinic.id}`)).body.some((s) => s.key === 'CLINIC_LIST'));
  });

  await t.test('a form filed for visits, cloned to version 2: the visit gets the newest, with unknown keys kept', async () => {
    const schemaJson = { fields: [{ name: 'code', label: 'Code', type: 'select', picklistKey: 'DIAGNOSIS_CODES', options: ['x'], extra: { a: 1 } }] };
    const made = await admin('POST', '/api/admin/config/forms', {
      key: 'DENTAL_NOTE', title: 'Dental Note', description: '', scope: 'SITE', appliesTo: 'VISIT', siteId: null, schemaJson,
    });
    assert.equal(made.status, 201, JSON.stringify(made.body));
    assert.deepEqual([made.body.version, made.body.is_active, made.body.applies_to, made.body.site_id], [1, true, 'VISIT', null]);
    assert.deepEqual(made.body.schema_json, schemaJson);
    const v2 = await admin('POST', `/api/admin/config/forms/${made.body.id}/version`);
    assert.equal(v2.status, 201);
    assert.equal(v2.body.version, 2);
    assert.equal(v2.body.key, 'DENTAL_NOTE');
    await admin('PATCH', `/api/admin/config/forms/${v2.body.id}`, { key: 'DENTAL_NOTE', title: 'Dental Note v2', description: 'd', scope: 'ORG', appliesTo: 'VISIT', siteId: null, schemaJson });
    const v3 = (await admin('POST', `/api/admin/config/forms/${made.body.id}/version`)).body;
    assert.equal(v3.version, 3); // the key's highest + 1, whichever version is copied
    await admin('PATCH', `/api/admin/config/forms/${v3.id}`, { isActive: false });
    const applicable = (await nurse('GET', `/api/config/forms/applicable?entityType=VISIT&siteId=${main.id}`)).body.data;
    const dental = applicable.filter((f) => f.key === 'DENTAL_NOTE');
    assert.deepEqual(dental.map((f) => [f.version, f.title]), [[2, 'Dental Note v2']]);
    assert.equal((await admin('PATCH', `/api/admin/config/forms/${made.body.id}`, { key: 'OTHER', title: 'x' })).body.field, 'key');
    assert.equal((await admin('POST', '/api/admin/config/forms', { key: 'BAD_SCHEMA', title: 'x', schemaJson: [] })).body.field, 'schemaJson');
    assert.equal((await admin('POST', '/api/admin/config/forms', { key: 'DENTAL_NOTE', title: 'x', schemaJson: { fields: [] } })).status, 400);
  });

  await t.test('a print template keeps its HTML exactly', async () => {
    const html = '<p>{{patient_name}}</p>\n  ';
    const made = await admin('POST', '/api/admin/config/print-templates', { key: 'RECEIPT', name: 'Standard Receipt', scope: 'ORG', templateHtml: html, siteId: null });
    assert.equal(made.status, 201, JSON.stringify(made.body));
    assert.equal(made.body.template_html, html);
    assert.ok((await admin('GET', '/api/admin/config/print-templates')).body.some((r) => r.key === 'RECEIPT' && r.version === 1));
    assert.equal((await admin('POST', '/api/admin/config/print-templates', { key: 'EMPTY', name: 'x', scope: 'ORG', templateHtml: '' })).body.field, 'templateHtml');
  });

  await t.test('other roles write none of it', async () => {
    const before = (await admin('GET', '/api/admin/config/picklists')).body;
    assert.equal((await nurse('GET', '/api/admin/config/picklists')).status, 403);
    assert.equal((await nurse('POST', '/api/admin/config/picklists', { key: 'NURSE_LIST', name: 'N', scope: 'ORG' })).status, 403);
    assert.equal((await nurse('POST', '/api/admin/config/forms', { key: 'NURSE_FORM', title: 'N' })).status, 403);
    assert.equal((await nurse('POST', '/api/admin/config/print-templates', { key: 'NURSE_T', name: 'N', templateHtml: 'x' })).status, 403);
    assert.deepEqual((await admin('GET', '/api/admin/config/picklists')).body, before);
  });
});

test('site templates: made, changed and applied under a main hospital', async (t) => {
  const { sending: as } = await startDemoWorld(t, { password: PASSWORD, who: ['org.admin', 'nurse'] });
  const admin = as('org.admin');
  const nurse = as('nurse');
  const [main, clinic] = (await admin('GET', '/api/sites')).body;

  const made = await admin('POST', '/api/site-templates', {
    organizationId: main.organizationId, name: ' Standard clinic ', description: '', defaultSettings: { currency: 'UGX', language: 'en' },
    defaultRoles: ['RECEPTION', 'NURSE', 'DOCTOR'], isActive: true,
  });
  assert.equal(made.status, 201, JSON.stringify(made.body));
  const tpl = made.body;
  assert.deepEqual(tpl.defaultRoles, ['RECEPTION', 'NURSE', 'DOCTOR']);

  await t.test('applying makes a satellite with a generated code and the hospital\'s settings', async () => {
    const applied = await admin('POST', `/api/site-templates/${tpl.id}/apply`, { name: 'Riverside Branch', parentSiteId: main.id });
    assert.equal(applied.status, 201, JSON.stringify(applied.body));
    assert.equal(applied.body.siteType, 'SATELLITE_CLINIC');
    assert.equal(applied.body.parentSiteId, main.id);
    assert.match(applied.body.code, /^SAT-\d{3}$/);
    assert.deepEqual(applied.body.settings.featureFlags, main.settings?.featureFlags ?? {});
    assert.equal(applied.body.settings.currency, 'UGX');
    const again = await admin('POST', `/api/site-templates/${tpl.id}/apply`, { name: 'Hillside Branch', parentSiteId: main.id });
    assert.notEqual(again.body.code, applied.body.code);
  });

  await t.test('refusals: a clinic as parent, no name, an inactive template; other roles', async () => {
    const count = (await admin('GET', '/api/sites')).body.length;
    assert.equal((await admin('POST', `/api/site-templates/${tpl.id}/apply`, { name: 'X', parentSiteId: clinic.id })).body.field, 'parentSiteId');
    assert.equal((await admin('POST', `/api/site-templates/${tpl.id}/apply`, { name: ' ', parentSiteId: main.id })).body.field, 'name');
    await admin('PATCH', `/api/site-templates/${tpl.id}`, { name: 'Standard clinic', description: 'x', isActive: false });
    assert.equal((await admin('POST', `/api/site-templates/${tpl.id}/apply`, { name: 'Y', parentSiteId: main.id })).status, 409);
    assert.equal((await nurse('POST', `/api/site-templates/${tpl.id}/apply`, { name: 'Z', parentSiteId: main.id })).status, 403);
    assert.equal((await nurse('POST', '/api/site-templates', { name: 'N' })).status, 403);
    assert.equal((await admin('GET', '/api/sites')).body.length, count);
    assert.equal((await admin('DELETE', `/api/site-templates/${tpl.id}`)).status, 200);
    assert.ok(!(await admin('GET', '/api/site-templates')).body.some((x) => x.id === tpl.id));
  });
});

test('the independent practice: its page, week, picture and booking requests; staff up to its limit', async (t) => {
  const { sending: as } = await startDemoWorld(t, { password: PASSWORD, who: ['institutional.owner', 'org.admin', 'nurse'] });
  const owner = as('institutional.owner');
  const admin = as('org.admin');
  const nurse = as('nurse');

  await t.test('the owner is told so; another administrator is not, and changes nothing', async () => {
    const me = (await owner('GET', '/api/practice/me')).body;
    assert.equal(me.isOwner, true, JSON.stringify(me));
    assert.equal(me.operational, true);
    assert.equal(typeof me.staff.active, 'number');
    assert.equal(me.staff.limit, 25);
    assert.ok(!('ownerId' in me) && !('availability' in me));
    assert.equal((await admin('GET', '/api/practice/me')).body.isOwner, false);
    assert.equal((await admin('PATCH', '/api/practice/me', { publicEnabled: true })).status, 403);
    assert.equal((await admin('PUT', '/api/practice/availability', { days: [] })).status, 403);
    assert.equal((await nurse('PATCH', '/api/practice/me', { publicDescription: 'x' })).status, 403);
    assert.equal((await owner('GET', '/api/practice/me')).body.publicEnabled, false);
  });

  await t.test('the page switched on with its description; the week replaced; steps follow', async () => {
    const on = await owner('PATCH', '/api/practice/me', { publicEnabled: true, publicDescription: 'Weekdays 8 to 5.' });
    assert.equal(on.status, 200, JSON.stringify(on.body));
    assert.deepEqual([on.body.publicEnabled, on.body.publicDescription], [true, 'Weekdays 8 to 5.']);
    const days = [1, 2, 3, 4, 5].map((d) => ({ dayOfWeek: d, startTime: '08:00', endTime: '17:00', slotMinutes: 30 }));
    assert.equal((await owner('PUT', '/api/practice/availability', { days })).status, 200);
    const setup = (await owner('GET', '/api/practice/setup')).body;
    assert.deepEqual(setup.availability, days);
    assert.ok(setup.steps.every((s) => typeof s.label === 'string' && typeof s.done === 'boolean' && typeof s.optional === 'boolean'));
    for (const bad of [[{ dayOfWeek: 1, startTime: '09:00', endTime: '08:00', slotMinutes: 30 }],
      [{ dayOfWeek: 1, startTime: '08:00', endTime: '09:00', slotMinutes: 30 }, { dayOfWeek: 1, startTime: '10:00', endTime: '11:00', slotMinutes: 30 }],
      [{ dayOfWeek: '1', startTime: '8am', endTime: '09:00', slotMinutes: 30 }]]) {
      assert.equal((await owner('PUT', '/api/practice/availability', { days: bad })).status, 400, JSON.stringify(bad));
    }
    assert.equal((await owner('PUT', '/api/practice/availability', { days: [] })).status, 200);
    assert.deepEqual((await owner('GET', '/api/practice/setup')).body.availability, []);
  });

  await t.test('a picture of at most 900 KB of a known kind waits for review', async () => {
    const png = (size) => {
      const bytes = Buffer.alloc(size);
      Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]).copy(bytes);
      return bytes.toString('base64');
    };
    assert.equal((await owner('POST', '/api/practice/seo-image', { alt: 'Front', contentBase64: png(921_601) })).status, 400);
    assert.equal((await owner('POST', '/api/practice/seo-image', { alt: 'Text', contentBase64: Buffer.from('hello').toString('base64') })).status, 400);
    const sent = await owner('POST', '/api/practice/seo-image', { alt: 'Front', contentBase64: png(921_600) });
    assert.equal(sent.status, 201, JSON.stringify(sent.body));
    const image = (await admin('GET', '/api/practice/seo-image')).body.image;
    assert.deepEqual([image.status, image.bytes], ['PENDING_REVIEW', 921_600]);
    assert.ok(!('contentBase64' in image));
  });

  await t.test('a request is handled once: booked with its appointment, or declined', async () => {
    const requests = (await owner('GET', '/api/practice/booking-requests')).body;
    assert.deepEqual(requests.map((r) => r.status), ['NEW', 'NEW']);
    assert.equal((await owner('POST', `/api/practice/booking-requests/${requests[0].id}/handle`, { action: 'BOOK', appointmentId: 'nowhere' })).body.field, 'appointmentId');
    const booked = await owner('POST', `/api/practice/booking-requests/${requests[0].id}/handle`, { action: 'BOOK', appointmentId: 'demo-appt-other-1' });
    assert.equal(booked.body.status, 'BOOKED', JSON.stringify(booked.body));
    assert.equal((await owner('POST', `/api/practice/booking-requests/${requests[0].id}/handle`, { action: 'DECLINE' })).status, 409);
    assert.equal((await owner('POST', `/api/practice/booking-requests/${requests[1].id}/handle`, { action: 'DECLINE' })).body.status, 'DECLINED');
  });

  await t.test('a service added from the practice page is the practice\'s own', async () => {
    const me = (await owner('GET', '/api/practice/me')).body;
    const made = await owner('POST', '/api/service-catalog', {
      name: 'Home visit', category: 'CONSULTATION', price: '60000', isBookable: true, bookableAppointmentType: 'IN_PERSON', durationMinutes: 30,
    });
    assert.equal(made.status, 201, JSON.stringify(made.body));
    assert.equal(made.body.siteId, me.siteId);
    assert.equal((await owner('GET', '/api/practice/setup')).body.steps[0].done, true);
  });

  await t.test('staff accounts: the password rule, no platform roles, the practice\'s limit', async () => {
    const base = { firstName: 'Rita', lastName: 'Apio', email: 'rita.apio@example.ug', role: 'RECEPTION', password: 'long enough pw' };
    assert.equal((await owner('POST', '/api/users', { ...base, password: 'short' })).body.field, 'password');
    assert.equal((await owner('POST', '/api/users', { ...base, role: 'PLATFORM_SUPER_ADMIN' })).body.field, 'role');
    assert.equal((await owner('POST', '/api/users', { ...base, role: 'WIZARD' })).body.field, 'role');
    assert.equal((await nurse('POST', '/api/users', base)).status, 403);
    const made = await owner('POST', '/api/users', base);
    assert.equal(made.status, 201, JSON.stringify(made.body));
    assert.deepEqual(Object.keys(made.body).sort(), ['email', 'fullName', 'id', 'isActive', 'role', 'siteIds']);
    assert.equal((await owner('POST', '/api/users', base)).status, 409);
    const me = (await owner('GET', '/api/practice/me')).body;
    assert.ok(made.body.siteIds.length === 1);
    // Fill the practice up to its limit, then one more is refused.
    for (let i = me.staff.active; i < me.staff.limit; i++) {
      const r = await owner('POST', '/api/users', { ...base, email: `staff${i}@example.ug` });
      assert.equal(r.status, 201, JSON.stringify(r.body));
    }
    const over = await owner('POST', '/api/users', { ...base, email: 'one.too.many@example.ug' });
    assert.equal(over.status, 409);
    assert.match(over.body.message, /limit of 25 staff/);
  });
});
