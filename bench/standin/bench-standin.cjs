#!/usr/bin/env node
'use strict';
// The stand-in at a large clinic's size: a scratch data folder with the demo organisation, then
// 50,000 patients and 10,000 invoices (over two years, most with something due), and the median
// time of each main request the desk and register send, as their users send them.
//
//   node bench/standin/bench-standin.cjs [runs] [patients] [invoices]
//
// Prints one line per request: median, fastest and slowest of `runs` (default 5) in ms, from the
// request leaving to the last byte of its reply (reading the reply is the client's time). Then
// the billing desk as it opens, a patient search as typed, and the stand-in's CPU while the home
// screen idles: what its processes spend serving one of the home screen's 20-second refreshes,
// as a share of those 20 seconds.
// With BENCH_KEEP=<folder> the seeded data folder is kept there, to run the client against it;
// the accounts' password is printed.

const fs = require('node:fs');
const path = require('node:path');

const { Store, newId } = require(path.join(__dirname, '..', '..', 'standin', 'backend', 'store.cjs'));
const { api, median, withSeededStandin, timedGets, spread, runBench } = require('../support/standin-requests.cjs');

const runs = Math.max(1, Number(process.argv[2]) || 5);
const PATIENTS = Number(process.argv[3]) || 50000;
const INVOICES = Number(process.argv[4]) || 10000;
const PASSWORD = 'bench password 1';

const FIRST = ['Grace', 'John', 'Sarah', 'Moses', 'Ruth', 'Peter', 'Esther', 'Daniel', 'Agnes', 'Joseph',
  'Miriam', 'Isaac', 'Lydia', 'Samuel', 'Naomi', 'Paul', 'Rebecca', 'David', 'Hannah', 'Simon'];
const LAST = ['Okello', 'Namusoke', 'Mugisha', 'Atim', 'Kato', 'Nakato', 'Ochieng', 'Auma', 'Ssempala', 'Akello',
  'Byaruhanga', 'Nansubuga', 'Tumusiime', 'Apio', 'Wasswa', 'Nalwoga', 'Odongo', 'Kyomuhendo', 'Opio', 'Babirye'];

function seedLarge(dataDir) {
  const store = new Store(path.join(dataDir, 'records.sqlite'));
  try {
    const sites = store.list('sites');
    const start = Date.UTC(2024, 11, 1);
    const span = Date.now() - start;
    const patients = [];
    store.transaction(() => {
      for (let i = 0; i < PATIENTS; i++) {
        const site = sites[i % 10 === 0 && sites.length > 1 ? 1 : 0];
        const at = new Date(start + Math.floor((span * i) / PATIENTS)).toISOString();
        const code = `${(site.code ?? 'PT').toUpperCase()}-${String(100000 + i).padStart(6, '0')}`;
        const p = {
          id: newId(), firstName: `${FIRST[i % FIRST.length]}${i % 7 ? '' : 'a'}`, lastName: LAST[(i * 7) % LAST.length],
          otherName: i % 3 ? null : 'Mary', sex: i % 2 ? 'M' : 'F', dateOfBirth: `19${50 + (i % 50)}-0${1 + (i % 9)}-1${i % 10}`,
          phone: `+2567${String(10000000 + i * 13).slice(-8)}`, email: i % 9 ? null : `p${i}@mail.example`,
          insuranceName: i % 6 ? null : 'Jubilee', insuranceCardNo: i % 6 ? null : `JUB${i}`,
          siteId: site.id, patientCode: code, patientNumber: code, createdAt: at, updatedAt: at,
        };
        store.insert('patients', '', p);
        patients.push(p);
      }
      for (let i = 0; i < INVOICES; i++) {
        const p = patients[(i * 4999) % patients.length];
        const at = new Date(start + Math.floor((span * i) / INVOICES)).toISOString();
        const total = 10000 + ((i * 7919) % 300000);
        const paid = i % 3 === 0 ? total : (i % 3 === 1 ? 0 : Math.floor(total / 2));
        const status = paid >= total ? 'PAID' : paid > 0 ? 'PART_PAID' : 'ISSUED';
        store.insert('invoices', '', {
          id: newId(), invoiceNumber: `INV-${String(500000 + i)}`, siteId: p.siteId, visitId: newId(),
          visitType: i % 4 ? 'OPD' : 'IPD', visitCode: `V-${60000 + i}`, patientId: p.id,
          patient: { id: p.id, firstName: p.firstName, lastName: p.lastName, patientCode: p.patientCode, phone: p.phone, email: p.email },
          status, items: [{ id: newId(), description: 'Consultation', quantity: 1, unitPrice: total, lineTotal: total, payerType: 'PATIENT' }],
          totalAmount: total, totalPaid: paid, paidAmount: paid, balance: total - paid, createdAt: at, updatedAt: at,
        });
      }
    });
    return { sites, patients };
  } finally {
    store.close();
  }
}

