'use strict';
// Only declared, checked fields are stored, over the whole route table: every write route declares
// the fields it takes (or says why it cannot), and each declared field, sent malformed, and a
// field no route declares, answer 4xx naming the field with nothing written. Routes added later
// are walked the same way.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld, startDemoWorld } = require('../testkit/world.cjs');
const { api } = require('../testkit/harness.cjs');
const { DEMO_ACCOUNTS, walkedRoutes, routeWalk } = require('../testkit/route-walk.cjs');

const PASSWORD = 'demo password for fields';
const CONTROL = ['a\u0000b', 'a\u0007b'];
const long = (n) => 'x'.repeat(n);

// What each kind must refuse. `spec` is the field's normalised declaration.
function malformed(spec) {
  const wrongShapes = [[], {}];
  switch (spec.kind) {
    case 'text':
    case 'note': return [12, true, ...wrongShapes, ...CONTROL, long((spec.max ?? (spec.kind === 'text' ? 500 : 10000)) + 1)];
    case 'id': return [12.5, ...wrongShapes, '../x', 'a/b', ...CONTROL, long(129)];
    case 'date': return ['2025-02-30', '2025-31-31', '1', '30/01/2025', 20250101, ...wrongShapes, ...CONTROL];
    case 'amount': return ['0.005', '1e9', 'Infinity', 'NaN', 1e21, '12,5', '0x10', ...wrongShapes, ...CONTROL,
      (spec.min ?? 0) >= 0 ? '-5' : null, spec.max === undefined ? '10000000000000' : String(spec.max + 1)].filter((v) => v !== null);
    case 'whole': return ['1e9', 1.5, '2.5', 'Infinity', 'NaN', 1e21, ...wrongShapes, (spec.min ?? 0) >= 0 ? -1 : null,
      (spec.max ?? 1e9) + 1].filter((v) => v !== null);
    case 'decimal': return ['1e9', 'Infinity', 'NaN', '12,5', 1e21, ...wrongShapes, ...CONTROL];
    case 'flag': return ['yes', 'true', 1, ...wrongShapes];
    // A list of one kind also refuses a list holding one malformed entry.
    case 'list': return ['x', 5, {}, ...(spec.of?.entry ? [[malformed(spec.of.entry)[0]]] : [])];
    case 'record': return ['x', 5, []];
    case 'oneOf': return ['NOT-ONE-OF-THEM', 5, ...wrongShapes, ...CONTROL];
    default: throw new Error(`no malformed values for ${spec.kind}`);
  }
}

test('every write route declares its fields, or why it takes any', () => {
  const loose = walkedRoutes().filter((r) => r.method !== 'GET' && !r.declared);
  for (const route of loose) assert.ok(route.anyFields.length >= 10, `${route.key} says why it takes any fields`);
  assert.deepEqual(loose.map((r) => r.key), [], 'no write route opts out today');
});

// The fields whose malformed values were once stored: each is declared with the kind that refuses them.
test('the fields once stored malformed are declared with the kinds that refuse them', () => {
  const byKey = new Map(walkedRoutes().map((r) => [r.key, r]));
  const expected = [
    ['POST /api/admissions', { diagnosis: 'note', dailyRate: 'amount' }],
    ['PATCH /api/admissions/:id', { dischargeDate: 'date' }],
    ['POST /api/clinical-handovers', { shiftDate: 'date' }],
    ['POST /api/expenditures', { expenditureDate: 'date', amount: 'amount' }],
    ['POST /api/finance/other-income', { incomeDate: 'date', exchangeRate: 'amount', amountTendered: 'amount' }],
    ['POST /api/patients/:patientId/schemes', { expiryDate: 'date' }],
    ['POST /api/mortuary/pm-requests', { scheduledDate: 'date' }],
    ['POST /api/mortuary/admissions', { patientName: 'text', notes: 'note', timeOfDeath: 'date' }],
    ['POST /api/group-accounts/:id/deposit', { amount: 'amount' }],
    ['POST /api/patients/:patientId/wallet/deposit', { amount: 'amount' }],
    ['PATCH /api/patients/:patientId/wallet/credit-limit', { creditLimit: 'amount' }],
    ['POST /api/theatre/bookings', { notes: 'note', scheduledFor: 'date' }],
    ['POST /api/theatre/bookings/:id/consumables', { description: 'note', qty: 'whole' }],
    ['POST /api/admin/config/print-templates', { templateHtml: 'note' }],
    ['POST /api/users', { firstName: 'text', lastName: 'text' }],
    ['PATCH /api/group-accounts/:id', { creditLimit: 'amount', status: 'oneOf', type: 'oneOf', memberPatientIds: 'list' }],
  ];
  for (const [key, kinds] of expected) {
    const route = byKey.get(key);
    assert.ok(route?.declared, `${key} declares its fields`);
    for (const [field, kind] of Object.entries(kinds)) {
      assert.equal(route.declared.get(field)?.kind, kind, `${key} ${field}`);
    }
  }
  // A quantity is bounded well below what an invoice can hold.
  assert.ok(byKey.get('POST /api/theatre/bookings/:id/consumables').declared.get('qty').max <= 100000);
});

