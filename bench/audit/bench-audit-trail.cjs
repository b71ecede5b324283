#!/usr/bin/env node
'use strict';
// The stand-in's audit trail at a large clinic's size: a scratch data folder with the demo
// organisation, then 200,000 trail entries over a year (sign-ins, changes, supervised voids, by
// 60 staff at both sites), and the median time of each filtered page of 50 the managers' screen
// asks for, sent as the screen sends it.
//
//   node bench/audit/bench-audit-trail.cjs [runs] [entries]
//
// Prints one line per request: rows found, reply size, median, fastest and slowest of `runs`
// (default 5) in ms, from the request leaving to the last byte of its reply. The goal is 30 ms
// for a filtered page. With BENCH_KEEP=<folder> the seeded data folder is kept there.

const path = require('node:path');

const { Store } = require(path.join(__dirname, '..', '..', 'standin', 'backend', 'store.cjs'));
const { api, withSeededStandin, timedGets, spread, runBench } = require('../support/standin-requests.cjs');

const runs = Math.max(1, Number(process.argv[2]) || 5);
const ENTRIES = Number(process.argv[3]) || 200000;
const PASSWORD = 'bench password 1';
const DAY = 86_400_000;

const FIRST = ['Grace', 'John', 'Sarah', 'Moses', 'Ruth', 'Peter', 'Esther', 'Daniel', 'Agnes', 'Joseph'];
const LAST = ['Okello', 'Namusoke', 'Mugisha', 'Atim', 'Kato', 'Nakato'];
const ROLES = ['DOCTOR', 'NURSE', 'RECEPTION', 'CASHIER', 'LAB_TECHNICIAN', 'PHARMACIST', 'ACCOUNTANT', 'MIDWIFE'];
// How often each action comes up, out of 100.
const ACTIONS = [['UPDATED', 30], ['CREATED', 28], ['STATUS_CHANGED', 20], ['LOGIN', 15], ['DELETED', 3], ['VOID_ITEM', 2],
  ['REDUCE_QTY', 1], ['REFUND_PROCESSED', 1]];
const ENTITIES = ['patient', 'visit', 'invoice', 'payment', 'lab_order', 'prescription_item', 'stock_movement'];

// The same numbers on every run, so two runs time the same trail.
function sequence(seed) {
  let x = seed;
  return (n) => {
    x = (x * 1_103_515_245 + 12_345) % 2_147_483_648;
    return Math.floor((x / 2_147_483_648) * n); // the high bits: the low ones repeat in short cycles
  };
}

const roleName = (role) => role.split('_').map((w) => w.charAt(0) + w.slice(1).toLowerCase()).join(' ');

// Writes the entries straight into the trail's table, as the router's record() lays out a row.
function seedTrail(dataDir) {
  const store = new Store(path.join(dataDir, 'records.sqlite'));
  try {
    const sites = store.list('sites').map((s) => s.id);
    const staff = Array.from({ length: 60 }, (_, i) => ({
      id: `bench-user-${i}`, fullName: `${FIRST[i % FIRST.length]} ${LAST[(i * 7) % LAST.length]} ${i}`,
      role: ROLES[i % ROLES.length], siteId: sites[i % 5 === 0 && sites.length > 1 ? 1 : 0],
    }));
    const pick = sequence(200);
    const actionOf = (n) => {
      let left = n;
      for (const [action, share] of ACTIONS) {
        if (left < share) return action;
        left -= share;
      }
      return 'UPDATED';
    };
    const insert = store.db.prepare(`INSERT INTO audit_log (id, created_at, action, entity, entity_id, user_id, actor_name,
        user_role, site_id, approved_by, ip, found, data) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`);
    const start = Date.now() - 365 * DAY;
    store.db.transaction(() => {
      for (let i = 0; i < ENTRIES; i++) {
        const user = staff[pick(staff.length)];
        const action = actionOf(pick(100));
        const entity = action === 'LOGIN' ? 'users' : (action.endsWith('_ITEM') || action === 'REDUCE_QTY' || action === 'REFUND_PROCESSED')
          ? 'invoice' : ENTITIES[pick(ENTITIES.length)];
        const entityId = action === 'LOGIN' ? user.id : `${entity}-${pick(20000)}`;
        const supervised = entity === 'invoice' && action !== 'CREATED' && action !== 'UPDATED';
        const data = action === 'UPDATED' ? { beforeValue: { note: 'Earlier text' }, afterValue: { note: `Change ${i}` } }
          : { metaJson: { method: action === 'CREATED' ? 'POST' : 'PATCH' } };
        insert.run(`bench-audit-${i}`, new Date(start + Math.floor((365 * DAY * i) / ENTRIES)).toISOString(), action, entity, entityId,
          user.id, user.fullName, user.role, user.siteId, supervised ? staff[6].id : null, `10.0.${i % 200}.${i % 250}`,
          [user.fullName, entityId, action].join('\n').toLowerCase(), JSON.stringify(data));
      }
    })();
    const sample = store.db.prepare("SELECT entity_id FROM audit_log WHERE id = 'bench-audit-4321'").get().entity_id;
    return { sites, staff, sample };
  } finally {
    store.close();
  }
}

