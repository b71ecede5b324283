'use strict';
// The list routes reach their rows through indexes: each statement a list or search request runs
// is planned without a full scan of the records behind a filter, and the indexed reading answers
// what reading every record would.

const test = require('node:test');
const assert = require('node:assert/strict');
const { scratchStore } = require('../testkit/world.cjs');
const { searchPatients, countsBySite, registrationTrends } = require('../backend/domains/patients/register.cjs');
const { listInvoices } = require('../backend/domains/billing/invoices.cjs');
const records = require('../backend/domains/visits/records.cjs');
const { computeTiles, localDate } = require('../backend/domains/home/dashboard.cjs');
const { TILE_KEYS } = require('../backend/permissions.cjs');

// The statements `run` prepares and runs, each with its query plan for the values it ran with.
function plansOf(store, run) {
  const db = store.db;
  const prepare = db.prepare.bind(db);
  const ran = [];
  db.prepare = (sql) => {
    const statement = prepare(sql);
    const watched = new Proxy(statement, {
      get(target, key) {
        if (key === 'all' || key === 'get') return (...args) => { ran.push({ sql, args }); return target[key](...args); };
        const value = target[key];
        // pluck() and raw() answer the statement itself: the answer stays watched.
        if (typeof value === 'function') return (...args) => { const out = value.apply(target, args); return out === target ? watched : out; };
        return value;
      },
    });
    return watched;
  };
  let result;
  try {
    result = run();
  } finally {
    delete db.prepare;
  }
  const plans = ran.map(({ sql, args }) => ({ sql, plan: prepare(`EXPLAIN QUERY PLAN ${sql}`).all(...args).map((r) => r.detail) }));
  return { result, plans };
}

// A plan that reads a whole collection of the records: a scan, or an index search that narrows
// by nothing but the collection (and parent). An index on a field, a row id or a record id narrows.
const scansRecords = (plan) => plan.some((step) => {
  if (/^SCAN records\b/.test(step)) return true;
  const search = /^SEARCH records USING (?:COVERING )?INDEX \S+ \((.*)\)$/.exec(step);
  if (!search) return false;
  return search[1].split(' AND ').every((part) => /^(collection|parent_id)=\?$/.test(part));
});

function world(t) {
  const store = scratchStore(t);
  const sites = ['S-MAIN', 'S-CLINIC'];
  const first = ['Grace', 'Élodie', 'John', 'Amina', "O'Brien"];
  const last = ['Okello', 'Nakato', 'Mugisha', 'Atim', 'Kato'];
  const patients = [];
  store.transaction(() => {
    for (let i = 0; i < 60; i++) {
      const at = new Date(Date.UTC(2025, i % 12, 1 + (i % 27), i % 24)).toISOString();
      const p = {
        id: `P${i}`, firstName: first[i % 5], lastName: last[(i * 3) % 5], otherName: i % 4 ? null : 'Mary',
        patientCode: `MAIN-${String(i).padStart(6, '0')}`, phone: i % 3 ? `0772${String(i).padStart(6, '0')}` : null,
        insuranceCardNo: i % 6 ? null : `JUB-${i}`, insuranceName: i % 6 ? null : 'Jubilee', sex: i % 2 ? 'M' : 'F',
        siteId: i % 7 === 0 ? null : sites[i % 2], createdAt: at, updatedAt: at,
      };
      store.insert('patients', '', p);
      patients.push(p);
    }
    for (let i = 0; i < 40; i++) {
      const p = patients[i];
      const at = new Date(Date.UTC(2025, 2, 1 + (i % 20), (i * 5) % 24)).toISOString();
      store.insert('invoices', '', {
        id: `I${i}`, invoiceNumber: `INV-${i}`, status: i % 3 ? 'ISSUED' : 'PAID', siteId: sites[i % 2], patientId: p.id,
        patient: { id: p.id, firstName: p.firstName, lastName: p.lastName }, totalAmount: 1000, totalPaid: 0, balance: 1000,
        createdAt: at, updatedAt: at,
      });
      store.insert('visits', '', {
        id: `V${i}`, visitCode: `VIS-${i}`, status: ['REGISTERED', 'WAITING_BILLING', 'CLOSED'][i % 3], siteId: sites[i % 2],
        patientId: p.id, departmentId: i % 2 ? 'D1' : 'D2', createdAt: at, updatedAt: at,
      });
    }
    // Texts holding the search's own marks, and patients whose site is empty text or a number.
    for (const [n, card, siteId] of [[60, 'AB*1', 'S-MAIN'], [61, 'C?[D]', ''], [62, 'É_%\\x', 'S-CLINIC'], [63, 'N-7', 7]]) {
      const p = { id: `P${n}`, firstName: 'Zed', lastName: 'Marks', insuranceCardNo: card, siteId, createdAt: 'x', updatedAt: 'x' };
      store.insert('patients', '', p);
      patients.push(p);
    }
    // A renamed patient: the search follows the record as it is now.
    store.update('patients', '', { ...patients[5], lastName: 'Renamed', updatedAt: patients[5].updatedAt });
    patients[5] = { ...patients[5], lastName: 'Renamed' };
    store.remove('patients', '', 'P6');
    patients.splice(6, 1);
  });
  const permissions = { forRole: () => [{ feature: 'billing', canView: true }] };
  const ctx = (url, scope = null) => ({
    url: new URL(url, 'http://127.0.0.1'), app: { store, permissions }, sites: scope,
    session: { user: { role: 'CASHIER' }, claims: {} }, params: {},
  });
  return { store, patients, sites, ctx };
}

