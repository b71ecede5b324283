'use strict';
// Who may call what, on the demo organisation: every route of the table asks
// its declared grant before its handler runs (GUEST is refused everywhere it
// holds nothing, and nothing is written), a role holding the grant passes the
// gate, the seeded roles' defaults refuse the writes their screens do not
// offer, and a user of the main site neither lists, reads nor writes the
// other site's patients and visits.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDemoWorld } = require('../testkit/world.cjs');
const { routeTable, mayCall, openRecords, recordsDigest, addressFiller } = require('../testkit/route-walk.cjs');
const { routeNeedsTable, withSection, README } = require('../tools/route-needs.cjs');

const PASSWORD = 'demo password for grants';
// Demo accounts signed in here, by the part of the e-mail before "@" (DOCTOR
// signs in with a code and RECEPTION must change its password first, so
// neither is used).
const WHO = {
  guest: 'GUEST', nurse: 'NURSE', cashier: 'CASHIER', 'kitchen.staff': 'KITCHEN_STAFF', security: 'SECURITY',
  'lab.technician': 'LAB_TECHNICIAN', pharmacist: 'PHARMACIST', 'pharmacy.admin': 'PHARMACY_ADMIN',
  'records.officer': 'RECORDS_OFFICER', accountant: 'ACCOUNTANT', 'medical.director': 'MEDICAL_DIRECTOR',
  consultant: 'CONSULTANT', radiologist: 'RADIOLOGIST', 'theatre.assistant': 'THEATRE_ASSISTANT',
  'site.admin': 'SITE_ADMIN', 'org.admin': 'ORG_ADMIN', 'platform.super.admin': 'PLATFORM_SUPER_ADMIN',
  'network.practitioner': 'NETWORK_PRACTITIONER',
};
// The first account whose role holds a route's grant calls it: the narrow roles first.
const PREFERENCE = Object.keys(WHO);
// Handlers that ask more than their route's grant, and the account that satisfies both.
const HANDLER_ASKS_MORE = {
  // Clinical roles see no account figures.
  'GET /api/group-accounts/by-patient/:patientId': 'cashier',
  // Booking payments are taken by the cashiers and administrators.
  'POST /api/referrals-bookings/:id/booking-payments': 'site.admin',
  // The recovery discharge is a doctor's or anaesthesiologist's; the safety settings are the
  // clinical leads' and administrators'.
  'POST /api/theatre/bookings/:id/recovery-discharge': 'consultant',
  'PUT /api/theatre/safety/settings': 'medical.director',
  'POST /api/theatre/safety/settings/approval': 'medical.director',
  // A report's handler refuses the roles the reports screen does not offer it to.
  ...Object.fromEntries(['opd-summary', 'ipd-summary', 'lab-summary', 'cashier-summary', 'billing-detail', 'radiology-summary', 'triage-summary',
    'clinical-summary', 'stock-movement-log', 'low-stock', 'ipd-census', 'referrals-summary', 'dispensation-log', 'nursing-summary',
    'cashier-daily', 'finance-extended', 'adr-returns', 'staff-activity-records', 'staff-list', 'lab-export', 'billing-detail-export',
    'staff-activity-records-export'].map((name) => [`GET /api/reports/${name}`, 'medical.director'])),
  'GET /api/reports/org-kpi': 'accountant',
  'GET /api/hiv/cohort-summary': 'site.admin',
  'GET /api/theatre/report': 'theatre.assistant',
};

const table = routeTable();

test("the README's table of what each route needs is the route table's", () => {
  const text = require('node:fs').readFileSync(README, 'utf8');
  assert.equal(withSection(text, routeNeedsTable()), text, 'run node tools/route-needs.cjs');
  assert.match(routeNeedsTable(), /\| `visits` \| `DELETE \/api\/visits\/:id` \| delete on `visits`; or role `MEDICAL_DIRECTOR` \|/);
});