// A day "YYYY-MM-DD" of the clinics' clock (UTC+3), `daysAgo` days back.
const dayAgo = (daysAgo) => new Date(Date.now() + 3 * 3_600_000 - daysAgo * DAY).toISOString().slice(0, 10);

async function main() {
  await withSeededStandin({ password: PASSWORD, seed: seedTrail, seeded: () => `seeded ${ENTRIES} trail entries` }, async ({ ready, seeded, signIn }) => {
    const { sites, staff, sample } = seeded;
    const who = { org: await signIn('org.admin'), site: await signIn('site.admin') };
    const cashier = staff.find((s) => s.role === 'CASHIER');
    const page = (filters) => `/api/audit-logs?${new URLSearchParams({ limit: '50', offset: '0', ...filters }).toString().replaceAll('+', '%20')}`;
    const requests = [
      ['first page, no filter, org admin', 'org', page({})],
      ['first page, no filter, site admin (own sites)', 'site', page({})],
      ['page 200 (offset 9,950), no filter, org admin', 'org', page({ offset: '9950' })],
      ['a cashier\'s VOID_ITEM in a week, org admin', 'org', page({ user_id: cashier.id, action: 'VOID_ITEM', date_from: dayAgo(7), date_to: dayAgo(0) })],
      ['a cashier\'s VOID_ITEM in a year, org admin', 'org', page({ user_id: cashier.id, action: 'VOID_ITEM' })],
      ['one staff member, all actions, org admin', 'org', page({ user_id: staff[1].id })],
      ['action UPDATED, org admin', 'org', page({ action: 'UPDATED' })],
      ['resource invoice, last month, org admin', 'org', page({ entity: 'invoice', date_from: dayAgo(30), date_to: dayAgo(0) })],
      ['second site, last week, org admin', 'org', page({ site_id: sites[1] ?? sites[0], date_from: dayAgo(7), date_to: dayAgo(0) })],
      ['one day, site admin', 'site', page({ date_from: dayAgo(100), date_to: dayAgo(100) })],
      ['search an entity id, org admin', 'org', page({ search: sample })],
      ['search a name "okello" (a sixth of the year), org admin', 'org', page({ search: 'okello' })],
      ['search a name in a week, org admin', 'org', page({ search: 'okello', date_from: dayAgo(7), date_to: dayAgo(0) })],
      ['search a text found nowhere, org admin', 'org', page({ search: 'no such text' })],
      ['search "void" with the action VOID_ITEM, site admin', 'site', page({ search: 'void', action: 'VOID_ITEM' })],
      ['search "okello", page 200 (offset 9,950), org admin', 'org', page({ search: 'okello', offset: '9950' })],
      ['search "okello", its last page, org admin', 'org', async () => page({ search: 'okello', offset: String(lastPage(await found('org', 'okello'))) })],
      ['search "okello", site admin', 'site', page({ search: 'okello' })],
      ['search an entity id, site admin', 'site', page({ search: sample })],
      ['search a text found nowhere, site admin', 'site', page({ search: 'no such text' })],
      ['search "okello" with the action UPDATED, org admin', 'org', page({ search: 'okello', action: 'UPDATED' })],
      ['search "okello" in the past year, org admin', 'org', page({ search: 'okello', date_from: dayAgo(366), date_to: dayAgo(0) })],
      ['search two letters "ok", org admin', 'org', page({ search: 'ok' })],
      ['search two letters found nowhere, org admin', 'org', page({ search: 'zq' })],
    ];
    // The number of entries a search finds, and the offset of the last page of that many.
    const found = async (role, search) => (await api(ready, 'GET', page({ search }), { bearer: who[role] })).body.total;
    const lastPage = (total) => Math.max(0, Math.floor((total - 1) / 50) * 50);
    process.stdout.write(`${'filtered page of 50 (goal 30 ms)'.padEnd(58)} found   size\n`);
    for (const [label, role, address] of requests) {
      const url = typeof address === 'function' ? await address() : address;
      const { times, status, bytes, body } = await timedGets(ready, url, who[role], runs);
      if (status !== 200) throw new Error(`${label}: ${status}`);
      const total = body && typeof body.total === 'number' ? body.total : '';
      process.stdout.write(`${label.padEnd(58)} ${String(total).padStart(6)} ${(bytes / 1024).toFixed(0).padStart(4)} KiB ${spread(times)}\n`);
    }
  });
}

runBench(main);
