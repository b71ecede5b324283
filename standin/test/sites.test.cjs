'use strict';
// Records stay on their site. Generated from the route table, so a route added later is checked
// without anyone listing it: a user of the main site only, calling each route as the narrowest
// role that may,
//
// - names a record of the other site in each field a write route declares (`ids`) and gets 404,
//   with nothing written, as an address naming it would;
// - reads every list (every GET route, its address filled with main-site records) and finds no
//   record of the other site in the reply.
//
// A route leaves these checks only by saying why beside its declaration (`siteExempt`). Then the
// holes these checks closed, each as a user of the main site would find it, and records that
// belong to a site keeping it.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDemoWorld } = require('../testkit/world.cjs');
const {
  routeTable, mayCall, ROLES_NARROW_FIRST, openRecords, recordsDigest, addressFiller, addressParams, accountsAt,
} = require('../testkit/route-walk.cjs');
const { Store } = require('../backend/store.cjs');
const { siteOf } = require('../backend/site-access.cjs');

const PASSWORD = 'demo password for sites';

// Every record of the other site, by id, from the stored records (sites themselves excepted:
// everyone reads them). A record without a site of its own is its visit's, patient's or parent's.
function otherSiteRecords(dataDir, otherSite) {
  const store = new Store(require('node:path').join(dataDir, 'records.sqlite'));
  try {
    const ids = new Map();
    const rows = store.db.prepare("SELECT collection, parent_id, id, data FROM records WHERE collection <> 'sites'").iterate();
    for (const row of rows) {
      const record = JSON.parse(row.data);
      if (siteOf(store, record, row.collection, row.parent_id) === otherSite) {
        if (!ids.has(row.id)) ids.set(row.id, row.collection);
      }
    }
    return ids;
  } finally {
    store.close();
  }
}

// The other site's records among a reply's rows: the elements of its lists (a bare list, or the
// lists of the reply's object, "data", "patients", …) whose own id is one of them, or that name the
// other site as their own. What a row embeds (a main-site visit's patient) is that row's, not a row.
function leaks(value, other, otherSite, found = []) {
  if (Array.isArray(value)) {
    for (const row of value) {
      if (!row || typeof row !== 'object' || Array.isArray(row)) continue;
      const own = row.siteId ?? row.site_id;
      if (typeof row.id === 'string' && other.has(row.id)) found.push(`${other.get(row.id)} ${row.id}`);
      else if (own !== undefined && own !== null && String(own) === otherSite) found.push(`a row of the other site ${JSON.stringify(row).slice(0, 100)}`);
    }
  } else if (value && typeof value === 'object') {
    for (const v of Object.values(value)) leaks(v, other, otherSite, found);
  }
  return found;
}

// `body` with `value` at `field` ("a", "a[]", "a[].b").
function bodyNaming(field, value, extra = {}) {
  const body = { ...extra };
  const parts = field.split('.');
  let target = body;
  parts.forEach((part, i) => {
    const many = part.endsWith('[]');
    const key = many ? part.slice(0, -2) : part;
    const last = i === parts.length - 1;
    if (many) {
      if (last) target[key] = [value];
      else {
        const inner = {};
        target[key] = [inner];
        target = inner;
      }
    } else if (last) target[key] = value;
    else {
      target[key] = target[key] ?? {};
      target = target[key];
    }
  });
  return body;
}

