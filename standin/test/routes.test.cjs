'use strict';
// How a request finds its declared route, and how areas declare routes:
// parameters, the more literal template first, 404 and 405, declarations
// that cannot both hold, and routes that do not say what they need.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { buildTable, findRoute } = require('../backend/routes.cjs');
const { loadAreas, declaredRoutes, demoSeeders } = require('../backend/domains/index.cjs');

const handler = () => ({ status: 200, body: {} });
const route = (method, p, needs = 'signed-in', more = method === 'GET' ? {} : { fields: {} }) =>
  ({ method, path: p, handler, needs, name: `${method} ${p}`, ...more });

function outcome(table, method, pathname) {
  try {
    const { route: r, params } = findRoute(table, method, pathname);
    return [r.name, params];
  } catch (err) {
    return [err.status, err.code];
  }
}

test('a request finds the most literal template of its shape; others are 404 or 405', () => {
  const table = buildTable([
    route('GET', '/api/visits/:id'),
    route('PATCH', '/api/visits/:visitId'),
    route('GET', '/api/visits/queue'),
    route('GET', '/api/visits/:visitId/lab-orders/:id'),
    route('POST', '/api/visits/:visitId/status'),
    route('GET', '/api/patients/:patientId/visits'),
  ]);
  const cases = [
    ['GET', '/api/visits/V1', ['GET /api/visits/:id', { id: 'V1' }]],
    ['PATCH', '/api/visits/V1', ['PATCH /api/visits/:visitId', { visitId: 'V1' }], 'each method keeps its own names'],
    ['GET', '/api/visits/queue', ['GET /api/visits/queue', {}], 'a literal beats a parameter'],
    ['PATCH', '/api/visits/queue', [405, 'METHOD_NOT_ALLOWED'], 'the literal path owns every method'],
    ['GET', '/api/visits/a%2Fb%20c/lab-orders/L%3F1', ['GET /api/visits/:visitId/lab-orders/:id', { visitId: 'a/b c', id: 'L?1' }]],
    ['GET', '/api/visits/V1/status', [405, 'METHOD_NOT_ALLOWED']],
    ['GET', '/api/visits/%E0%A4%A', [404, 'NOT_FOUND'], 'a parameter that does not decode'],
    ['GET', '/api/visits/', [404, 'NOT_FOUND'], 'an empty parameter'],
    ['GET', '/api/visits//lab-orders/L1', [404, 'NOT_FOUND']],
    ['GET', '/api/visits/V1/', [404, 'NOT_FOUND'], 'a trailing slash is another path'],
    ['GET', '/api/visits', [404, 'NOT_FOUND']],
    ['POST', '/api/visits/V1/lab-orders', [404, 'NOT_FOUND']],
    ['GET', '/api/patients/P1/visits', ['GET /api/patients/:patientId/visits', { patientId: 'P1' }]],
    ['GET', '/api/Patients/P1/visits', [404, 'NOT_FOUND'], 'literals are exact'],
  ];
  for (const [method, pathname, expected, why] of cases) {
    assert.deepEqual(outcome(table, method, pathname), expected, why ?? `${method} ${pathname}`);
  }
});