test('malformed and undeclared fields on every write route', async (t) => {
  const { dataDir, ready, bearers } = await startDemoWorld(t, { password: PASSWORD, who: Object.keys(DEMO_ACCOUNTS) });
  const walk = routeWalk(dataDir);
  t.after(() => walk.close());
  const wrong = [];
  for (const route of walk.writes) {
    if (!route.declared) continue;
    const who = walk.callerFor(route);
    if (!route.public && !who) continue; // no demo role passes the gate: the grants test covers it
    const send = (body) => api(ready, route.method, walk.address(route), { bearer: who ? bearers[who] : undefined, body });
    const before = walk.digest();
    const cases = [['zzUndeclared', 1]];
    for (const [field, spec] of route.declared) for (const value of malformed(spec)) cases.push([field, value]);
    for (const [field, value] of cases) {
      const res = await send({ [field]: value });
      if (res.status < 400 || res.status >= 500 || res.body.field !== field) {
        wrong.push(`${route.key} ${field}=${JSON.stringify(value).slice(0, 40)}: ${res.status} ${JSON.stringify(res.body).slice(0, 120)}`);
      }
    }
    if (walk.digest() !== before) wrong.push(`${route.key}: records changed`);
  }
  assert.deepEqual(wrong, []);
});

test('a record starts where it starts: no status, and no empty record, from the body', async (t) => {
  const { main, sending: as } = await startWorld(t, { roles: ['NURSE'] });
  const nurse = as('NURSE');
  const list = async (what) => (await as('ORG_ADMIN')('GET', `/api/${what}?site_id=${main}`)).body;
  const request = { equipmentName: 'Suction pump', requestType: 'REPAIR', priority: 'HIGH', justification: 'Broken seal', siteId: main };
  const refusals = [
    ['equipment-requests', { ...request, status: 'APPROVED' }, 'status'],
    ['equipment', { name: 'Monitor', status: 'RETIRED', siteId: main }, 'status'],
    ['shift-reports', {}, 'shiftType'],
    ['shift-reports', { shiftType: 'NIGHT', siteId: main }, 'shiftDate'],
    ['shift-reports', { shiftType: 'NIGHT', shiftDate: '2025-02-30', siteId: main }, 'shiftDate'],
  ];
  for (const [what, body, field] of refusals) {
    const before = await list(what);
    const res = await (what === 'equipment' ? as('ORG_ADMIN') : nurse)('POST', `/api/${what}`, body);
    assert.deepEqual([res.status, res.body.field], [400, field], `${what} ${JSON.stringify(body)}`);
    assert.deepEqual(await list(what), before);
  }
  const filed = await nurse('POST', '/api/equipment-requests', request);
  assert.deepEqual([filed.status, filed.body.status], [201, 'PENDING']);
  const report = await nurse('POST', '/api/shift-reports', { shiftType: 'MORNING', shiftDate: '2025-03-01', reportData: [], notes: '', siteId: main });
  assert.equal(report.status, 201);
  // The managers move the status on.
  assert.equal((await as('ORG_ADMIN')('PATCH', `/api/equipment-requests/${filed.body.id}`, { status: 'APPROVED' })).body.status, 'APPROVED');
});
