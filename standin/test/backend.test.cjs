'use strict';
// The backend's REST interface, reached the way the client reaches it: via the
// port and token from the agent's ready event.

const test = require('node:test');
const assert = require('node:assert/strict');
const { tempDir, launchAgent, newWrapKey, api } = require('../testkit/harness.cjs');
const path = require('node:path');
const { ADMIN, setUpAdmin, signIn, runSql } = require('../testkit/accounts.cjs');
const { Readable } = require('node:stream');
const { singular, parentField, collectionRoutes } = require('../backend/record-store.cjs');
const { Store } = require('../backend/store.cjs');

test('backend REST interface', async (t) => {
  const root = tempDir(t);
  const agent = launchAgent(t, root);
  const ready = await agent.start(newWrapKey());
  await setUpAdmin(ready);
  const { accessToken } = await signIn(ready, ADMIN.email, ADMIN.password);
  const call = (method, path, opts) => api(ready, method, path, { bearer: accessToken, ...opts });

  await t.test('every request needs the exact desktop token', async () => {
    const denied = {
      message: 'This request did not come from the desktop program.',
      code: 'DESKTOP_TOKEN_REQUIRED',
    };
    for (const token of [null, '', ready.desktopToken.slice(0, -1), `${ready.desktopToken}0`, ready.desktopToken.toUpperCase()]) {
      for (const path of ['/api/desktop/status', '/api/sites', '/nowhere']) {
        const res = await call('GET', path, { token });
        assert.equal(res.status, 401, `${path} with ${JSON.stringify(token)}`);
        assert.deepEqual(res.body, denied);
      }
    }
    const res = await call('GET', '/api/desktop/status');
    assert.equal(res.status, 200);
    assert.equal(res.headers['content-type'], 'application/json; charset=utf-8');
  });

  await t.test('two seeded sites of one organisation, with all feature flags', async () => {
    const { status, body: sites } = await call('GET', '/api/sites');
    assert.equal(status, 200);
    assert.ok(Array.isArray(sites));
    assert.deepEqual(sites.map((s) => s.type), ['MAIN', 'SATELLITE']);
    const [org] = (await call('GET', '/api/organizations')).body;
    for (const site of sites) {
      assert.equal(typeof site.id, 'string');
      assert.equal(typeof site.name, 'string');
      assert.equal(typeof site.code, 'string');
      assert.equal(site.organizationId, org.id);
      assert.deepEqual(Object.keys(site.settings.featureFlags).sort(), [
        'configBuilderEnabled', 'inpatientsEnabled', 'radiologyEnabled', 'slaEngineEnabled',
        'staffShiftsEnabled', 'telemedEnabled', 'theatreEnabled', 'workflowBuilderEnabled',
      ]);
    }
  });

  await t.test('create, read, merge, replace and delete a record', async () => {
    const created = await call('POST', '/api/procedures-catalog', { body: { name: 'Suturing', price: 31 } });
    assert.equal(created.status, 201);
    const p = created.body;
    assert.deepEqual(Object.keys(p), ['id', 'name', 'price', 'createdAt', 'updatedAt']);
    assert.match(p.id, /^[0-9a-f-]{36}$/);
    assert.equal(p.createdAt, p.updatedAt);
    assert.ok(!Number.isNaN(Date.parse(p.createdAt)));

    assert.deepEqual((await call('GET', `/api/procedures-catalog/${p.id}`)).body, p);

    const patched = (await call('PATCH', `/api/procedures-catalog/${p.id}`, { body: { price: 32, category: 'Minor' } })).body;
    assert.deepEqual(
      { ...patched, updatedAt: undefined },
      { ...p, price: 32, category: 'Minor', updatedAt: undefined },
    );
    assert.ok(patched.updatedAt >= p.updatedAt);

    const replaced = await call('PUT', `/api/procedures-catalog/${p.id}`, { body: { name: 'Suturing' } });
    assert.equal(replaced.status, 200);
    assert.deepEqual(Object.keys(replaced.body), ['id', 'name', 'createdAt', 'updatedAt']);
    assert.equal(replaced.body.createdAt, p.createdAt);

    // A replace never creates: an unknown id is 404 and nothing is stored.
    const put = await call('PUT', '/api/procedures-catalog/P-7', { body: { name: 'Wound dressing' } });
    assert.equal(put.status, 404);
    const posted = await call('POST', '/api/procedures-catalog', { body: { id: 'P-7', name: 'Wound dressing' } });
    assert.equal(posted.status, 201);
    assert.equal(posted.body.id, 'P-7');
    assert.equal((await call('GET', '/api/procedures-catalog/P-7')).body.name, 'Wound dressing');

    assert.deepEqual((await call('DELETE', `/api/procedures-catalog/${p.id}`)).body, { ok: true });
    assert.equal((await call('GET', `/api/procedures-catalog/${p.id}`)).status, 404);
    assert.deepEqual((await call('GET', '/api/procedures-catalog')).body.map((r) => r.id), ['P-7']);
  });

  await t.test('a body id is kept, and a clash is refused', async () => {
    const first = await call('POST', '/api/procedures-catalog', { body: { name: 'Hip replacement', id: 'W1' } });
    assert.deepEqual(Object.keys(first.body), ['name', 'id', 'createdAt', 'updatedAt']);
    const clash = await call('POST', '/api/procedures-catalog', { body: { id: 'W1' } });
    assert.equal(clash.status, 409);
    assert.equal(clash.body.code, 'ALREADY_EXISTS');
    assert.equal((await call('GET', '/api/procedures-catalog/W1')).body.name, 'Hip replacement');
  });

  await t.test('sub-resources live under their parent and carry its id', async () => {
    // No area serves a sub-collection through the generic store today, so its handlers are
    // driven directly on a store of their own.
    const store = new Store(path.join(tempDir(t), 'sub.sqlite'));
    t.after(() => store.close());
    const handlers = Object.fromEntries(collectionRoutes('visits/lab-orders').map((r) => [`${r.method} ${r.path}`, r.handler]));
    const sub = async (method, template, params, body) => {
      const req = Readable.from(body === undefined ? [] : [Buffer.from(JSON.stringify(body))]);
      req.headers = {};
      try {
        return await handlers[`${method} ${template}`]({ req, url: new URL('http://x/'), app: { store }, params });
      } catch (err) {
        return { status: err.status, body: { code: err.code } };
      }
    };
    const LIST = '/api/visits/:visitId/lab-orders';
    const ONE = `${LIST}/:id`;
    const a = await sub('POST', LIST, { visitId: 'V1' }, { test: 'FBC' });
    assert.equal(a.status, 201);
    assert.equal(a.body.visitId, 'V1');
    await sub('POST', LIST, { visitId: 'V2' }, { test: 'Malaria RDT', visitId: 'V9' });

    const v1 = (await sub('GET', LIST, { visitId: 'V1' })).body;
    assert.deepEqual(v1.map((o) => o.test), ['FBC']);
    const v2 = (await sub('GET', LIST, { visitId: 'V2' })).body;
    assert.equal(v2[0].visitId, 'V2'); // the address decides the parent

    assert.equal((await sub('PATCH', ONE, { visitId: 'V1', id: a.body.id }, { status: 'DONE' })).body.status, 'DONE');
    assert.equal((await sub('GET', ONE, { visitId: 'V2', id: a.body.id })).status, 404);
    assert.deepEqual((await sub('DELETE', ONE, { visitId: 'V1', id: a.body.id })).body, { ok: true });
    assert.deepEqual((await sub('GET', LIST, { visitId: 'V1' })).body, []);
    // Sub-records are not mixed into the parent collection.
    assert.deepEqual(store.list('visits'), []);
  });

  await t.test('lists filter by fields, snake_case names and text, and page', async () => {
    // Records of the two seeded sites: a record names a site that exists.
    const [S1, S2] = (await call('GET', '/api/sites')).body.map((site) => site.id);
    const rows = [
      { name: 'Amoxicillin 500mg', siteId: S1, stock: 12, active: true },
      { name: 'Paracetamol', siteId: S2, stock: 0, active: true },
      { name: 'amoxicillin syrup', siteId: S1, stock: 3, active: false, supplier: { name: 'Kampala Pharma' } },
      { name: 'Éthanol 70%', site_id: S2, stock: 2.5, active: null },
    ];
    // Written straight to the store: the filters work on whatever is stored, also on fields and
    // values no route takes today.
    const store = new Store(path.join(root, 'data', 'records.sqlite'));
    const at = new Date().toISOString();
    rows.forEach((row, i) => store.insert('extra-charges-catalog', '', { id: `F${i}`, ...row, createdAt: at, updatedAt: at }));
    store.close();
    const names = async (query) => (await call('GET', `/api/extra-charges-catalog${query}`)).body.map((d) => d.name);

    const cases = [
      ['', ['Amoxicillin 500mg', 'Paracetamol', 'amoxicillin syrup', 'Éthanol 70%']],
      [`?siteId=${S1}`, ['Amoxicillin 500mg', 'amoxicillin syrup']],
      [`?site_id=${S1}&active=true`, ['Amoxicillin 500mg']],
      [`?site_id=${S2}`, ['Paracetamol', 'Éthanol 70%'], 'a record\'s own snake_case field counts too'],
      ['?stock=0', ['Paracetamol']],
      ['?stock=2.5', ['Éthanol 70%']],
      ['?active=null', [], 'null, lists and objects match nothing'],
      ['?supplier=Kampala%20Pharma', []],
      [`?siteId=${S1}&siteId=${S2}&active=false`, ['amoxicillin syrup']],
      ['?q=AMOX', ['Amoxicillin 500mg', 'amoxicillin syrup']],
      ['?q=kampala', ['amoxicillin syrup'], 'nested text is searched'],
      [`?search=${encodeURIComponent('ÉTHANOL')}`, ['Éthanol 70%'], 'search is q; case folds beyond A-Z'],
      [`?q=amox&site_id=${S2}`, []],
      ['?q=amox&search=syrup', ['amoxicillin syrup']],
      ['?q=%25', ['Éthanol 70%'], 'the text is not a pattern'],
      ['?limit=2', ['Amoxicillin 500mg', 'Paracetamol']],
      ['?limit=2&offset=1', ['Paracetamol', 'amoxicillin syrup']],
      ['?limit=2&page=2', ['amoxicillin syrup', 'Éthanol 70%']],
      ['?page=2', ['Amoxicillin 500mg', 'Paracetamol', 'amoxicillin syrup', 'Éthanol 70%'], 'a page needs a limit'],
      ['?q=amox&limit=1&offset=1', ['amoxicillin syrup'], 'the limit applies after the filters'],
      ['?colour=red', []],
      ['?na%22me=x', []],
    ];
    for (const [query, expected, why] of cases) assert.deepEqual(await names(query), expected, why ?? query);
    for (const query of ['?limit=-1', '?limit=ten', '?offset=1.5', '?page=']) {
      const res = await call('GET', `/api/extra-charges-catalog${query}`);
      assert.equal(res.status, 400, query);
      assert.equal(res.body.code, 'BAD_QUERY');
    }
  });

  await t.test('a path no area declares is 404 for every method, and nothing is stored', async () => {
    const count = () => runSql(path.join(root, 'data'), 'records.sqlite', 'SELECT COUNT(*) AS n FROM records').n;
    const before = count();
    const undeclared = [
      '/api/drugs', '/api/drugs/D1', // no area lists this collection
      '/api/item', '/api/items/P1/visits', '/api/patients/P1/tattoos', // mistyped and unlisted sub-collections
      '/api/sites/', '/api/sites//settings', '/api/auth/sessions', '/api/desktop/status/x', '/api',
    ];
    for (const urlPath of undeclared) {
      for (const method of ['GET', 'POST', 'PUT', 'PATCH', 'DELETE']) {
        const res = await call(method, urlPath, method === 'GET' || method === 'DELETE' ? {} : { body: { id: 'X1', name: 'stray' } });
        assert.equal(res.status, 404, `${method} ${urlPath}`);
        assert.deepEqual(res.body, { message: 'Not found.', code: 'NOT_FOUND' }, `${method} ${urlPath}`);
      }
    }
    assert.equal(count(), before);
  });

  await t.test('bad requests get a clear JSON error and change nothing', async () => {
    await call('POST', '/api/extra-charges-catalog', { body: { id: 'B1', name: 'Bed 1' } });
    const listed = async () => (await call('GET', '/api/extra-charges-catalog')).body.map((b) => [b.id, b.name]);
    const before = await listed();
    const cases = [
      ['POST', '/api/extra-charges-catalog', { rawBody: '{"label": ' }, 400, 'BAD_JSON', 'The request body is not valid JSON.'],
      ['PATCH', '/api/extra-charges-catalog/B1', { rawBody: 'nope' }, 400, 'BAD_JSON', 'The request body is not valid JSON.'],
      ['POST', '/api/extra-charges-catalog', { body: [1, 2] }, 400, 'BAD_BODY'],
      ['PATCH', '/api/extra-charges-catalog/B1', { body: { id: 'B2' } }, 400, 'ID_MISMATCH'],
      ['POST', '/api/extra-charges-catalog', { body: { id: {} } }, 400, 'BAD_FIELD'],
      ['POST', '/api/extra-charges-catalog', { body: { label: 'Bed 2' } }, 400, 'UNKNOWN_FIELD'],
      ['GET', '/api/extra-charges-catalog/missing', {}, 404, 'NOT_FOUND', 'Not found.'],
      ['PATCH', '/api/extra-charges-catalog/missing', { body: {} }, 404, 'NOT_FOUND'],
      ['DELETE', '/api/extra-charges-catalog/missing', {}, 404, 'NOT_FOUND'],
      ['GET', '/api/extra-charges.catalog', {}, 404, 'NOT_FOUND'],
      ['GET', '/api/extra-charges-catalog/%E0%A4%A', {}, 404, 'NOT_FOUND'],
      ['GET', '/elsewhere', {}, 404, 'NOT_FOUND'],
      ['POST', '/api/extra-charges-catalog/B1', { body: {} }, 405, 'METHOD_NOT_ALLOWED'],
    ];
    for (const [method, path, opts, status, code, message] of cases) {
      const res = await call(method, path, opts);
      assert.equal(res.status, status, `${method} ${path}`);
      assert.equal(res.body.code, code, `${method} ${path}`);
      assert.equal(typeof res.body.message, 'string');
      if (message) assert.equal(res.body.message, message);
    }
    assert.deepEqual(await listed(), before);
  });

  await t.test('parent field names come from the singular of the collection', () => {
    const cases = [
      ['visits', 'visitId'], ['patients', 'patientId'], ['pharmacies', 'pharmacyId'],
      ['addresses', 'addressId'], ['branches', 'branchId'], ['statuses', 'statusId'],
      ['nurses', 'nurseId'], ['lab-orders', 'labOrderId'], ['purchase_orders', 'purchaseOrderId'],
      ['staff', 'staffId'], ['houses', 'houseId'],
    ];
    for (const [collection, field] of cases) assert.equal(parentField(collection), field, collection);
    assert.equal(singular('boxes'), 'box');
  });
});
