'use strict';
// The invoice list's reply, put together by SQLite as bytes, is byte for byte the reply built row
// by row from the stored rows: the same rows, keys, order and flags, whatever the bounds, the
// user's sites and role, for names beyond ASCII and invoices that lack a figure, a time or a site.

const test = require('node:test');
const assert = require('node:assert/strict');
const { scratchStore } = require('../testkit/world.cjs');
const { listInvoices } = require('../backend/domains/billing/invoices.cjs');

function world(t) {
  const store = scratchStore(t);
  const names = [['Grace', 'Okello'], ['Élodie', 'Nakato'], ['O"Brien \\ Tab\t', 'Atim'], ['Ŋoma 😀', 'Ssempala'], ['Amina', 'Kato']];
  store.transaction(() => {
    for (let i = 0; i < 30; i++) {
      const [firstName, lastName] = names[i % names.length];
      const pid = `P${i % 7}`;
      // Every few hours over a week, across local midnights; some at the sites' edges.
      const at = new Date(Date.UTC(2025, 2, 3 + Math.floor(i / 5), (i * 5) % 24, 30)).toISOString();
      const invoice = {
        id: `I${i}`, invoiceNumber: `INV-${String(i).padStart(6, '0')}`, status: ['ISSUED', 'PAID', 'PART_PAID'][i % 3],
        siteId: [`S-MAIN`, 'S-CLINIC', 'S-MAIN', null][i % 4], visitId: i % 5 ? `V${i}` : null, visitType: 'OPD',
        visitCode: i % 5 ? `VIS-${i}` : null, patientId: pid,
        patient: i % 6 === 5 ? null : { id: pid, firstName, lastName, patientCode: `MAIN-${pid}`, phone: '0772000000', email: 'a@b.example' },
        totalAmount: 1000 + i * 250.5, totalPaid: i % 3 === 1 ? 1000 + i * 250.5 : 0, paidAmount: 0, balance: i % 3 === 1 ? 0 : 1000 + i * 250.5,
        createdAt: at, updatedAt: at,
      };
      if (i === 8) delete invoice.balance;          // a figure the invoice lacks
      if (i === 9) invoice.createdAt = 'not a time'; // a time that reads as no day
      store.insert('invoices', '', invoice);
    }
    // No time at all (the store's own column keeps one).
    store.db.prepare("UPDATE records SET data = json_remove(data, '$.createdAt') WHERE collection = 'invoices' AND id = 'I10'").run();
    const account = (id, type, members) => store.insert('group-accounts', '', {
      id, type, name: id, memberPatientIds: members, createdAt: 'x', updatedAt: 'x' });
    account('GA1', 'FAMILY', ['P1', 'P3', 42]);
    account('GA2', 'ANC', ['P2']);                   // an antenatal package account offers no "Pay"
  });
  const permissions = { forRole: () => [{ feature: 'billing', canView: true }] };
  const ctx = (query, { role = 'CASHIER', scope = null } = {}) => ({
    url: new URL(`/api/invoices?${query}`, 'http://127.0.0.1'), app: { store, permissions }, sites: scope,
    session: { user: { role }, claims: {} }, params: {},
  });
  return { store, ctx };
}