test('the patient search and register: indexed plans, and the rows reading every patient gives', (t) => {
  const { store, patients, ctx } = world(t);
  const mainOnly = { all: false, ids: new Set(['S-MAIN']) };
  const seven = { all: false, ids: new Set(['7']) }; // a site named "7" is not the number 7
  const fold = (v) => (typeof v === 'string' ? v.toLowerCase() : '');
  const everyRow = (text, scope, extra = () => true) => patients.filter((p) => {
    if (scope && p.siteId && !scope.ids.has(p.siteId)) return false;
    if (!extra(p)) return false;
    if (!text) return true;
    const q = text.toLowerCase();
    return ['firstName', 'lastName', 'otherName', 'patientCode', 'phone', 'insuranceCardNo']
      .some((f) => fold(p[f]).includes(q)) || `${fold(p.firstName)} ${fold(p.lastName)}`.includes(q);
  }).map((p) => p.id).reverse();
  const cases = [
    ['q=okello', 'okello', null],
    ['q=GRACE%20OK', 'grace ok', null],
    ['q=%C3%A9lod', 'élod', null],                       // a letter beyond ASCII
    ['q=o%27br', "o'br", null],
    ['q=%22ka', '"ka', null],                             // a quote is text, not syntax
    ['q=ka', 'ka', null],                                 // two letters
    ['q=%C3%89l', 'él', null],                            // two letters, one beyond ASCII, in capitals
    ['q=MAIN-00001', 'main-00001', mainOnly],
    ['search=0772', '0772', mainOnly],
    ['q=renamed', 'renamed', null],
    ['q=jub-', 'jub-', null],
    ['q=%25', '%', null],
    ['', '', mainOnly],
    // The marks of GLOB and LIKE are plain text, in one letter or two, ASCII or not.
    ['q=*', '*', null],
    ['q=b*', 'b*', mainOnly],
    ['q=%3F%5B', '?[', null],
    ['q=%5Bd', '[d', null],
    ['q=%5D', ']', null],
    ['q=_', '_', null],
    ['q=%C3%A9_', 'é_', null],
    ['q=%5C', '\\', null],
    ['q=%25%5C', '%\\', null],
    ['q=aB', 'ab', mainOnly],
    ['q=zed', 'zed', seven],
    ['q=n-', 'n-', seven],
  ];
  for (const [query, text, scope] of cases) {
    const { result, plans } = plansOf(store, () => searchPatients(ctx(`/api/patients?${query}&limit=100`, scope)));
    const expected = everyRow(text, scope);
    assert.deepEqual(result.body.patients.map((p) => p.id), expected, query);
    assert.equal(result.body.total, expected.length, query);
    for (const { sql, plan } of plans) assert.ok(!scansRecords(plan), `${query}: ${sql}\n${plan.join('\n')}`);
  }
  // A later page of the register, with and without a text.
  for (const [query, text, scope] of [['limit=5&offset=3', '', mainOnly], ['limit=4&offset=2', '', null], ['q=ka&limit=3&offset=2', 'ka', null],
    ['q=okello&limit=2&offset=1', 'okello', mainOnly], ['limit=3', '', seven]]) {
    const { result } = plansOf(store, () => searchPatients(ctx(`/api/patients?${query}`, scope)));
    const { limit, offset = 0 } = Object.fromEntries(new URLSearchParams(query));
    const expected = everyRow(text, scope);
    assert.deepEqual(result.body.patients.map((p) => p.id), expected.slice(Number(offset), Number(offset) + Number(limit)), query);
    assert.equal(result.body.total, expected.length, query);
  }
  const register = plansOf(store, () => searchPatients(ctx('/api/patients?siteId=S-CLINIC&sex=M&hasPhone=true&limit=5&offset=1')));
  for (const { sql, plan } of register.plans) assert.ok(!scansRecords(plan), `${sql}\n${plan.join('\n')}`);
  const filtered = register.result.body;
  const clinicMen = everyRow('', null, (p) => p.siteId === 'S-CLINIC' && p.sex === 'M' && Boolean(p.phone));
  assert.deepEqual(filtered.patients.map((p) => p.id), clinicMen.slice(1, 6));
  assert.equal(filtered.total, clinicMen.length);

  const counted = plansOf(store, () => countsBySite(Object.assign(ctx('/api/admin/patient-counts-by-site'), {})));
  for (const { plan } of counted.plans) assert.ok(!scansRecords(plan), plan.join('\n'));
});

test('registration trends: one grouped count from the month index, as counting each patient gives', (t) => {
  const { store, patients, ctx } = world(t);
  store.insert('sites', '', { id: 'S-MAIN', code: 'MAIN', name: 'Main', createdAt: 'x', updatedAt: 'x' });
  store.insert('sites', '', { id: 'S-CLINIC', code: 'CLN', name: 'Clinic', createdAt: 'x', updatedAt: 'x' });
  const months = 36;
  const { result, plans } = plansOf(store, () => registrationTrends(ctx(`/api/admin/patient-registration-trends?months=${months}`)));
  const grouped = plans.filter(({ sql }) => /GROUP BY/.test(sql));
  assert.equal(grouped.length, 1);
  assert.ok(!scansRecords(grouped[0].plan), grouped[0].plan.join('\n'));
  for (const point of result.body.data) {
    for (const [code, site] of [['MAIN', 'S-MAIN'], ['CLN', 'S-CLINIC']]) {
      const expected = patients.filter((p) => p.siteId === site && p.createdAt.slice(0, 7) === point.month).length;
      assert.equal(point[code], expected, `${point.month} ${code}`);
    }
  }
});

