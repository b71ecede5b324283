'use strict';
// The antenatal packages' covered items: one store behind both request families, writes by the
// roles that manage accounts only, bad input named, a delete that stays within its package, the
// standard set restored without repeats; and the demo's items and catalogue search.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld, startDemoWorld } = require('../testkit/world.cjs');

const P1 = encodeURIComponent('ANC Package 1');
const P2 = encodeURIComponent('ANC Package 2');

test('covered items of the antenatal packages', async (t) => {
  const { sending: as } = await startWorld(t, { roles: ['CASHIER', 'ACCOUNTANT', 'CASHIER_EXTRA', 'NURSE'] });
  const cashier = as('CASHIER');
  const names = (reply) => reply.body.data.map((r) => `${r.serviceType} ${r.serviceName}`);

  await t.test('the three standard packages exist before any item', async () => {
    const { status, body } = await as('CASHIER_EXTRA')('GET', '/api/anc-packages');
    assert.equal(status, 200);
    assert.deepEqual(body.data, ['ANC Package 1', 'ANC Package 2', 'ANC Package 3']);
    assert.deepEqual((await cashier('GET', `/api/anc-packages/${P1}/services`)).body.data, []);
  });

  await t.test('roles that do not manage accounts get 403 and nothing is written', async () => {
    for (const role of ['CASHIER_EXTRA', 'NURSE']) {
      const call = as(role);
      assert.equal((await call('POST', `/api/anc-packages/${P1}/services`, { serviceType: 'LAB', serviceName: 'Urinalysis' })).status, 403, role);
      assert.equal((await call('POST', '/api/anc-package-services', { packageName: 'ANC Package 1', serviceType: 'LAB', serviceName: 'Urinalysis' })).status, 403, role);
      assert.equal((await call('POST', '/api/anc-packages/seed-defaults', { packageName: 'ANC Package 1' })).status, 403, role);
    }
    assert.equal((await as('NURSE')('GET', '/api/anc-packages')).status, 403);
    assert.deepEqual((await cashier('GET', '/api/anc-package-services?packageName=ANC%20Package%201')).body.data, []);
  });

  await t.test('both request families read and write one store', async () => {
    const a = await cashier('POST', `/api/anc-packages/${P1}/services`, { serviceType: 'LAB', serviceName: ' Full Blood Count ' });
    assert.equal(a.status, 201);
    assert.equal(a.body.serviceName, 'Full Blood Count');
    const b = await as('ACCOUNTANT')('POST', '/api/anc-package-services', { packageName: 'ANC Package 1', serviceType: 'DRUG', serviceName: 'Ferrous sulphate + folic acid' });
    assert.equal(b.status, 201);
    const expected = ['LAB Full Blood Count', 'DRUG Ferrous sulphate + folic acid'];
    assert.deepEqual(names(await cashier('GET', `/api/anc-packages/${P1}/services`)), expected);
    assert.deepEqual(names(await cashier('GET', `/api/anc-package-services?packageName=${P1}`)), expected);
    // A name already covered, in any case, is refused.
    const again = await cashier('POST', '/api/anc-package-services', { packageName: 'ANC Package 1', serviceType: 'LAB', serviceName: 'full blood count' });
    assert.deepEqual([again.status, again.body.field], [409, 'serviceName']);
    // A new name is a package while it has items.
    await cashier('POST', '/api/anc-package-services', { packageName: 'Twins Package', serviceType: 'OTHER', serviceName: 'Extra scan' });
    assert.deepEqual((await cashier('GET', '/api/anc-packages')).body.data, ['ANC Package 1', 'ANC Package 2', 'ANC Package 3', 'Twins Package']);
  });

  await t.test('bad input gets a 4xx naming the field and writes nothing', async () => {
    const cases = [
      ['POST', `/api/anc-packages/${P1}/services`, { serviceType: 'XRAY', serviceName: 'Chest X-ray' }, 400, 'serviceType'],
      ['POST', `/api/anc-packages/${P1}/services`, { serviceName: 'Chest X-ray' }, 400, 'serviceType'],
      ['POST', `/api/anc-packages/${P1}/services`, { serviceType: 'LAB', serviceName: '   ' }, 400, 'serviceName'],
      ['POST', '/api/anc-package-services', { packageName: '', serviceType: 'LAB', serviceName: 'Urinalysis' }, 400, 'packageName'],
      ['POST', '/api/anc-package-services', { packageName: 'ANC Package 1', serviceType: 'LAB', serviceName: 'a\u0000b' }, 400, 'serviceName'],
      ['POST', '/api/anc-packages/seed-defaults', { packageName: ' ' }, 400, 'packageName'],
      ['POST', '/api/anc-packages/seed-defaults', { packageName: 'Twins Package' }, 400, 'packageName'],
      ['GET', '/api/anc-package-services', undefined, 400, 'packageName'],
      ['DELETE', `/api/anc-packages/${encodeURIComponent('No Such Package')}/services/x`, undefined, 404, 'packageName'],
      ['DELETE', '/api/anc-package-services/no-such-item', undefined, 404, 'id'],
    ];
    const before = (await cashier('GET', `/api/anc-packages/${P1}/services`)).body.data;
    for (const [method, url, body, status, field] of cases) {
      const r = await cashier(method, url, body);
      assert.deepEqual([r.status, r.body.field], [status, field], `${method} ${url} ${JSON.stringify(body)}`);
    }
    assert.deepEqual((await cashier('GET', `/api/anc-packages/${P1}/services`)).body.data, before);
  });

  await t.test("a delete through one package's address refuses another package's item", async () => {
    const other = (await cashier('POST', `/api/anc-packages/${P2}/services`, { serviceType: 'SERVICE', serviceName: 'Obstetric Ultrasound Scan' })).body;
    const refused = await cashier('DELETE', `/api/anc-packages/${P1}/services/${other.id}`);
    assert.equal(refused.status, 404);
    assert.equal((await cashier('GET', `/api/anc-package-services?packageName=${P2}`)).body.data.length, 1);
    assert.equal((await cashier('DELETE', `/api/anc-packages/${P2}/services/${other.id}`)).status, 200);
    assert.deepEqual((await cashier('GET', `/api/anc-packages/${P2}/services`)).body.data, []);
    // Removed through the other family, and gone from both.
    const [fbc] = (await cashier('GET', `/api/anc-packages/${P1}/services`)).body.data;
    assert.equal((await cashier('DELETE', `/api/anc-package-services/${fbc.id}`)).status, 200);
    assert.equal((await cashier('DELETE', `/api/anc-packages/${P1}/services/${fbc.id}`)).status, 404);
    assert.deepEqual(names(await cashier('GET', `/api/anc-packages/${P1}/services`)), ['DRUG Ferrous sulphate + folic acid']);
  });

  await t.test('seed-defaults adds only the missing standard items', async () => {
    // Present under another case: not added again.
    await cashier('POST', `/api/anc-packages/${P1}/services`, { serviceType: 'LAB', serviceName: 'URINALYSIS' });
    const first = await cashier('POST', '/api/anc-packages/seed-defaults', { packageName: 'ANC Package 1' });
    assert.equal(first.status, 200);
    const after = names(await cashier('GET', `/api/anc-packages/${P1}/services`));
    assert.equal(after.filter((n) => /urinalysis/i.test(n)).length, 1);
    assert.equal(after.filter((n) => /Ferrous/.test(n)).length, 1);
    assert.ok(after.includes('LAB Full Blood Count') && after.includes('SERVICE ANC Consultation'));
    assert.equal(first.body.added, after.length - 2);
    assert.match(first.body.message, new RegExp(`^${first.body.added} standard items added\\.$`));
    const second = await cashier('POST', '/api/anc-packages/seed-defaults', { packageName: 'ANC Package 1' });
    assert.deepEqual([second.body.added, second.body.message], [0, 'Nothing was missing.']);
    assert.equal((await cashier('GET', `/api/anc-packages/${P1}/services`)).body.data.length, after.length);
    // The other packages are untouched.
    assert.deepEqual((await cashier('GET', `/api/anc-packages/${P2}/services`)).body.data, []);
  });
});

test('the demo: covered items for the three packages and a catalogue of tests and services', async (t) => {
  const { sending } = await startDemoWorld(t, { password: 'demo password for anc packages', who: ['cashier'] });
  const cashier = sending('cashier');
  for (const pkg of ['ANC Package 1', 'ANC Package 2', 'ANC Package 3']) {
    const items = (await cashier('GET', `/api/anc-packages/${encodeURIComponent(pkg)}/services`)).body.data;
    assert.ok(new Set(items.map((i) => i.serviceType)).size >= 3, pkg);
  }
  // The second package lacks two of its standard items: restoring adds them.
  assert.equal((await cashier('POST', '/api/anc-packages/seed-defaults', { packageName: 'ANC Package 2' })).body.added, 2);
  for (const [type, q, expected] of [['LAB_TEST', '', 'Full Blood Count'], ['SERVICE', 'scan', 'Obstetric Ultrasound Scan']]) {
    const { status, body } = await cashier('GET', `/api/items?item_type=${type}&q=${q}&limit=20`);
    assert.equal(status, 200);
    assert.ok(body.data.length > 0 && body.data.every((i) => i.itemType === type), type);
    assert.ok(body.data.some((i) => i.name === expected && i.sku), type);
  }
});