// The reply as it was built before: the stored rows read one by one through the same bounds,
// each row's local day checked in JavaScript, the flag written into it, the rows joined.
function rowByRow(store, query, { role = 'CASHIER', scope = null } = {}) {
  const q = new URLSearchParams(query);
  const site = q.get('site_id') ?? '';
  const from = q.get('dateFrom') ?? '';
  const to = q.get('dateTo') ?? '';
  const pad = (n) => String(n).padStart(2, '0');
  const day = (iso) => { const d = new Date(iso); return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`; };
  const beside = (d, step) => {
    const at = new Date(`${d}T00:00:00Z`);
    if (Number.isNaN(at.getTime())) return null;
    at.setUTCDate(at.getUTCDate() + step);
    return at.toISOString().slice(0, 10);
  };
  const members = new Set();
  if (role !== 'NURSE' && role !== 'DOCTOR') {
    for (const a of store.listAll('group-accounts')) if (a.type !== 'ANC') for (const id of a.memberPatientIds) if (typeof id === 'string') members.add(id);
  }
  const low = from ? beside(from, -1) : null;
  const high = to ? beside(to, 2) : null;
  const parts = [];
  for (const [row, created, patient, rowSite] of store.db.prepare('SELECT row, created, patient, site FROM invoice_rows ORDER BY seq').raw().all()) {
    if (site && rowSite !== site) continue;
    if (scope && rowSite !== '' && !scope.ids.has(rowSite)) continue;
    if ((low && !(created !== null && created >= low)) || (high && !(created !== null && created < high))) continue;
    if ((from && !(day(created) >= from)) || (to && !(day(created) <= to))) continue;
    parts.push(`${row.slice(0, -1)},"patientHasGroupAccount":${patient !== null && members.has(patient)}}`);
  }
  return Buffer.from(`[${parts.join(',')}]`);
}

const bytesOf = (body) => (Buffer.isBuffer(body.text) ? body.text : Buffer.from(body.text));

test('the invoice list reply is byte for byte the reply built row by row', (t) => {
  const { store, ctx } = world(t);
  const clinic = { all: false, ids: new Set(['S-CLINIC']) };
  const cases = [
    ['', {}],
    ['site_id=&dateFrom=&dateTo=', {}],
    ['site_id=S-MAIN', {}],
    ['site_id=S-MAIN', { role: 'NURSE' }],
    ['site_id=S-CLINIC&dateFrom=2025-03-04&dateTo=2025-03-06', {}],
    ['dateFrom=2025-03-05', {}],
    ['dateTo=2025-03-03', {}],
    ['dateFrom=2025-03-05&dateTo=2025-03-04', {}],   // a range that holds no day
    ['dateFrom=not-a-day', {}],
    ['dateTo=not-a-day', {}],
    ['', { scope: clinic }],
    ['site_id=S-MAIN', { scope: clinic }],           // a site outside the user's: none of its rows
    ['site_id=S-NOWHERE', {}],
  ];
  for (const [query, who] of cases) {
    const { status, body } = listInvoices(ctx(query, who));
    assert.equal(status, 200);
    const got = bytesOf(body);
    const want = rowByRow(store, query, who);
    assert.ok(got.equals(want), `${query} ${JSON.stringify(who)}\n got: ${got.toString().slice(0, 400)}\nwant: ${want.toString().slice(0, 400)}`);
  }
  // The flags follow the accounts as they stand, and an empty answer is an empty list.
  const flagged = JSON.parse(bytesOf(listInvoices(ctx('')).body)).filter((r) => r.patientHasGroupAccount).map((r) => r.patientId);
  assert.deepEqual([...new Set(flagged)].sort(), ['P1', 'P3']);
  assert.equal(bytesOf(listInvoices(ctx('site_id=S-NOWHERE')).body).toString(), '[]');
  store.update('group-accounts', '', { ...store.get('group-accounts', '', 'GA1'), memberPatientIds: ['P4'], updatedAt: 'y' });
  const nowFlagged = JSON.parse(bytesOf(listInvoices(ctx('')).body)).filter((r) => r.patientHasGroupAccount).map((r) => r.patientId);
  assert.deepEqual([...new Set(nowFlagged)], ['P4']);
  assert.ok(bytesOf(listInvoices(ctx('')).body).equals(rowByRow(store, '')));
  // So many members that they are read from one list rather than named one by one.
  store.insert('group-accounts', '', { id: 'GA3', type: 'CORPORATE', name: 'GA3', createdAt: 'x', updatedAt: 'x',
    memberPatientIds: [...Array.from({ length: 40000 }, (_, i) => `X${i}`), 'P0'] });
  for (const [query, who] of [['', {}], ['dateFrom=2025-03-04&dateTo=2025-03-05', { scope: clinic }]]) {
    assert.ok(bytesOf(listInvoices(ctx(query, who)).body).equals(rowByRow(store, query, who)), query);
  }
  assert.deepEqual([...new Set(JSON.parse(bytesOf(listInvoices(ctx('')).body)).filter((r) => r.patientHasGroupAccount).map((r) => r.patientId))].sort(), ['P0', 'P4']);
});

test('the invoice list rows as callers read them, to the byte', (t) => {
  const { ctx } = world(t);
  // Two rows of the clinic, far from midnight in any nearby time zone: a row changes, this fails.
  const reply = bytesOf(listInvoices(ctx('site_id=S-CLINIC&dateFrom=2025-03-05&dateTo=2025-03-06')).body).toString('utf8');
  assert.equal(reply, '['
    + '{"id":"I13","invoiceNumber":"INV-000013","status":"PAID","visitId":"V13","visitType":"OPD","visitCode":"VIS-13",'
    + '"patientId":"P6","patient":{"id":"P6","firstName":"Ŋoma 😀","lastName":"Ssempala","patientCode":"MAIN-P6"},'
    + '"createdAt":"2025-03-05T17:30:00.000Z","totalAmount":4256.5,"totalPaid":4256.5,"balance":0,"patientHasGroupAccount":false},'
    + '{"id":"I17","invoiceNumber":"INV-000017","status":"PART_PAID","visitId":"V17","visitType":"OPD","visitCode":"VIS-17",'
    + '"patientId":"P3","patient":null,'
    + '"createdAt":"2025-03-06T13:30:00.000Z","totalAmount":5258.5,"totalPaid":0,"balance":5258.5,"patientHasGroupAccount":true}'
    + ']');
});

test('a reply sent in pieces arrives whole, with the length of its bytes', async (t) => {
  const http = require('node:http');
  const { sendJson, JsonText } = require('../backend/http.cjs');
  const replies = [
    new JsonText('[', Buffer.from('{"name":"Ŋoma 😀"},{"name":"Élodie"}'), ',"Ŋ"]'),
    new JsonText('[]'),
    new JsonText(Buffer.from('[{"a":1}]')),
    { name: 'Ŋoma', list: [1, 2] },
  ];
  const server = http.createServer((req, res) => sendJson(res, 200, replies[Number(req.url.slice(1))]));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => server.close());
  const fetchBytes = (i) => new Promise((resolve, reject) => {
    http.get({ host: '127.0.0.1', port: server.address().port, path: `/${i}`, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ length: Number(res.headers['content-length']), bytes: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
  for (const [i, reply] of replies.entries()) {
    const { length, bytes } = await fetchBytes(i);
    const want = reply instanceof JsonText ? Buffer.from(reply.text) : Buffer.from(JSON.stringify(reply));
    assert.ok(bytes.equals(want), `${i}: ${bytes}`);
    assert.equal(length, want.length, `${i}`);
  }
  assert.deepEqual(JSON.parse(replies[0].text), [{ name: 'Ŋoma 😀' }, { name: 'Élodie' }, 'Ŋ']);
});