test('invoice and visit lists: indexed plans, and the rows reading every record gives', (t) => {
  const { store, ctx } = world(t);
  const pad = (n) => String(n).padStart(2, '0');
  const localDay = (iso) => { const d = new Date(iso); return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`; };
  const all = (collection) => store.listAll(collection);
  const invoiceCases = [
    ['site_id=S-MAIN', (i) => i.siteId === 'S-MAIN'],
    ['site_id=S-MAIN&dateFrom=2025-03-05&dateTo=2025-03-09',
      (i) => i.siteId === 'S-MAIN' && localDay(i.createdAt) >= '2025-03-05' && localDay(i.createdAt) <= '2025-03-09'],
    ['dateFrom=2025-03-20', (i) => localDay(i.createdAt) >= '2025-03-20'],
    ['dateTo=2025-03-01', (i) => localDay(i.createdAt) <= '2025-03-01'],
  ];
  const listed = (c) => JSON.parse(listInvoices(c).body.text);
  for (const [query, keep] of invoiceCases) {
    const { result, plans } = plansOf(store, () => listInvoices(ctx(`/api/invoices?${query}`)));
    assert.deepEqual(JSON.parse(result.body.text).map((i) => i.id), all('invoices').filter(keep).map((i) => i.id), query);
    for (const { sql, plan } of plans) {
      assert.ok(!scansRecords(plan), `${query}: ${sql}\n${plan.join('\n')}`);
      assert.ok(!plan.some((step) => /^SCAN invoice_rows\b/.test(step)), `${query}: ${sql}\n${plan.join('\n')}`);
    }
  }
  // A bound that is no day narrows nothing in the index; the rows still follow the text's order.
  assert.deepEqual(listed(ctx('/api/invoices?dateFrom=not-a-day')), []);
  // The list's rows are the invoices as they stand after every kind of write.
  store.transaction(() => {
    const changed = store.get('invoices', '', 'I2');
    store.update('invoices', '', { ...changed, status: 'VOID', balance: 0, siteId: 'S-CLINIC' });
    store.remove('invoices', '', 'I4');
  });
  const row = (id) => listed(ctx('/api/invoices')).find((i) => i.id === id);
  assert.equal(row('I4'), undefined);
  assert.deepEqual([row('I2').status, row('I2').balance], ['VOID', 0]);
  assert.ok(listed(ctx('/api/invoices?site_id=S-CLINIC')).some((i) => i.id === 'I2'));
  // The links are there as null when the invoice has none; a figure it lacks (no paidAmount here) is left out.
  assert.deepEqual(Object.keys(row('I1')).sort(), ['balance', 'createdAt', 'id', 'invoiceNumber', 'patient',
    'patientHasGroupAccount', 'patientId', 'status', 'totalAmount', 'totalPaid', 'visitCode', 'visitId', 'visitType']);
  assert.deepEqual([row('I1').visitCode, row('I1').patient], [null, { id: 'P1', firstName: 'Élodie', lastName: 'Atim' }]);
  const clinicOnly = { all: false, ids: new Set(['S-CLINIC']) };
  const visitCases = [
    ['status=WAITING_BILLING&site_id=S-MAIN', null, (v) => v.status === 'WAITING_BILLING' && v.siteId === 'S-MAIN'],
    ['date=2025-03-04', null, (v) => localDay(v.createdAt) === '2025-03-04'],
    ['dateFrom=2025-03-10&dateTo=2025-03-12&department_id=D1', null,
      (v) => localDay(v.createdAt) >= '2025-03-10' && localDay(v.createdAt) <= '2025-03-12' && v.departmentId === 'D1'],
    ['status=CLOSED', clinicOnly, (v) => v.status === 'CLOSED' && v.siteId === 'S-CLINIC'],
  ];
  const newestFirst = (a, b) => String(b.createdAt).localeCompare(String(a.createdAt));
  for (const [query, scope, keep] of visitCases) {
    const { result, plans } = plansOf(store, () => records.listVisits(ctx(`/api/visits?${query}`, scope)));
    assert.deepEqual(result.body.map((v) => v.id), all('visits').filter(keep).sort(newestFirst).map((v) => v.id), query);
    assert.ok(result.body.every((v) => v.patient && v.patient.id === v.patientId), 'each visit carries its patient');
    for (const { sql, plan } of plans) assert.ok(!scansRecords(plan), `${query}: ${sql}\n${plan.join('\n')}`);
  }
  const c = ctx('/api/patients/P3/visits');
  c.params = { patientId: 'P3' };
  const { result, plans } = plansOf(store, () => records.patientVisits(c));
  assert.deepEqual(result.body.map((v) => v.id), all('visits').filter((v) => v.patientId === 'P3').sort(newestFirst).map((v) => v.id));
  for (const { sql, plan } of plans) assert.ok(!scansRecords(plan), `${sql}\n${plan.join('\n')}`);
});

test('the home screen tiles: each read reaches its records by status, site or day', (t) => {
  const { store } = world(t);
  const now = new Date();
  const at = now.toISOString();
  for (const [i, collection] of ['visits', 'lab-orders', 'prescriptions', 'referrals', 'admissions', 'sla-items', 'appointments',
    'visitors', 'payments', 'items', 'inventory'].entries()) {
    store.insert(collection, '', { id: `T${i}`, siteId: 'S-MAIN', status: 'PENDING', date: localDate(now), createdAt: at, updatedAt: at });
  }
  store.insert('visits/lab-orders', 'V1', { id: 'L1', visitId: 'V1', status: 'ORDERED', createdAt: at, updatedAt: at });
  store.insert('prescription-items', '', { id: 'RX1', visitId: 'V1', status: 'BILLED', createdAt: at, updatedAt: at });
  store.insert('sla-trackers', '', { id: 'TR1', siteId: 'S-MAIN', targetMinutes: 1, startedAt: at, createdAt: at, updatedAt: at });
  const { result, plans } = plansOf(store, () => computeTiles(store, 'S-MAIN', TILE_KEYS, now));
  assert.deepEqual(Object.keys(result), TILE_KEYS);
  for (const index of ['records_by_state', 'records_by_day_createdAt', 'records_running_trackers']) {
    assert.ok(plans.some(({ plan }) => plan.some((step) => step.includes(index))), index);
  }
  for (const { sql, plan } of plans) assert.ok(!scansRecords(plan), `${sql}\n${plan.join('\n')}`);
});

test("a report's period reaches the visits through the creation index, as reading every visit does", (t) => {
  const { store } = world(t);
  const { visitsBetween } = require('../backend/domains/visits/api.cjs');
  const lo = Date.parse('2025-03-05T00:00:00+03:00');
  const hi = Date.parse('2025-03-10T00:00:00+03:00');
  for (const siteIds of [null, ['S-MAIN']]) {
    const { result, plans } = plansOf(store, () => visitsBetween(store, lo, hi, siteIds));
    const expected = store.listAll('visits').filter((v) => Date.parse(v.createdAt) >= lo && Date.parse(v.createdAt) < hi
      && (!siteIds || siteIds.includes(v.siteId)));
    assert.deepEqual(result.map((v) => v.id), expected.map((v) => v.id));
    assert.ok(expected.length > 0);
    for (const { sql, plan } of plans) assert.ok(!scansRecords(plan), `${sql}\n${plan.join('\n')}`);
  }
});

test('decision support: the catalogue pages from its own index, and the site lists from the site index, as reading every record gives', (t) => {
  const store = scratchStore(t);
  const catalogue = require('../backend/domains/cds/catalogue.cjs');
  const { history } = require('../backend/domains/cds/analysis.cjs');
  const { dashboard } = require('../backend/domains/cds/feedback.cjs');
  const assist = require('../backend/domains/cds/assist.cjs');
  const { listDocuments } = require('../backend/domains/cds/knowledge.cjs');
  const names = ['Malaria', 'malaria, severe', 'Typhoid', 'Anaemia', 'Asthma', 'Otitis', 'Cholera', 'Gout'];
  const entries = [];
  store.transaction(() => {
    for (let i = 0; i < 240; i++) {
      const at = new Date(Date.UTC(2025, 0, 1, 0, i)).toISOString();
      const entry = {
        id: `DX${i}`, name: `${names[i % names.length]} ${i % 7}`, description: 'x', icdCode: `B${i % 60}.${i % 10}`, diseaseCode: `DC-${i}`,
        category: ['Infectious', 'Respiratory', 'Blood', 'Ear'][i % 4], ...(i % 9 === 0 ? { isHidden: true } : {}), createdAt: at, updatedAt: at,
      };
      store.insert('disease-catalog', '', entry);
      entries.push(entry);
      for (const [collection, extra] of [['cds-analyses', { visitId: `V${i}`, mode: 'SUMMARY', question: 'q' }], ['cds-feedback', { visitId: `V${i}`, rating: 'HELPFUL' }],
        ['ai-threads', { subject: 's', status: 'OPEN' }], ['escalations', { reason: 'r', status: 'OPEN' }], ['kb-documents', { title: 't', isActive: true, chunks: [], chunkCount: 0 }]]) {
        store.insert(collection, '', { id: `${collection}-${i}`, siteId: i % 3 ? 'S-MAIN' : 'S-CLINIC', ...extra, createdAt: at, updatedAt: at });
      }
    }
  });
  const ctx = (url, scope = null) => ({ url: new URL(url, 'http://127.0.0.1'), app: { store }, sites: scope, session: { user: { id: 'U1' }, claims: {} }, params: {} });
  const low = (s) => s.toLowerCase();
  const byName = (a, b) => (low(a.name) < low(b.name) ? -1 : low(a.name) > low(b.name) ? 1 : 0);
  for (const [query, keep] of [
    ['page=1&limit=50', (e) => !e.isHidden],
    ['page=3&limit=50', (e) => !e.isHidden],
    ['page=1&limit=200&showHidden=true', () => true],
    ['page=2&limit=20&q=MALARIA', (e) => !e.isHidden && low(e.name).includes('malaria')],
    ['page=1&limit=50&q=%20severe', (e) => !e.isHidden && low(e.name).includes(' severe')],
    ['page=1&limit=50&q=dc-1', (e) => !e.isHidden && low(e.diseaseCode).includes('dc-1')],
    ['page=1&limit=50&q=b5&category=Blood&showHidden=true', (e) => e.category === 'Blood' && low(e.icdCode).includes('b5')],
  ]) {
    const { result, plans } = plansOf(store, () => catalogue.adminList(ctx(`/api/admin/disease-catalog?${query}`)));
    const { page, limit } = Object.fromEntries(new URLSearchParams(query));
    const expected = entries.filter(keep).sort(byName);
    assert.deepEqual(result.body.rows.map((r) => r.id), expected.slice((page - 1) * limit, page * limit).map((e) => e.id), query);
    assert.equal(result.body.total, expected.length, query);
    assert.deepEqual(result.body.stats, { total: 240, hidden: entries.filter((e) => e.isHidden).length, categories: ['Blood', 'Ear', 'Infectious', 'Respiratory'] });
    // Each statement reads the catalogue's own index (the counts over the whole catalogue walk it
    // whole), and records only by their row id.
    for (const { sql, plan } of plans) {
      assert.ok(plan.every((step) => /records_disease_catalog|INTEGER PRIMARY KEY|TEMP B-TREE/.test(step)), `${query}: ${sql}\n${plan.join('\n')}`);
    }
  }
  const mainOnly = { all: false, ids: new Set(['S-MAIN']) };
  for (const [name, run, rows] of [
    ['history', () => history(ctx('/api/cds/audit-history', mainOnly)), (b) => b.data],
    ['dashboard', () => dashboard(ctx('/api/cds/feedback/dashboard?dateFrom=2025-01-01&dateTo=2025-01-01', mainOnly)), (b) => b.feedbackItems],
    ['threads', () => assist.listThreads(ctx('/api/ai/threads', mainOnly)), (b) => b.data],
    ['escalations', () => assist.listEscalations(ctx('/api/escalations', mainOnly)), (b) => b.data],
    ['documents', () => listDocuments(ctx('/api/admin/kb/documents', mainOnly)), (b) => b.data],
  ]) {
    const { result, plans } = plansOf(store, run);
    const listed = rows(result.body);
    assert.ok(listed.length > 100 && listed.every((r) => r.siteId === undefined || r.siteId === 'S-MAIN' || r.visitId), name);
    for (const { sql, plan } of plans) assert.ok(!scansRecords(plan), `${name}: ${sql}\n${plan.join('\n')}`);
  }
});

test("the audit trail's search: every way of reading a page answers what testing each entry's line gives", (t) => {
  const store = scratchStore(t);
  const trail = require('../backend/domains/audit/trail.cjs');
  // Names and ids with accents, capitals, LIKE's wildcards and quotes; times out of seq order and
  // shared, so that the order's tie-break shows; entries at two sites and at none.
  const names = ['Élodie Ōkello', "JOHN O'Brien", 'Grace "Gigi" Atim', '100% Sure_Name', 'Amina Okello', 'İlker Kato'];
  const ids = ['INV_1%2', 'a%b', "P'Q\"1", 'lab-ÉX', 'okello-7', ''];
  const sites = ['S-MAIN', 'S-CLINIC', ''];
  store.transaction(() => {
    for (let i = 0; i < 150; i++) {
      trail.record(store, {
        action: ['VOID_ITEM', 'UPDATED', 'LOGIN'][i % 3], entity: 'invoice', entityId: `${ids[(i * 5) % ids.length]}${i % 4 ? '' : i}`,
        user: { id: `U${i % 6}`, fullName: names[(i * 7) % names.length], role: 'CASHIER' }, siteId: sites[(i * 11) % sites.length],
        createdAt: new Date(Date.UTC(2026, 2, 1 + ((i * 37) % 20), (i * 13) % 3)).toISOString(),
      });
    }
  });
  const every = store.db.prepare('SELECT * FROM audit_log').all()
    .sort((a, b) => (a.created_at === b.created_at ? b.seq - a.seq : a.created_at < b.created_at ? 1 : -1));
  const ctx = (query, scope) => ({ url: new URL(`/api/audit-logs?${query}`, 'http://127.0.0.1'), app: { store }, sites: scope });
  const scopes = [null, { all: false, ids: new Set(['S-MAIN']) }, { all: false, ids: new Set(['S-CLINIC', 'S-ELSEWHERE']) }];
  const searches = ['élodie', 'ÉLODIE', 'ōke', 'okello', "o'brien", '"gigi"', '100%', '%', '_', 'e_n', 'inv_1%2', 'a%b', "p'q\"1",
    'void_item', 'zzz', 'o', 'İlk', 'lab-éx', 'okello\ninv', ' okello ', 'kello-7\n', 'no such text',
    // Two characters: inside a line, at its very end, with a quote or a wildcard, and found nowhere.
    'ok', 'in', 'ed', '"g', 'm\'', '_n', '%b', 'zq', ' Ōk'];
  const tunings = [{ prefixedTerms: 16, sortedMatches: 2000, lineWalk: 20000 }, { prefixedTerms: 0, sortedMatches: 3, lineWalk: 1e9 },
    { prefixedTerms: 16, sortedMatches: 3, lineWalk: 0 }];
  const saved = { ...trail.searchTuning };
  t.after(() => Object.assign(trail.searchTuning, saved));
  for (const tuning of tunings) {
    Object.assign(trail.searchTuning, tuning);
    for (const scope of scopes) {
      for (const search of searches) {
        const low = search.trim().toLowerCase();
        for (const [more, keep] of [['', () => true], ['&action=UPDATED', (r) => r.action === 'UPDATED'],
          ['&date_from=2026-03-05&date_to=2026-03-12', (r) => r.created_at >= '2026-03-04T21:00' && r.created_at < '2026-03-12T21:00'],
          ['&date_from=2026-01-01', () => true]]) {
          const expected = every.filter((r) => keep(r) && r.found.includes(low) && (!scope || r.site_id === '' || scope.ids.has(r.site_id)));
          for (const offset of [0, 3, expected.length - 2, expected.length + 1]) {
            if (offset < 0) continue;
            const query = `limit=4&offset=${offset}&search=${encodeURIComponent(search)}${more}`;
            const label = `${JSON.stringify(tuning)} ${scope ? [...scope.ids] : 'all'} ${query}`;
            const { result, plans } = plansOf(store, () => trail.list(ctx(query, scope)));
            assert.deepEqual(result.body.rows.map((r) => r.id), expected.slice(offset, offset + 4).map((r) => r.id), label);
            assert.equal(result.body.total, expected.length, label);
            // A search of two characters or more alone never reads the whole trail: an index
            // leads, or a walk down the time index that stops at its page.
            if ([...low].length >= 2 && !more && trail.searchTuning.prefixedTerms) {
              for (const { sql, plan } of plans) assert.ok(!plan.some((step) => /^SCAN audit_log$/.test(step)), `${label}: ${sql}\n${plan.join('\n')}`);
            }
          }
        }
      }
    }
  }
  // The export takes the same matches, whole.
  const scope = scopes[1];
  const csv = trail.exportCsv(ctx('search=okello', scope)).body;
  const expected = every.filter((r) => r.found.includes('okello') && (r.site_id === '' || r.site_id === 'S-MAIN'));
  assert.equal(csv.bytes.toString('utf8').split('\r\n').length - 1, expected.length);
});

test('the partner providers: the list, its summary, the review queue, a provider\'s credentials and the listing readiness read by organisation through their index', (t) => {
  const store = scratchStore(t);
  const providers = require('../backend/domains/network/providers.cjs');
  const credentials = require('../backend/domains/network/provider-credentials.cjs');
  const ORGS = ['ORG-A', 'ORG-B'];
  const TYPES = ['HOSPITAL', 'CLINIC', 'LABORATORY', 'PHARMACY'];
  const STATUSES = ['DRAFT', 'APPLICATION_SUBMITTED', 'ACTIVE', 'SUSPENDED'];
  const day = (n) => new Date(Date.now() + n * 86_400_000).toISOString().slice(0, 10);
  const made = [];
  store.transaction(() => {
    for (const [i, org] of ORGS.entries()) store.insert('sites', '', { id: `S-${i}`, name: `Site ${i}`, organizationId: org, createdAt: 'x', updatedAt: 'x' });
    for (let i = 0; i < 80; i++) {
      const org = ORGS[i % 2];
      const p = { id: `NP${i}`, organizationId: org, legalEntityName: `Partner ${i}`, tradingName: i % 3 ? null : `Trade ${i}`,
        providerType: TYPES[i % 4], networkStatus: STATUSES[(i >> 1) % 4], statusReason: 'r', createdAt: 'x', updatedAt: 'x' };
      store.insert('network-providers', '', p);
      made.push(p);
      store.insert('network-provider-locations', '', { id: `NL${i}`, organizationId: org, providerId: p.id, locationName: 'L',
        cityOrDistrict: i % 5 ? 'Mbale' : 'Tororo', isPrimary: true, isActive: true, createdAt: 'x', updatedAt: 'x' });
      store.insert('network-facility-credentials', '', { id: `NC${i}`, ownerOrganizationId: org, providerId: p.id, credentialType: 'FACILITY_LICENCE',
        expiryDate: day((i % 9) * 10 - 20), verificationStatus: i % 3 ? 'VERIFIED' : 'PENDING', isCurrent: i % 3 !== 0, createdAt: 'x', updatedAt: 'x' });
    }
  });
  const ctx = (url, params = {}) => ({
    url: new URL(url, 'http://127.0.0.1'), app: { store }, sites: { all: true, ids: null }, actingFor: null, params,
    session: { user: { role: 'ORG_ADMIN' }, claims: { siteId: 'S-0' } },
  });
  const mine = made.filter((p) => p.organizationId === 'ORG-A');
  for (const [name, run, expected] of [
    ['list', () => providers.listProviders(ctx('/api/network/providers')), mine.map((p) => p.id)],
    ['by type and status', () => providers.listProviders(ctx('/api/network/providers?type=CLINIC&status=DRAFT&q=partner')),
      mine.filter((p) => p.providerType === 'CLINIC' && p.networkStatus === 'DRAFT').map((p) => p.id)],
    ['by expiry', () => providers.listProviders(ctx('/api/network/providers?expiryDays=30&location=tororo')),
      mine.filter((p) => { const i = Number(p.id.slice(2)); return i % 3 !== 0 && i % 5 === 0 && (i % 9) * 10 - 20 >= 0 && (i % 9) * 10 - 20 <= 30; }).map((p) => p.id)],
    ['summary', () => providers.summary(ctx('/api/network/providers/summary')), null],
    ['readiness', () => providers.listingReadiness(ctx('/api/network/providers/listing-readiness')), null],
    ['queue', () => credentials.credentialQueue(ctx('/api/network/provider-credentials?status=PENDING')),
      mine.filter((p) => Number(p.id.slice(2)) % 3 === 0).map((p) => `NC${p.id.slice(2)}`)],
    ['credentials', () => credentials.providerCredentials(ctx('/api/network/providers/NP4/credentials', { id: 'NP4' })), ['NC4']],
    ['detail', () => providers.readProvider(ctx('/api/network/providers/NP4', { id: 'NP4' })), null],
  ]) {
    const { result, plans } = plansOf(store, run);
    if (expected) assert.deepEqual((Array.isArray(result.body) ? result.body : []).map((r) => r.id), expected, name);
    for (const { sql, plan } of plans) assert.ok(!scansRecords(plan), `${name}: ${sql}\n${plan.join('\n')}`);
  }
  assert.equal(providers.summary(ctx('/api/network/providers/summary')).body.total, 40);
});

test('the service offerings, the directory, the master catalogue and the agreements read by organisation through their index', (t) => {
  const store = scratchStore(t);
  const offerings = require('../backend/domains/network/offerings.cjs');
  const catalogue = require('../backend/domains/network/service-catalog.cjs');
  const agreements = require('../backend/domains/network/agreements.cjs');
  const institutions = require('../backend/domains/network/institutions.cjs');
  const ORGS = ['ORG-A', 'ORG-B'];
  const STATUSES = ['DRAFT', 'ACTIVE', 'INACTIVE', 'PENDING_APPROVAL'];
  const made = [];
  store.transaction(() => {
    for (const [i, org] of ORGS.entries()) store.insert('sites', '', { id: `S-${i}`, name: `Site ${i}`, organizationId: org, createdAt: 'x', updatedAt: 'x' });
    for (let i = 0; i < 20; i++) {
      const org = ORGS[i % 2];
      store.insert('network-providers', '', { id: `NP${i}`, organizationId: org, legalEntityName: `Partner ${i}`, providerType: i % 4 ? 'CLINIC' : 'HOSPITAL',
        networkStatus: 'ACTIVE', createdAt: 'x', updatedAt: 'x' });
      store.insert('network-provider-locations', '', { id: `NL${i}`, organizationId: org, providerId: `NP${i}`, locationName: `Place ${i}`,
        cityOrDistrict: 'Mbale', isActive: true, createdAt: 'x', updatedAt: 'x' });
      store.insert('network-service-catalog', '', { id: `SC${i}`, organizationId: org, serviceCode: `C${i}`, serviceName: `Service ${i}`, active: true,
        createdAt: 'x', updatedAt: 'x' });
      if (i % 4) {
        store.insert('network-referrals', '', { id: `RF${i}`, organizationId: org, siteId: `S-${i % 2}`, providerId: `NP${i}`, status: 'SENT', createdAt: 'x', updatedAt: 'x' });
        const p = store.get('network-providers', '', `NP${i}`);
        store.update('network-providers', '', { ...p, parentProviderId: `NP${i % 2 ? 1 : 0}`, ownershipType: 'HOSPITAL_OWNED' });
      }
      store.insert('network-agreements', '', { id: `AG${i}`, organizationId: org, providerId: `NP${i}`, agreementReference: `R${i}`,
        agreementType: 'OTHER', status: i % 3 ? 'ACTIVE' : 'SENT', expiryDate: null, documents: {}, history: [], createdAt: 'x', updatedAt: 'x' });
    }
    for (let i = 0; i < 80; i++) {
      const p = i % 20;
      const o = { id: `OF${i}`, organizationId: ORGS[p % 2], providerId: `NP${p}`, locationId: `NL${p}`, catalogServiceId: `SC${p}`, serviceName: `Service ${p}`,
        status: STATUSES[i % 4], availabilityType: 'ALWAYS', cashPrice: 1000 * i, createdAt: 'x', updatedAt: 'x' };
      store.insert('network-provider-services', '', o);
      made.push(o);
    }
  });
  const ctx = (url, params = {}) => ({
    url: new URL(url, 'http://127.0.0.1'), app: { store }, sites: { all: true, ids: null }, actingFor: null, params,
    session: { user: { role: 'ORG_ADMIN' }, claims: { siteId: 'S-0' } },
  });
  const mine = made.filter((o) => o.organizationId === 'ORG-A');
  assert.deepEqual(institutions.overview(ctx('/api/network/institutions/NP0/overview', { id: 'NP0' })).body.hospitalOwned
    .map((u) => [u.id, u.referralsReceived]), [['NP2', 1], ['NP6', 1], ['NP10', 1], ['NP14', 1], ['NP18', 1]]);
  for (const [name, run, expected] of [
    ['a provider\'s offerings', () => ({ body: offerings.listServices(ctx('/api/network/providers/NP4/services', { id: 'NP4' })).body.data }),
      mine.filter((o) => o.providerId === 'NP4').map((o) => o.id)],
    ['the directory', () => offerings.directory(ctx('/api/network/provider-services?status=ACTIVE&maxPrice=50000')),
      mine.filter((o) => o.status === 'ACTIVE' && o.cashPrice <= 50000).map((o) => o.id)],
    ['the directory by provider', () => offerings.directory(ctx('/api/network/provider-services?providerId=NP2')),
      mine.filter((o) => o.providerId === 'NP2').map((o) => o.id)],
    ['the catalogue', () => catalogue.listCatalog(ctx('/api/network/service-catalog?q=')), Array.from({ length: 10 }, (_, i) => `SC${i * 2}`)],
    ['the agreements', () => agreements.listAgreements(ctx('/api/network/provider-agreements?status=SENT')), ['AG0', 'AG6', 'AG12', 'AG18']],
    ['the agreements summary', () => agreements.summary(ctx('/api/network/provider-agreements/summary')), null],
    ['the hospitals overview', () => institutions.overview(ctx('/api/network/institutions/NP0/overview', { id: 'NP0' })), null],
  ]) {
    const { result, plans } = plansOf(store, run);
    if (expected) assert.deepEqual(result.body.map((r) => r.id), expected, name);
    for (const { sql, plan } of plans) assert.ok(!scansRecords(plan), `${name}: ${sql}\n${plan.join('\n')}`);
  }
});

test("the network's financial records, settlements and claims: their lists read by organisation through their index, filtered and paged in SQL", (t) => {
  const store = scratchStore(t);
  const finance = require('../backend/domains/network/finance.cjs');
  const CURRENCIES = ['UGX', 'USD', 'KES'];
  store.transaction(() => {
    for (const [i, org] of ['ORG-A', 'ORG-B'].entries()) store.insert('sites', '', { id: `S-${i}`, name: `Site ${i}`, organizationId: org, createdAt: 'x', updatedAt: 'x' });
    for (let i = 0; i < 60; i++) {
      store.insert('network-finance-records', '', { id: `FR${i}`, organizationId: i % 2 ? 'ORG-B' : 'ORG-A', siteId: `S-${i % 2}`, currency: CURRENCIES[i % 3],
        providerId: `NP${i % 4}`, serviceName: `Service ${i}`, serviceDate: `2026-03-${String(1 + (i % 28)).padStart(2, '0')}`, paymentStatus: 'UNBILLED',
        payableStatus: 'ACCRUED', status: 'ACTIVE', grossAmount: 1000, createdAt: 'x', updatedAt: 'x' });
      store.insert('network-settlements', '', { id: `ST${i}`, organizationId: i % 2 ? 'ORG-B' : 'ORG-A', reference: `NST-${i}`, currency: 'UGX',
        status: i % 3 ? 'DRAFT' : 'PAID', lines: [], adjustments: [], payments: [], version: 1, createdAt: 'x', updatedAt: 'x' });
      store.insert('network-claims', '', { id: `CL${i}`, organizationId: i % 2 ? 'ORG-B' : 'ORG-A', siteId: `S-${i % 2}`, status: i % 3 ? 'DRAFT' : 'PAID',
        currency: 'UGX', claimedAmount: 10, version: 1, createdAt: 'x', updatedAt: 'x' });
    }
  });
  const settlements = require('../backend/domains/network/finance-settlements.cjs');
  const claims = require('../backend/domains/network/finance-claims.cjs');
  const ctx = (url, sites = { all: true, ids: null }) => ({
    url: new URL(url, 'http://127.0.0.1'), app: { store }, sites, actingFor: null, params: {},
    session: { user: { role: 'ORG_ADMIN' }, claims: { siteId: 'S-0' } },
  });
  const mine = (keep) => Array.from({ length: 60 }, (_, i) => i).filter((i) => i % 2 === 0 && keep(i)).reverse().map((i) => `FR${i}`);
  for (const [name, run, expected] of [
    ['every record, a page', () => finance.listTransactions(ctx('/api/network/finance/transactions?page=2&limit=5')).body, mine(() => true).slice(5, 10)],
    ['by currency and search', () => finance.listTransactions(ctx('/api/network/finance/transactions?currency=UGX&q=service+1&page=1&limit=25')).body,
      mine((i) => i % 3 === 0 && String(i).startsWith('1'))],
    ['by provider and days', () => finance.listTransactions(ctx('/api/network/finance/transactions?providerId=NP2&dateFrom=2026-03-01&dateTo=2026-03-10')).body,
      mine((i) => i % 4 === 2 && 1 + (i % 28) <= 10)],
    ['the settlements by status', () => settlements.listSettlements(ctx('/api/network/finance/settlements?limit=5&status=PAID')).body,
      mine((i) => i % 3 === 0).slice(0, 5).map((id) => id.replace('FR', 'ST'))],
    ['the claims by status', () => claims.listClaims(ctx('/api/network/finance/claims?limit=50&status=DRAFT')).body,
      mine((i) => i % 3 !== 0).map((id) => id.replace('FR', 'CL'))],
  ]) {
    const { result, plans } = plansOf(store, run);
    assert.deepEqual(result.rows.map((r) => r.id), expected, name);
    for (const { sql, plan } of plans) assert.ok(!scansRecords(plan), `${name}: ${sql}\n${plan.join('\n')}`);
  }
});