test('grants on the demo organisation', async (t) => {
  const { dataDir, as } = await startDemoWorld(t, { password: PASSWORD, who: Object.keys(WHO) });
  const db = openRecords(dataDir);
  t.after(() => db.close());
  const sites = db.prepare("SELECT id, data ->> '$.type' AS type FROM records WHERE collection = 'sites' ORDER BY seq").all();
  const main = sites.find((s) => s.type === 'MAIN').id;
  const other = sites.find((s) => s.id !== main).id;
  const address = addressFiller(db, main);

  await t.test('every route GUEST holds no grant for answers 403 and writes nothing', async () => {
    const guest = as('guest');
    const allowed = [];
    const before = recordsDigest(db);
    for (const route of table) {
      if (mayCall('GUEST', route)) {
        allowed.push(`${route.method} ${route.path}`);
        continue;
      }
      const res = await guest(route.method, address(route), { body: { name: 'x', status: 'CLOSED', reason: 'r' } });
      assert.equal(res.status, 403, `${route.method} ${route.path} answered ${res.status}`);
      assert.equal(res.body.code, 'FORBIDDEN');
    }
    assert.equal(recordsDigest(db), before);
    // What GUEST may call at all: its own session, the sites and their settings, its dashboard, its own
    // shift, presence and handover notes, the synchronisation page, which is everyone's, and the staff
    // chat and calls, which every colleague takes part in.
    assert.deepEqual(allowed.sort(), [
      'GET /api/auth/me', 'GET /api/auth/permissions', 'GET /api/dashboard/summary', 'GET /api/desktop/sync/bookings',
      'GET /api/desktop/sync/conflicts', 'GET /api/desktop/sync/queue', 'GET /api/desktop/sync/status',
      'GET /api/shifts/handover', 'GET /api/shifts/me/today', 'GET /api/sites', 'GET /api/sites/:id',
      'GET /api/sites/:siteId/settings', 'POST /api/auth/change-password', 'POST /api/auth/logout', 'POST /api/auth/mfa/step-up',
      'POST /api/desktop/sync/bookings/:cloudAppointmentId/acknowledge', 'POST /api/desktop/sync/conflicts/:id/resolve',
      'POST /api/desktop/sync/run', 'POST /api/presence/heartbeat', 'POST /api/shifts/break-end', 'POST /api/shifts/break-start',
      'POST /api/shifts/clock-in', 'POST /api/shifts/clock-out', 'POST /api/shifts/handover',
      'DELETE /api/site-chat/calls/:id', 'DELETE /api/site-chat/messages/:id', 'GET /api/site-chat/calls/:id/signal',
      'GET /api/site-chat/calls/history', 'GET /api/site-chat/calls/incoming', 'GET /api/site-chat/departments',
      'GET /api/site-chat/messages', 'GET /api/site-chat/staff', 'PATCH /api/site-chat/calls/:id', 'POST /api/site-chat/calls',
      'POST /api/site-chat/messages',
      'GET /api/disease-catalog',
    ].sort());
  });

  await t.test("the seeded roles' defaults refuse the writes their screens do not offer", async () => {
    const visit = db.prepare(`SELECT id FROM records WHERE collection = 'visits' AND data ->> '$.siteId' = ?
      AND data ->> '$.status' <> 'CLOSED' ORDER BY seq LIMIT 1`).get(main).id;
    const patient = db.prepare("SELECT data ->> '$.patientId' AS id FROM records WHERE collection = 'visits' AND id = ?").get(visit).id;
    const enrolment = db.prepare("SELECT id FROM records WHERE collection LIKE 'hiv%' AND data ->> '$.siteId' = ? ORDER BY seq LIMIT 1").get(main)?.id;
    const order = db.prepare("SELECT id FROM records WHERE collection = 'visits/lab-orders' ORDER BY seq LIMIT 1").get().id;
    const invoice = db.prepare("SELECT id FROM records WHERE collection = 'invoices' AND data ->> '$.siteId' = ? ORDER BY seq LIMIT 1").get(main).id;
    const triage = { vitalsJson: { weight: '70' }, notes: 'calm' };
    const refusals = [
      ['cashier', 'DELETE', `/api/visits/${visit}`, { reason: 'duplicate' }],
      ['nurse', 'PATCH', `/api/visits/${visit}/billing`, { billMode: 'CASH', correctionReason: 'x' }],
      ['cashier', 'POST', `/api/visits/${visit}/triage`, triage],
      ['kitchen.staff', 'POST', `/api/visits/${visit}/doctor-note`, { complaints: 'x' }],
      ['kitchen.staff', 'PATCH', `/api/hiv/enrollments/${enrolment ?? 'none'}`, { status: 'DEAD' }],
      ['security', 'POST', '/api/patients', { firstName: 'Ann', lastName: 'B' }],
      ['guest', 'POST', '/api/record-corrections', { recordType: 'lab_result', recordId: order, fields: { results: [] }, reason: 'x' }],
      ['nurse', 'POST', '/api/record-corrections', { recordType: 'billing', recordId: 'any', fields: { unitPrice: 1 }, reason: 'x' }],
      ['lab.technician', 'POST', `/api/invoices/${invoice}/payments`, { amount: '1000', method: 'CASH' }],
      ['pharmacist', 'POST', `/api/lab-orders/${order}/results`, { resultJson: [] }],
      ['records.officer', 'POST', `/api/visits/${visit}/diagnoses`, { description: 'Malaria' }],
      ['nurse', 'DELETE', `/api/sites/${main}`, {}],
      ['guest', 'DELETE', `/api/sites/${other}`, {}],
      ['nurse', 'POST', '/api/disease-catalog', { name: 'x' }],
      ['cashier', 'POST', '/api/hiv/cd4', { patientId: patient, value: 300 }],
      ['nurse', 'POST', '/api/anc-accounts', { patientId: patient, initialDeposit: '1000' }],
      // Decision support: analyses and AI help are the doctors' (nurses hold neither grant), the gap
      // rules the administrators', and the catalogue every organisation searches the platform's.
      ['nurse', 'POST', `/api/cds/visits/${visit}/analyze`, { question: 'x', mode: 'SUMMARY' }],
      ['nurse', 'POST', '/api/cds/feedback', { visitId: visit, rating: 'HELPFUL' }],
      ['nurse', 'POST', '/api/ai/summarize', { messages: [] }],
      ['nurse', 'POST', '/api/ai/clinical-assist', { patientId: '', symptoms: 'cough' }],
      ['nurse', 'PATCH', '/api/escalations/demo-esc-1', { status: 'RESOLVED' }],
      ['consultant', 'POST', '/api/cds/gap-rules', { name: 'x', ruleType: 'MISSING_FIELD', isActive: true }],
      ['consultant', 'DELETE', '/api/cds/gap-rules/demo-cds-rule-1', {}],
      ['consultant', 'POST', '/api/admin/kb/documents', { title: 'x', content: 'y', departmentId: null }],
      ['org.admin', 'PATCH', '/api/admin/disease-catalog/demo-dx-1/toggle-hidden', {}],
      ['org.admin', 'PUT', '/api/admin/disease-catalog/demo-dx-1', { diseaseName: 'x', isHidden: true }],
    ];
    const before = recordsDigest(db);
    for (const [who, method, url, body] of refusals) {
      const res = await as(who)(method, url, { body });
      assert.equal(res.status, 403, `${who} ${method} ${url} answered ${res.status} ${JSON.stringify(res.body)}`);
    }
    assert.equal(recordsDigest(db), before);
    // The same gates let the roles whose screens offer the write through.
    assert.equal((await as('nurse')('POST', `/api/visits/${visit}/triage`, { body: triage })).status, 201);
    assert.equal((await as('security')('POST', '/api/visitor-passes', { body: {} })).status === 403, false);
    assert.equal((await as('medical.director')('POST', `/api/visits/${visit}/diagnoses`, { body: { description: 'Malaria' } })).status, 201);
  });

  await t.test("a main-site nurse neither lists, reads nor writes the other site's patients and visits", async () => {
    const nurse = as('nurse');
    const cashier = as('cashier'); // works at both sites
    const away = db.prepare(`SELECT id, data ->> '$.patientId' AS patientId FROM records WHERE collection = 'visits'
      AND data ->> '$.siteId' = ? ORDER BY seq LIMIT 1`).get(other);
    const awayPatient = db.prepare(`SELECT id FROM records WHERE collection = 'patients' AND data ->> '$.siteId' = ?
      ORDER BY seq LIMIT 1`).get(other).id;
    assert.ok(away && awayPatient);

    const siteIds = (rows) => new Set(rows.map((r) => r.siteId));
    assert.deepEqual(siteIds((await nurse('GET', '/api/visits')).body), new Set([main]));
    assert.deepEqual(siteIds((await cashier('GET', '/api/visits')).body), new Set([main, other]));
    const search = (await nurse('GET', '/api/patients?limit=500')).body;
    assert.deepEqual(siteIds(search.patients), new Set([main]));
    assert.ok((await cashier('GET', '/api/patients?limit=500')).body.total > search.total);
    assert.equal((await nurse('GET', `/api/visits?site_id=${other}`)).status, 403);
    // The record store's lists too: the equipment register holds the main site's machines only.
    const equipment = (await nurse('GET', '/api/equipment')).body;
    assert.ok(equipment.length > 0);
    assert.deepEqual(siteIds(equipment), new Set([main]));
    const awayMachine = db.prepare("SELECT id FROM records WHERE collection = 'equipment' AND data ->> '$.siteId' = ? LIMIT 1").get(other).id;
    assert.equal((await nurse('GET', `/api/equipment/${awayMachine}`)).status, 404);
    assert.equal((await as('site.admin')('PATCH', `/api/equipment/${awayMachine}`, { body: { status: 'RETIRED' } })).status, 404);

    const before = recordsDigest(db);
    const hidden = [
      ['GET', `/api/visits/${away.id}`],
      ['GET', `/api/patients/${awayPatient}`],
      ['GET', `/api/patients/${awayPatient}/visits`],
      ['GET', `/api/visits/${away.id}/lab-orders`],
      ['GET', `/api/prescription-items?visit_id=${away.id}`],
      ['GET', `/api/adverse-drug-reactions?patient_id=${awayPatient}`],
      ['POST', `/api/visits/${away.id}/triage`, { vitalsJson: { weight: '70' } }],
      ['PATCH', `/api/visits/${away.id}/status`, { status: 'CLOSED' }],
      ['PATCH', `/api/patients/${awayPatient}`, { phone: '0700' }],
      ['POST', '/api/visits', { patientId: awayPatient }],
      ['POST', '/api/prescription-items', { visitId: away.id, drugName: 'x' }],
      ['POST', '/api/record-corrections', { recordType: 'visit', recordId: away.id, fields: { chiefComplaint: 'x' }, reason: 'typo' }],
    ];
    for (const [method, url, body] of hidden) {
      const res = await nurse(method, url, { body });
      assert.equal(res.status, 404, `${method} ${url} answered ${res.status}`);
    }
    // Records without a site of their own are their visit's: a lab order.
    const underAway = (collection) => db.prepare(`SELECT r.id, r.parent_id AS parentId FROM records r
      JOIN records v ON v.collection = 'visits' AND v.id = coalesce(r.data ->> '$.visitId', r.parent_id)
      WHERE r.collection = ? AND coalesce(r.data ->> '$.siteId', v.data ->> '$.siteId') = ? ORDER BY r.seq LIMIT 1`).get(collection, other);
    const addressed = [
      ['visits/lab-orders', (r) => `/api/visits/${r.parentId}/lab-orders/${r.id}`],
    ];
    for (const [collection, url, who = 'nurse'] of addressed) {
      const record = underAway(collection);
      assert.ok(record, `the demo has no ${collection} record of the other site`);
      assert.equal((await as(who)('GET', url(record))).status, 404, `${collection} ${record.id}`);
    }
    assert.equal((await nurse('POST', '/api/visits', { body: { siteId: other } })).status, 403);
    assert.equal(recordsDigest(db), before);
    // A main-site patient's history lists only the main site's visits to the nurse.
    const history = (await nurse('GET', `/api/patients/${away.patientId}/visits`));
    if (history.status === 200) assert.deepEqual(siteIds(history.body), new Set([main]));
    assert.equal((await cashier('GET', `/api/visits/${away.id}`)).status, 200);
  });
  await t.test('for every route a role holding its grant passes the gate', async () => {
    // Last, since these calls write: reads first, deletions last, so a record a write needs is
    // still there; sign-out and the password change would end the caller's session.
    const order = { GET: 0, POST: 1, PUT: 1, PATCH: 1, DELETE: 2 };
    const routes = table.filter((r) => !r.path.startsWith('/api/auth/') || r.method === 'GET')
      .sort((a, b) => order[a.method] - order[b.method]);
    const refused = [];
    for (const route of routes) {
      const who = HANDLER_ASKS_MORE[`${route.method} ${route.path}`] ?? PREFERENCE.find((name) => mayCall(WHO[name], route));
      assert.ok(who, `no demo account may call ${route.method} ${route.path}`);
      const res = await as(who)(route.method, address(route), { body: {} });
      if (res.status === 403) refused.push(`${who} ${route.method} ${route.path}: ${res.body.message}`);
    }
    assert.deepEqual(refused, []);
  });

});