test('declarations that cannot both hold fail when the table is built', () => {
  const bad = [
    [[route('GET', '/api/x/:a'), route('GET', '/api/x/:b')], /declared twice/],
    [[route('GET', '/api/x/:a/:a')], /twice/],
    [[route('GET', '/x')], /must start with \/api\//],
    [[route('GET', '/api/x/{}')], /bad segment/],
    [[route('GET', '/api/x/')], /bad segment/],
    [[route('FETCH', '/api/x')], /unknown method/],
    [[{ method: 'GET', path: '/api/x' }], /no handler/],
    [[{ method: 'GET', path: '/api/x', handler }], /GET \/api\/x declares no needs/],
    [[route('POST', '/api/x', { feature: 'visit' })], /unknown feature "visit"/],
    [[route('POST', '/api/x', { roles: ['CASHEIR'] })], /unknown role "CASHEIR"/],
    [[route('POST', '/api/x', { feature: 'visits', right: 'write' })], /unknown right "write"/],
    [[route('POST', '/api/x', { roles: [] })], /neither a feature nor a role/],
    [[route('POST', '/api/x', { feature: 'visits', role: 'CASHIER' })], /unknown key "role"/],
    [[route('POST', '/api/x', 'anyone')], /must be 'signed-in' or an object/],
    [[{ method: 'POST', path: '/api/x', handler, public: true, needs: 'signed-in' }], /public and declares needs/],
    // A write says what it takes; a read takes nothing.
    [[route('POST', '/api/x', 'signed-in', {})], /POST \/api\/x declares no fields/],
    [[route('GET', '/api/x', 'signed-in', { fields: {} })], /reads no body and declares fields/],
    [[route('POST', '/api/x', 'signed-in', { fields: { a: 'txt' } })], /field a: unknown kind "txt"/],
    [[route('POST', '/api/x', 'signed-in', { fields: { a: { kind: 'text', maximum: 5 } } })], /unknown key "maximum"/],
    [[route('POST', '/api/x', 'signed-in', { fields: { a: { kind: 'text', of: 'id' } } })], /only a list declares its entries/],
    [[route('POST', '/api/x', 'signed-in', { fields: { a: [] } })], /list of values must not be empty/],
    [[route('POST', '/api/x', 'signed-in', { anyFields: 'why' })], /anyFields must say why/],
    [[route('POST', '/api/x', 'signed-in', { fields: {}, anyFields: 'a stated reason' })], /declares fields and anyFields/],
  ];
  for (const [routes, message] of bad) assert.throws(() => buildTable(routes), message, routes[0].path);
});

test('areas: each folder declares routes and collections; demo data is optional', (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'veltora-areas-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const area = (name, index, demo) => {
    fs.mkdirSync(path.join(dir, name));
    fs.writeFileSync(path.join(dir, name, 'index.cjs'), index);
    if (demo) fs.writeFileSync(path.join(dir, name, 'demo.cjs'), demo);
  };
  area('wards', `module.exports = {
    routes: [{ method: 'GET', path: '/api/wards/:wardId/beds-free', handler: () => ({ status: 200, body: {} }), needs: 'signed-in' }],
    collections: [{ name: 'wards', needs: { feature: 'inpatient' }, fields: { name: 'text' } },
      { name: 'wards/beds', needs: { view: 'signed-in', write: { roles: ['ORG_ADMIN'] } }, fields: { label: 'text' } }],
  };`, "module.exports = { seedDemo: () => ['two wards'] };");
  area('alpha', "module.exports = { collections: [{ name: 'notes', needs: 'signed-in', fields: { text: 'note' } }] };");

  const areas = loadAreas(dir);
  assert.deepEqual(areas.map((a) => a.name), ['alpha', 'wards']);
  const declared = declaredRoutes(areas).map((r) => `${r.area} ${r.method} ${r.path}`);
  assert.deepEqual(declared.filter((r) => r.startsWith('wards')), [
    'wards GET /api/wards/:wardId/beds-free',
    'wards GET /api/wards', 'wards POST /api/wards',
    'wards GET /api/wards/:id', 'wards PATCH /api/wards/:id', 'wards PUT /api/wards/:id', 'wards DELETE /api/wards/:id',
    'wards GET /api/wards/:wardId/beds', 'wards POST /api/wards/:wardId/beds',
    'wards GET /api/wards/:wardId/beds/:id', 'wards PATCH /api/wards/:wardId/beds/:id',
    'wards PUT /api/wards/:wardId/beds/:id', 'wards DELETE /api/wards/:wardId/beds/:id',
  ]);
  assert.deepEqual(demoSeeders(areas).map((s) => [s.area, s.seedDemo()]), [['wards', ['two wards']]]);
  // A collection's writes take its fields, its id and its parent's id; a delete takes none.
  const takes = Object.fromEntries(declaredRoutes(areas).filter((r) => r.path.startsWith('/api/wards/:wardId/beds'))
    .map((r) => [`${r.method} ${r.path}`, r.fields]));
  assert.deepEqual(takes['POST /api/wards/:wardId/beds'], { id: 'id', wardId: 'id', label: 'text' });
  assert.deepEqual(takes['PATCH /api/wards/:wardId/beds/:id'], takes['POST /api/wards/:wardId/beds']);
  assert.deepEqual([takes['DELETE /api/wards/:wardId/beds/:id'], takes['GET /api/wards/:wardId/beds']], [{}, undefined]);

  // A second area claiming a collection (or a route) another declares is refused, naming both.
  area('zeta', "module.exports = { collections: [{ name: 'wards/beds', needs: 'signed-in', fields: {} }] };");
  assert.throws(() => buildTable(declaredRoutes(loadAreas(dir))), /GET \/api\/wards\/:wardId\/beds is declared twice \(areas wards and zeta\)/);
  fs.rmSync(path.join(dir, 'zeta'), { recursive: true });

  // A collection says what its routes need, per method when split.
  const needs = Object.fromEntries(declaredRoutes(loadAreas(dir)).filter((x) => x.path.includes('beds/'))
    .map((x) => [x.method, x.needs]));
  assert.deepEqual(needs, { GET: 'signed-in', PATCH: { roles: ['ORG_ADMIN'] }, PUT: { roles: ['ORG_ADMIN'] }, DELETE: { roles: ['ORG_ADMIN'] } });
  area('bare', "module.exports = { collections: ['notes'] };");
  assert.throws(() => declaredRoutes(loadAreas(dir)), /the area bare lists a collection "notes" without \{name, needs\}/);
  fs.rmSync(path.join(dir, 'bare'), { recursive: true });
  area('silent', "module.exports = { collections: [{ name: 'memos' }] };");
  assert.throws(() => declaredRoutes(loadAreas(dir)), /the collection memos \(area silent\) declares no needs/);
  fs.rmSync(path.join(dir, 'silent'), { recursive: true });

  area('typo', "module.exports = { route: [] };");
  assert.throws(() => loadAreas(dir), /the area typo exports "route"/);
  fs.rmSync(path.join(dir, 'typo'), { recursive: true });
  fs.mkdirSync(path.join(dir, 'empty'));
  assert.throws(() => loadAreas(dir), /the area empty has no index.cjs/);
});
