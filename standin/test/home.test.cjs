'use strict';
// What the home screen asks for after sign-in: the role's permissions, the
// permissions editor's requests, site settings and the dashboard summary.

const test = require('node:test');
const assert = require('node:assert/strict');
const { api } = require('../testkit/harness.cjs');
const { startWorld } = require('../testkit/world.cjs');
const { MODULE_KEYS, TILE_KEYS } = require('../backend/permissions.cjs');
const { localDate } = require('../backend/domains/home/dashboard.cjs');

const FORBIDDEN = { message: 'You do not have permission to do this.', code: 'FORBIDDEN' };

test('home screen requests', async (t) => {
  const { agent, main, clinic, ready, bearers, as } =
    await startWorld(t, { roles: ['GUEST', 'DOCTOR', 'CASHIER', 'LAB_TECHNICIAN'] });
  const viewable = async (role) => {
    const { body } = await as(role)('GET', '/api/auth/permissions');
    assert.equal(body.role, role);
    return new Set(body.permissions.filter((g) => g.canView).map((g) => g.feature));
  };

  await t.test('each role gets one entry per module and tile, with sensible defaults', async () => {
    const { body } = await as('DOCTOR')('GET', '/api/auth/permissions');
    assert.deepEqual(body.permissions.map((g) => g.feature), [...MODULE_KEYS, ...TILE_KEYS]);
    assert.equal(MODULE_KEYS.length + TILE_KEYS.length, 36 + 23);
    assert.deepEqual(Object.keys(body.permissions[0]), ['feature', 'canView', 'canCreate', 'canEdit', 'canDelete']);

    assert.deepEqual([...await viewable('GUEST')], ['dashboard', 'help']);
    assert.equal((await viewable('ORG_ADMIN')).size, 59);
    const expectations = [
      ['DOCTOR', ['visits', 'queue', 'referrals', 'timeline', 'cds', 'inpatient', 'lab-queue', 'widget:doctor-queue'],
        ['billing', 'finance', 'widget:daily-revenue']],
      ['CASHIER', ['billing', 'finance', 'reports', 'widget:daily-revenue', 'widget:open-invoices'],
        ['lab-queue', 'inpatient', 'widget:doctor-queue']],
      ['LAB_TECHNICIAN', ['lab-queue', 'lab-inventory', 'widget:lab-pending-list'], ['billing', 'widget:today-visits']],
    ];
    for (const [role, yes, no] of expectations) {
      const seen = await viewable(role);
      for (const f of yes) assert.ok(seen.has(f), `${role} sees ${f}`);
      for (const f of no) assert.ok(!seen.has(f), `${role} does not see ${f}`);
    }
  });

  await t.test('the permissions editor: administrators only; changes are checked, kept and marked', async () => {
    const admin = as('ORG_ADMIN');
    for (const [method, opts] of [['GET', {}], ['PUT', { body: { role: 'DOCTOR', permissions: [] } }]]) {
      const res = await as('DOCTOR')(method, '/api/admin/role-permissions?role=DOCTOR', opts);
      assert.equal(res.status, 403);
      assert.deepEqual(res.body, FORBIDDEN);
    }
    const before = (await admin('GET', '/api/admin/role-permissions?role=CASHIER')).body;
    assert.equal(before.permissions.length, 59);
    assert.ok(before.permissions.every((g) => g.fromDb === false));
    const every = (await admin('GET', '/api/admin/role-permissions')).body;
    assert.deepEqual(every.permissions.CASHIER, before.permissions, 'without a role, every role\'s grants');
    assert.equal((await admin('GET', '/api/admin/role-permissions?role=cashier')).body.code, 'BAD_ROLE');

    const grant = (feature, on) => ({ feature, canView: on, canCreate: on, canEdit: on, canDelete: on });
    const refused = [
      { role: 'CASHIER', permissions: [grant('billing', false), grant('no-such-module', true)] },
      { role: 'CASHIER', permissions: [{ ...grant('billing', false), canView: 'no' }] },
      { role: 'CASHIER', permissions: { billing: false } },
      { role: 'cashier', permissions: [] },
    ];
    for (const body of refused) {
      const res = await admin('PUT', '/api/admin/role-permissions', { body });
      assert.equal(res.status, 400, JSON.stringify(body));
      assert.match(res.body.code, /^BAD_(PERMISSION|ROLE|FIELD)$/);
    }
    assert.deepEqual((await admin('GET', '/api/admin/role-permissions?role=CASHIER')).body, before, 'nothing half-stored');

    const put = await admin('PUT', '/api/admin/role-permissions', {
      body: { role: 'CASHIER', permissions: [grant('billing', false), grant('lab-queue', true), grant('widget:pending-labs', true)] },
    });
    assert.equal(put.status, 200);
    const byFeature = Object.fromEntries(put.body.permissions.map((g) => [g.feature, g]));
    assert.deepEqual(byFeature['lab-queue'], { ...grant('lab-queue', true), fromDb: true });
    assert.deepEqual(byFeature.billing, { ...grant('billing', false), fromDb: true });
    // A tile can only be viewed, whatever was sent.
    assert.deepEqual(byFeature['widget:pending-labs'], { ...grant('widget:pending-labs', false), canView: true, fromDb: true });
    assert.equal(put.body.permissions.filter((g) => g.fromDb).length, 3);

    const seen = await viewable('CASHIER');
    assert.ok(seen.has('lab-queue') && !seen.has('billing'));
    assert.ok('widget:pending-labs' in (await as('CASHIER')('GET', '/api/dashboard/summary')).body);
  });

  await t.test('site settings carry the feature flags', async () => {
    const res = await as('GUEST')('GET', `/api/sites/${clinic}/settings`);
    assert.equal(res.status, 200);
    assert.equal(res.body.settings.featureFlags.inpatientsEnabled, false);
    assert.equal(res.body.settings.featureFlags.telemedEnabled, true);
    assert.equal((await as('GUEST')('GET', '/api/sites/nowhere/settings')).status, 404);
    assert.equal((await as('ORG_ADMIN')('PUT', `/api/sites/${clinic}/settings`, { body: {} })).status, 405);
  });

  await t.test('dashboard summary: only the role\'s tiles, zeros when empty, today\'s visits at the site', async () => {
    const tilesOf = async (role) => [...await viewable(role)].filter((f) => f.startsWith('widget:'));
    const doctor = as('DOCTOR');
    const empty = (await doctor('GET', `/api/dashboard/summary?site_id=${main}`)).body;
    assert.deepEqual(Object.keys(empty), await tilesOf('DOCTOR'));
    for (const [key, tile] of Object.entries(empty)) {
      assert.deepEqual(tile, key.endsWith('-list') ? { items: [] } : { value: 0 }, key);
    }
    assert.deepEqual((await as('GUEST')('GET', '/api/dashboard/summary')).body, {});

    const yesterday = localDate(new Date(Date.now() - 86_400_000));
    await doctor('POST', '/api/patients', { body: { id: 'P1', firstName: 'Grace', lastName: 'Okello' } });
    const visit = (await doctor('POST', '/api/visits', {
      body: { siteId: main, patientId: 'P1', patientName: 'Grace Okello', status: 'REGISTERED', ward: 'OPD' },
    })).body;
    // The doctor works at the main site only; the other site's visit is the administrator's to open.
    assert.equal((await doctor('POST', '/api/visits', { body: { siteId: clinic, patientId: 'P1', patientName: 'Other site' } })).status, 403);
    await as('ORG_ADMIN')('POST', '/api/visits', { body: { siteId: clinic, patientId: 'P1', patientName: 'Other site', status: 'REGISTERED' } });
    await doctor('POST', '/api/visits', { body: { siteId: main, patientId: 'P1', visitDate: yesterday, status: 'REGISTERED' } });
    await doctor('POST', `/api/visits/${visit.id}/lab-orders`, { body: { testsJson: ['FBC'], urgency: 'ROUTINE' } });

    const after = (await doctor('GET', `/api/dashboard/summary?site_id=${main}`)).body;
    assert.deepEqual(after['widget:today-visits'], { value: 1 });
    assert.deepEqual(after['widget:pending-labs'], { value: 1 }, 'a lab order under a visit takes its site');
    assert.deepEqual(after['widget:doctor-queue'], { value: 0 });
    assert.deepEqual(after['widget:recent-visits-list'].items, [{
      id: visit.id, patientId: 'P1', patientName: 'Grace Okello', status: 'LAB_REQUESTED', createdAt: visit.createdAt, // the lab order moved it
    }]);
    // Without site_id the session's site is meant.
    assert.deepEqual((await doctor('GET', '/api/dashboard/summary')).body, after);

    const other = (await as('ORG_ADMIN')('GET', `/api/dashboard/summary?site_id=${clinic}`)).body;
    assert.deepEqual([other['widget:today-visits'], other['widget:pending-labs']], [{ value: 1 }, { value: 0 }]);
    assert.equal(Object.keys(other).length, 23);

    const away = await doctor('GET', `/api/dashboard/summary?site_id=${clinic}`);
    assert.equal(away.status, 403, 'the doctor works at the main site only');
    assert.deepEqual(away.body, FORBIDDEN);
    assert.equal((await doctor('GET', '/api/dashboard/summary?site_id=nowhere')).status, 404);
  });

  await t.test('overrides outlive a backend restart; defaults do not overwrite them', async () => {
    const [pid] = agent.backendPids();
    process.kill(pid, 'SIGKILL');
    const next = await agent.event('ready');
    const { body } = await api(next, 'GET', '/api/admin/role-permissions?role=CASHIER', { bearer: bearers.ORG_ADMIN });
    const byFeature = Object.fromEntries(body.permissions.map((g) => [g.feature, g]));
    assert.deepEqual([byFeature.billing.canView, byFeature.billing.fromDb], [false, true]);
    assert.deepEqual([byFeature.finance.canView, byFeature.finance.fromDb], [true, false]);
  });
});