test('records stay on their site', async (t) => {
  const { dataDir, ready } = await startDemoWorld(t, { password: PASSWORD });
  const db = openRecords(dataDir);
  t.after(() => db.close());
  const sites = db.prepare("SELECT id, data ->> '$.type' AS type FROM records WHERE collection = 'sites' ORDER BY seq").all();
  const main = sites.find((s) => s.type === 'MAIN').id;
  const otherSite = sites.find((s) => s.id !== main).id;
  const address = addressFiller(db, main);
  const other = otherSiteRecords(dataDir, otherSite);
  // A site is its own record: a body naming the other site (a provider's hospital site) names it.
  const firstOther = new Map([['sites', otherSite]]);
  for (const [id, collection] of other) {
    const bare = collection.includes('/') ? collection.split('/')[1] : collection;
    if (!firstOther.has(collection)) firstOther.set(collection, id);
    if (!firstOther.has(bare)) firstOther.set(bare, id);
  }

  // One account of the main site only per role, signed in as needed.
  const as = accountsAt(ready, dataDir, [main], { tag: 'main' });
  const table = routeTable().filter((r) => !r.siteExempt && !r.path.startsWith('/api/auth/'));
  const callers = (route) => ROLES_NARROW_FIRST.filter((role) => mayCall(role, route));

  await t.test('a record of the other site named in a declared field answers 404 and nothing is written', async () => {
    const missing = [];
    const wrong = [];
    let tried = 0;
    for (const route of table.filter((r) => r.ids)) {
      const [role] = callers(route);
      if (!role) continue; // only the organisation-wide roles may call it: they work at every site
      const send = await as(role);
      for (const [field, named] of Object.entries(route.ids)) {
        const [key, collection] = typeof named === 'string' ? [null, named] : Object.entries(named.of)[0];
        const id = firstOther.get(collection);
        if (!id) {
          missing.push(`${collection} (${route.method} ${route.path} ${field})`);
          continue;
        }
        const params = addressParams(route);
        const inAddress = params.includes(field);
        const given = inAddress ? { [field]: id, ...(key ? { [named.by]: key } : {}) } : {};
        let url = address(route, given);
        let body;
        if (!inAddress && route.method === 'GET') {
          url += `?${new URLSearchParams({ [field]: id, ...(key && !params.includes(named.by) ? { [named.by]: key } : {}) })}`;
        } else if (!inAddress) {
          body = bodyNaming(field, id, key && !params.includes(named.by) ? { [named.by]: key } : {});
        }
        const before = recordsDigest(db);
        const res = await send(route.method, url, body === undefined ? {} : { body });
        tried += 1;
        if (res.status !== 404 || recordsDigest(db) !== before) {
          wrong.push(`${role} ${route.method} ${route.path} ${field}=${id}: ${res.status} ${JSON.stringify(res.body).slice(0, 160)}`);
        }
      }
    }
    assert.deepEqual([...new Set(missing)], [], 'the demo has no record of the other site in these collections');
    assert.deepEqual(wrong, []);
    assert.ok(tried > 0);
  });

  await t.test("no list holds a record of the other site", async () => {
    const day = (offset) => new Date(Date.now() + offset * 86_400_000).toISOString().slice(0, 10);
    const mainRecord = (collection) => db.prepare(`SELECT id, data FROM records WHERE collection = ? AND data ->> '$.siteId' = ?
      ORDER BY seq LIMIT 1`).get(collection, main);
    const invoice = JSON.parse(mainRecord('invoices').data);
    const common = { site_id: main, admission_id: mainRecord('admissions').id, number: invoice.invoiceNumber,
      packageName: 'ANC Package 1', role: 'NURSE', specialty: 'MENTAL_ZEZAZO', date: day(0), shiftStart: '00:00', shiftEnd: '23:59',
      category: 'patients', user_id: db.prepare("SELECT id FROM users WHERE role = 'CASHIER'").get().id };
    const queries = [
      { ...common, from: day(-400), to: day(1) },
      { ...common, from: `${day(-400)}T00:00:00.000Z`, to: `${day(1)}T00:00:00.000Z` },
      // The data import's template names its type alone.
      { type: 'PATIENTS' },
    ].map((q) => `?${new URLSearchParams(q)}`);
    const seen = [];
    const unread = [];
    // The held records of the online review are read only in an online review session, which this
    // offline walk cannot open (nor the online pages); the review's own test reads them within the sites.
    const inReviewSession = (route) => route.path.startsWith('/api/desktop/review/records')
      || route.path.startsWith('/api/desktop/online/any/');
    for (const route of table.filter((r) => r.method === 'GET' && !inReviewSession(r))) {
      let res = null;
      let role = null;
      for (role of callers(route)) {
        const read = await as(role);
        // A list that needs a period, a day or a record to look in is asked with one.
        for (const query of ['', ...queries]) {
          res = await read('GET', address(route) + query);
          if (res.status !== 400) break;
        }
        if (res.status !== 403) break;
      }
      if (!res) continue; // only the organisation-wide roles may read it
      // 404: nothing of the main site to read there (the clinic's own practice page).
      if (res.status !== 200) {
        if (res.status !== 404) unread.push(`${role} ${route.path}: ${res.status} ${JSON.stringify(res.body).slice(0, 120)}`);
        continue;
      }
      const found = leaks(res.body, other, otherSite);
      if (found.length) seen.push(`${role} ${route.path}: ${[...new Set(found)].slice(0, 3).join('; ')}`);
    }
    assert.deepEqual(seen, []);
    assert.deepEqual(unread, []);
  });
  await t.test('ids in bodies and queries, and sites that do not move: each as a user of the main site finds it', async () => {
    const one = (sql, ...args) => db.prepare(sql).get(...args);
    const ofSite = (collection, site, extra = '') => one(`SELECT id, data FROM records WHERE collection = ?
      AND data ->> '$.siteId' = ? ${extra} ORDER BY seq LIMIT 1`, collection, site);
    const mainPatient = ofSite('patients', main).id;
    const awayPatient = ofSite('patients', otherSite).id;
    const mainVisit = ofSite('visits', main, "AND data ->> '$.status' <> 'CLOSED'");
    const mainInvoice = ofSite('invoices', main, "AND data ->> '$.status' = 'ISSUED'");
    const invoicePatient = JSON.parse(mainInvoice.data).patientId;
    const awayInvoice = ofSite('invoices', otherSite).id;
    const awayVisit = ofSite('visits', otherSite).id;
    const mainMachine = ofSite('equipment', main).id;
    const day = new Date().toISOString().slice(0, 10);
    const refused = [
      // A group account of the other site charged for a main-site invoice.
      ['CASHIER', 'POST', '/api/group-accounts/charge-split', { invoiceId: mainInvoice.id, patientId: invoicePatient,
        allocations: [{ accountId: 'bill-anc-m4-anc', amount: '1000' }] }],
      // A patient of the other site made a member, so the account would pay their invoices.
      ['CASHIER', 'PATCH', '/api/group-accounts/bill-ga-family1', { memberPatientIds: ['bill-p003', 'bill-p006', 'bill-p009', awayPatient] }],
      // A bed of the other site, free or taken (whose state a 409 would give away).
      ['NURSE', 'POST', '/api/admissions', { patientId: mainPatient, bedId: 'demo-bed-c-02', diagnosis: 'Malaria' }],
      ['NURSE', 'POST', '/api/admissions', { patientId: mainPatient, bedId: 'demo-bed-c-01', diagnosis: 'Malaria' }],
      // An invoice of the other site asked for approval or sent to the payment gateway.
      ['CASHIER', 'POST', '/api/payment-approvals', { invoiceId: awayInvoice, requestedAmount: '1000', reason: 'Part payment' }],
      ['CASHIER', 'POST', '/api/pesapal/submit-order', { invoiceId: awayInvoice, amount: '1000', countryCode: 'UG', currency: 'UGX' }],
      // The other site's theatre room and procedure.
      ['THEATRE_ASSISTANT', 'POST', '/api/theatre/bookings', { patientId: mainPatient, procedureId: 'demo-proc-clinic',
        theatreId: 'demo-theatre-clinic', scheduledFor: `${day}T10:00:00.000Z` }],
      // A handover naming the other site's patient.
      ['NURSE', 'POST', '/api/clinical-handovers', { siteId: main, shiftDate: day, shiftType: 'NIGHT',
        patientSummaries: [{ patientId: awayPatient, patientName: 'X', keyIssues: 'Stable' }] }],
      // A custom form's answers of the other site's visit, read or filed, and answers for a visit that does not exist.
      ['NURSE', 'GET', `/api/config/entities/VISIT/${awayVisit}/forms`],
      ['NURSE', 'POST', '/api/config/forms/demo-form-falls/responses', { entityType: 'VISIT', entityId: awayVisit, responseJson: { score: '10' } }],
      ['NURSE', 'POST', '/api/config/forms/demo-form-falls/responses', { entityType: 'VISIT', entityId: 'no-such-visit', responseJson: { score: '10' } }],
      // Replacing a patient never registers one.
      ['SITE_ADMIN', 'PUT', '/api/patients/no-such-patient', {}],
    ];
    const before = recordsDigest(db);
    const wrong = [];
    for (const [role, method, url, body] of refused) {
      const res = await (await as(role))(method, url, body === undefined ? {} : { body });
      if (res.status !== 404) wrong.push(`${role} ${method} ${url}: ${res.status} ${JSON.stringify(res.body).slice(0, 120)}`);
    }
    // A referral filed at the other site, as the other site's own (any site may be referred to).
    const referral = { patientId: mainPatient, bookingType: 'SPECIALIST', createdAtSiteId: otherSite, referredToSiteId: main };
    const [referrer] = callers(table.find((r) => r.method === 'POST' && r.path === '/api/referrals-bookings'));
    const refer = await as(referrer);
    const filed = await refer('POST', '/api/referrals-bookings', { body: referral });
    if (filed.status !== 403) wrong.push(`a referral filed at the other site: ${filed.status}`);
    assert.deepEqual(wrong, []);
    assert.equal(recordsDigest(db), before);
    // At the sender's own site the same referral is filed.
    const home = await refer('POST', '/api/referrals-bookings', { body: { ...referral, createdAtSiteId: main, referredToSiteId: otherSite } });
    assert.equal(home.status, 201, JSON.stringify(home.body));
    // A patient registered at the other site but lying in a bed here is named in this site's handover.
    const lying = one(`SELECT a.data ->> '$.patientId' AS id FROM records a JOIN records p ON p.collection = 'patients'
      AND p.id = a.data ->> '$.patientId' WHERE a.collection = 'admissions' AND a.data ->> '$.siteId' = ?
      AND a.data ->> '$.status' = 'ADMITTED' AND p.data ->> '$.siteId' = ?`, main, otherSite);
    if (lying) {
      const handover = await (await as('NURSE'))('POST', '/api/clinical-handovers', { body: { siteId: main, shiftDate: day,
        shiftType: 'NIGHT', patientSummaries: [{ patientId: lying.id, patientName: 'Y', keyIssues: 'Stable' }] } });
      assert.equal(handover.status, 201, JSON.stringify(handover.body));
    }
    // The form's own visit still reads its answers.
    assert.equal((await (await as('NURSE'))('GET', `/api/config/entities/VISIT/${mainVisit.id}/forms`)).status, 200);

    // A record of a site keeps it: clearing or changing it is refused, even by a user of both sites
    // or of every site; a write that leaves it out keeps it.
    const admin = await as('SITE_ADMIN');
    const unmoved = recordsDigest(db);
    const moves = [
      ['SITE_ADMIN', 'PATCH', `/api/patients/${mainPatient}`, { siteId: null }],
      ['SITE_ADMIN', 'PATCH', `/api/patients/${mainPatient}`, { siteId: '' }],
      ['SITE_ADMIN', 'PATCH', `/api/equipment/${mainMachine}`, { siteId: null }],
      ['SITE_ADMIN', 'PUT', `/api/equipment/${mainMachine}`, { name: 'X-ray', siteId: null }],
    ];
    for (const [role, method, url, body] of moves) {
      const res = await (await as(role))(method, url, { body });
      assert.deepEqual([res.status, res.body.code, res.body.field], [409, 'SITE_KEPT', 'siteId'], `${method} ${url} ${JSON.stringify(body)}`);
    }
    // Nor is a new one filed under no site, which every site would read, by a user of some sites only.
    const unfiled = await admin('POST', '/api/equipment', { body: { name: 'Scale', model: 'S1' } });
    assert.deepEqual([unfiled.status, unfiled.body.field], [400, 'siteId']);
    const both = await accountsAt(ready, dataDir, [main, otherSite], { tag: 'both' })('SITE_ADMIN');
    const moved = await both('PATCH', `/api/patients/${mainPatient}`, { body: { siteId: otherSite } });
    assert.deepEqual([moved.status, moved.body.code], [409, 'SITE_KEPT']);
    assert.equal(recordsDigest(db), unmoved);
    const replaced = await admin('PUT', `/api/patients/${mainPatient}`, { body: { firstName: 'Ann', lastName: 'Akello' } });
    assert.equal(replaced.status, 200);
    assert.equal(replaced.body.siteId, main);
    const machine = await admin('PUT', `/api/equipment/${mainMachine}`, { body: { name: 'X-ray', status: 'OPERATIONAL' } });
    assert.deepEqual([machine.status, machine.body.siteId], [200, main]);
    // The other site's staff still do not see them.
    assert.equal((await admin('GET', `/api/patients/${awayPatient}`)).status, 404);
  });
});