const REFRESH_MS = 20000; // the home screen's refresh interval

// CPU time, in ns, that the processes `pids` have run so far: every thread's, user and system.
function cpuNs(pids) {
  let ns = 0;
  for (const pid of pids) {
    for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
      try {
        ns += Number(fs.readFileSync(`/proc/${pid}/task/${task}/schedstat`, 'utf8').split(' ')[0]);
      } catch (err) {
        if (err.code !== 'ENOENT' && err.code !== 'ESRCH') throw err; // a thread that has just ended
      }
    }
  }
  return ns;
}

async function main() {
  // The invoices name visits that are never written (only the lists are timed): no rule check.
  const seeding = {
    password: PASSWORD, seed: seedLarge, seeded: () => `seeded ${PATIENTS} patients and ${INVOICES} invoices`, checkRecords: false,
  };
  await withSeededStandin(seeding, async ({ ready, agent, seeded, signIn }) => {
    const { sites, patients } = seeded;
    const who = { cashier: await signIn('cashier'), admin: await signIn('site.admin'), org: await signIn('org.admin') };
    const site = sites[0].id;
    const month = new Date(Date.now() - 30 * 86400000).toISOString().slice(0, 10);
    const today = new Date().toISOString().slice(0, 10);
    const requests = [
      ['patient search "okello" (50 of many), cashier', 'cashier', '/api/patients?q=okello&limit=50'],
      ['patient search "grace oke", site admin', 'admin', '/api/patients?q=grace%20oke&limit=50'],
      ['patient search by number, site admin', 'admin', `/api/patients?q=${patients[1234].patientCode}&limit=50`],
      ['patient search "ok" (two letters), cashier', 'cashier', '/api/patients?q=ok&limit=50'],
      ['register first page (no text), site admin', 'admin', '/api/patients?limit=50'],
      ['register filtered (site, sex, insured), org admin', 'org', `/api/patients?siteId=${site}&sex=F&insured=true&limit=50`],
      ['registration trends (12 months), site admin', 'admin', '/api/admin/patient-registration-trends?months=12'],
      ['patient counts by site, site admin', 'admin', '/api/admin/patient-counts-by-site'],
      ['invoice list (no range), cashier', 'cashier', `/api/invoices?site_id=${site}&dateFrom=&dateTo=`],
      ['invoice list (last 30 days), cashier', 'cashier', `/api/invoices?site_id=${site}&dateFrom=${month}&dateTo=${today}`],
      ['visits waiting for billing, cashier', 'cashier', `/api/visits?site_id=${site}&status=WAITING_BILLING`],
      ['group accounts of one patient, cashier', 'cashier', `/api/group-accounts/by-patient/${patients[77].id}`],
      ['dashboard summary (home refresh), site admin', 'admin', `/api/dashboard/summary?site_id=${site}`],
    ];
    for (const [label, role, url] of requests) {
      const { times, status, bytes, body } = await timedGets(ready, url, who[role], runs);
      const shown = body && typeof body.total === 'number' ? `${label} [${body.total} found]` : label;
      process.stdout.write(`${shown.padEnd(54)} ${String(status).padStart(3)} ${(bytes / 1024).toFixed(0).padStart(6)} KiB ${spread(times)}\n`);
    }
    // The billing desk as it opens, against this stand-in: the invoice list and the waiting
    // visits, then one group-account question per patient with something due whose rows do not
    // say whether the patient has an account, eight at a time. The list is read as the desk
    // reads it, within the time.
    const desk = [];
    const deskRequests = [];
    for (let r = 0; r < runs; r++) {
      const t0 = process.hrtime.bigint();
      const invoices = (await api(ready, 'GET', `/api/invoices?site_id=${site}&dateFrom=&dateTo=`, { bearer: who.cashier })).body;
      await api(ready, 'GET', `/api/visits?site_id=${site}&status=WAITING_BILLING`, { bearer: who.cashier });
      const due = [...new Set(invoices.filter((i) => i.status !== 'PAID' && i.status !== 'VOID' && Number(i.balance) > 0
        && typeof i.patientHasGroupAccount !== 'boolean').map((i) => i.patient?.id ?? i.patientId))];
      let next = 0;
      const lane = async () => {
        while (next < due.length) {
          const id = due[next++];
          await api(ready, 'GET', `/api/group-accounts/by-patient/${id}`, { bearer: who.cashier });
        }
      };
      await Promise.all(Array.from({ length: Math.min(8, due.length) }, lane));
      desk.push(Number(process.hrtime.bigint() - t0) / 1e6);
      deskRequests.push(2 + due.length);
    }
    process.stdout.write(`${'billing desk opened: list, waiting visits and probe (8 at a time)'.padEnd(54)} `
      + `${deskRequests[0]} requests median ${median(desk).toFixed(1).padStart(7)} ms  (${Math.min(...desk).toFixed(1)}–${Math.max(...desk).toFixed(1)})\n`);

    // A patient search as typed at reception: the request the typing pause sends for each
    // longer text, the whole answer read.
    for (const typed of ['gr', 'gra', 'grac', 'grace', 'grace ok']) {
      const times = [];
      for (let r = 0; r < runs + 1; r++) {
        const t0 = process.hrtime.bigint();
        await api(ready, 'GET', `/api/patients?q=${encodeURIComponent(typed)}&limit=50`, { bearer: who.admin });
        if (r > 0) times.push(Number(process.hrtime.bigint() - t0) / 1e6);
      }
      process.stdout.write(`${`typed search "${typed}", site admin`.padEnd(54)}             median ${median(times).toFixed(1).padStart(7)} ms\n`);
    }
    // The home screen idling: every 20 seconds it asks the backend for the desktop status and the
    // dashboard summary, and the agent for the backup and update status. The CPU time the agent
    // and its backend spend on one such refresh (every thread, user and system), over 20 s.
    const pids = [agent.child.pid, ...agent.backendPids()];
    const cpu = [];
    for (let r = 0; r < runs + 1; r++) {
      const before = cpuNs(pids);
      await api(ready, 'GET', '/api/desktop/status', { bearer: who.admin });
      await api(ready, 'GET', `/api/dashboard/summary?site_id=${site}`, { bearer: who.admin });
      await agent.ok('backupStatus');
      await agent.ok('updateStatus');
      await new Promise((resolve) => setTimeout(resolve, 10)); // the connections' closing counted too
      if (r > 0) cpu.push((cpuNs(pids) - before) / 1e6);
    }
    const share = (ms) => `${((ms / REFRESH_MS) * 100).toFixed(3)} %`;
    process.stdout.write(`${'home screen idle: stand-in CPU per 20 s refresh, site admin'.padEnd(54)} `
      + `${median(cpu).toFixed(1)} ms = ${share(median(cpu))}  (${share(Math.min(...cpu))}–${share(Math.max(...cpu))})\n`);
  });
}

runBench(main);
