'use strict';
// The rules behind the dashboard tiles, on a small store of records: which
// records count (site, today, status) and how figures are added up.

const test = require('node:test');
const assert = require('node:assert/strict');
const { scratchStore } = require('../testkit/world.cjs');
const { computeTiles, plainReads, localDate, LIST_LIMIT } = require('../backend/domains/home/dashboard.cjs');
const { TILE_KEYS, defaultsFor } = require('../backend/permissions.cjs');

test('dashboard tile rules', (t) => {
  const store = scratchStore(t);
  const now = new Date();
  const at = now.toISOString();
  const today = localDate(now);
  const yesterday = localDate(new Date(now.getTime() - 86_400_000));
  let n = 0;
  const add = (collection, record, parentId = '') => store.insert(collection, parentId, {
    id: `R${++n}`, ...record, createdAt: record.createdAt ?? at, updatedAt: record.updatedAt ?? at,
  });

  // S1 is the site asked about; S2 records must never count.
  add('patients', { id: 'P1', firstName: 'Grace', lastName: 'Okello' });
  add('visits', { id: 'V1', siteId: 'S1', status: 'TRIAGED', patientId: 'P1' });
  add('visits', { siteId: 'S1', status: 'IN_CONSULTATION' });
  add('visits', { siteId: 'S1' }); // no status yet: waiting for triage
  add('visits', { siteId: 'S1', status: 'CANCELLED' });
  add('visits', { siteId: 'S2', status: 'TRIAGED' });
  add('visits', { siteId: 'S1', status: 'TRIAGED', visitDate: yesterday });
  add('payments', { siteId: 'S1', amount: 1500 });
  add('payments', { siteId: 'S1', amount: '250.5' });
  add('payments', { siteId: 'S1', amount: 999, status: 'VOID' });
  add('payments', { siteId: 'S1', amount: 70, paidAt: `${yesterday}T10:00:00` });
  add('invoices/payments', { amount: 100 }, 'INV1'); // no site: counts everywhere
  add('invoices', { siteId: 'S1', status: 'ISSUED' });
  add('invoices', { siteId: 'S1', status: 'part_paid' });
  add('invoices', { siteId: 'S1', status: 'PAID' });
  add('invoices', { site_id: 'S2', status: 'ISSUED' }); // another site's, named the older way
  add('invoices', { siteId: null, status: ' draft ' }); // no site: counts everywhere
  add('lab-orders', { siteId: 'S1', status: 'ORDERED', walkIn: true });
  add('lab-orders', { siteId: 'S1', patientId: 'P9', status: 'COMPLETED', completedAt: at });
  add('lab-orders', { siteId: 'S1', patientId: 'P9', status: 'COMPLETED', completedAt: `${yesterday}T09:00:00` });
  add('visits/lab-orders', { visitId: 'V1' }, 'V1');
  add('items', { id: 'I1', siteId: 'S1', reorderLevel: 10 });
  add('items', { id: 'I2', siteId: 'S1', reorderLevel: 10 });
  add('items', { id: 'I3', siteId: 'S1' }); // no reorder level: never low
  add('inventory', { siteId: 'S1', itemId: 'I1', qtyOnHand: 6 });
  add('inventory', { siteId: 'S1', itemId: 'I1', qtyOnHand: 4 });
  add('inventory', { siteId: 'S1', itemId: 'I2', qtyOnHand: 11 });
  add('appointments', { siteId: 'S1', date: today, scheduledAt: `${today}T11:00`, type: 'TELEMED' });
  add('appointments', { siteId: 'S1', date: today, scheduledAt: `${today}T09:00` });
  add('appointments', { siteId: 'S1', date: today, status: 'CANCELLED' });
  add('appointments', { siteId: 'S1', date: yesterday });
  add('prescriptions', { siteId: 'S1', status: 'PENDING_VERIFICATION' });
  add('prescriptions', { siteId: 'S1', status: 'VERIFIED' });
  // The dispense queue: visits with billed prescription items; a handed-over one has left it.
  add('prescription-items', { visitId: 'V1', status: 'BILLED' });
  add('prescription-items', { visitId: 'V1', status: 'BILLED' });
  add('prescription-items', { visitId: 'R2', status: 'DISPENSED' });
  add('referrals', { siteId: 'S1', status: 'PENDING' });
  add('referrals', { siteId: 'S1', status: 'CLOSED' });
  add('admissions', { siteId: 'S1', status: 'ADMITTED' });
  add('admissions', { siteId: 'S1', status: 'DISCHARGED' });
  // The front desk's trackers: breached and warned running ones count, at the site and at none.
  const started = (minutes) => new Date(now.getTime() - minutes * 60_000).toISOString();
  add('sla-trackers', { siteId: 'S1', targetMinutes: 60, startedAt: started(70) }); // breached
  add('sla-trackers', { siteId: 'S1', targetMinutes: 60, startedAt: started(55) }); // warned
  add('sla-trackers', { siteId: 'S1', targetMinutes: 60, startedAt: started(10) }); // running in time
  add('sla-trackers', { siteId: 'S1', targetMinutes: 15, startedAt: started(90), stoppedAt: started(20) }); // stopped late
  add('sla-trackers', { siteId: 'S2', targetMinutes: 15, startedAt: started(90) });
  add('sla-trackers', { targetMinutes: 15, startedAt: started(90) }); // of no site
  add('sla-items', { siteId: 'S1', status: 'AT_RISK' }); // nothing writes these: not counted
  add('visitors', { siteId: 'S1' });

  const tiles = computeTiles(store, 'S1', TILE_KEYS, now);
  assert.deepEqual(Object.keys(tiles), TILE_KEYS);
  const values = Object.fromEntries(Object.entries(tiles).filter(([, v]) => 'value' in v).map(([k, v]) => [k.slice(7), v.value]));
  assert.deepEqual(values, {
    'today-visits': 3,
    'daily-revenue': 1850.5,
    'open-invoices': 3,
    'pending-labs': 2,
    'pending-referrals': 1,
    'telemed-today': 1,
    'pharm-verify-queue': 1,
    'pharm-dispense-queue': 1,
    'pharm-low-stock': 1,
    'lab-completed-count': 1,
    'lab-walkin-count': 1,
    'doctor-queue': 2,
    'triage-pending': 1,
    'inpatient-count': 1,
    'sla-summary': 3,
    'appointments-today': 2,
    'visitor-count': 1,
  });
  // Queues run oldest first, recent lists newest first, appointments by time.
  assert.deepEqual(tiles['widget:doc-queue-list'].items.map((v) => v.status), ['TRIAGED', 'IN_CONSULTATION']);
  assert.deepEqual(tiles['widget:appt-list'].items.map((a) => a.scheduledAt), [`${today}T09:00`, `${today}T11:00`]);
  assert.deepEqual(tiles['widget:lab-pending-list'].items.map((l) => l.visitId), [null, 'V1']);
  // Lists name the patient from the patient's record, also through the visit; none stays none.
  assert.equal(tiles['widget:doc-queue-list'].items[0].patientName, 'Grace Okello');
  assert.deepEqual(tiles['widget:lab-pending-list'].items.map((l) => l.patientName), [null, 'Grace Okello']);

  for (let i = 0; i < LIST_LIMIT + 3; i++) add('visits', { siteId: 'S1', createdAt: new Date(now.getTime() + i).toISOString() });
  const recent = computeTiles(store, 'S1', ['widget:recent-visits-list'], now)['widget:recent-visits-list'].items;
  assert.equal(recent.length, LIST_LIMIT);
  assert.equal(recent[0].id, `R${n}`);
});

// The tiles read their records through indexes of status, site and day; what they show must be
// what reading every record gives, for each role's tiles and each site, whatever the records hold.
test('dashboard tiles read through the indexes equal those read from every record', (t) => {
  const store = scratchStore(t);
  const now = new Date();
  const day = (days) => localDate(new Date(now.getTime() + days * 86_400_000));
  const today = day(0);
  // Today's first minutes as a clock 12 hours behind writes them: a date before today's.
  const pad = (v) => String(v).padStart(2, '0');
  const early = new Date(now.getFullYear(), now.getMonth(), now.getDate(), 0, 5);
  const behind = new Date(early.getTime() - 12 * 3_600_000);
  const written = `${behind.getUTCFullYear()}-${pad(behind.getUTCMonth() + 1)}-${pad(behind.getUTCDate())}T`
    + `${pad(behind.getUTCHours())}:${pad(behind.getUTCMinutes())}:00-12:00`;
  const long = new Date(now.getTime() - 40 * 86_400_000).toISOString();
  let n = 0;
  const add = (collection, record, parentId = '') => store.insert(collection, parentId, {
    id: `R${++n}`, createdAt: now.toISOString(), updatedAt: now.toISOString(), ...record,
  });
  // Each kind of record at two sites and none, old and new, with the odd values records can hold.
  const places = [{ siteId: 'S1' }, { siteId: 'S2' }, { site_id: 'S1' }, { siteId: null, site_id: 'S2' }, {}, { siteId: '' }];
  add('patients', { id: 'P1', firstName: 'Grace', lastName: 'Okello' });
  for (const [i, place] of places.entries()) {
    add('visits', { id: `V${i}`, ...place, status: ['TRIAGED', ' in_consultation', 'CANCELLED', 'registered', 7, null][i], patientId: 'P1' });
    add('visits', { ...place, status: 'TRIAGED', visitDate: day(-1) }); // yesterday's, made today
    add('visits', { ...place, visitDate: 'soon', createdAt: written }); // no date: the time made decides
    add('visits', { ...place, visitDate: today, createdAt: long });
    add('visits', { ...place, visitDate: '', createdAt: day(1) });
    add('payments', { ...place, amount: 100 + i, paidAt: `${today}T08:00:00` });
    add('payments', { ...place, amount: '25.5', paidAt: 5, createdAt: written });
    add('payments', { ...place, amount: 999, status: ' void ' });
    add('payments', { ...place, amount: 70, paidAt: `${day(-1)}T10:00:00` });
    add('invoices/payments', { ...place, amount: 3 }, `INV${i}`);
    add('invoices', { ...place, status: ['ISSUED', ' draft ', 'part_paid', 'PAID', 5, null][i] });
    add('lab-orders', { ...place, status: ['ORDERED', 'completed', ' Resulted ', 'CANCELLED', 3, null][i], walkIn: i % 2 === 0,
      completedAt: i % 3 ? `${today}T07:00` : undefined, resultedAt: `${day(-2)}T07:00`, createdAt: i % 2 ? long : written });
    add('lab-orders', { ...place, status: 'VERIFIED', updatedAt: now.toString(), createdAt: long });
    add('prescriptions', { ...place, status: [' pending_verification', 'VERIFIED', '', null, 9, 'Pending_Verification'][i] });
    add('referrals', { ...place, status: ['PENDING', '\tclosed', 'declined', 4, null, 'Open'][i] });
    add('admissions', { ...place, status: ['ADMITTED', '', ' admitted', 'DISCHARGED', null, ''][i], dischargedAt: i === 5 ? long : undefined });
    add('sla-trackers', { ...place, targetMinutes: [30, 30, 60, 5, 20, 0][i], startedAt: new Date(now.getTime() - (i + 1) * 29 * 60_000).toISOString(),
      ...(i === 4 ? { stoppedAt: now.toISOString() } : {}) });
    add('visitors', { ...place, issuedAt: i % 2 ? `${day(-1)}T10:00` : `${today}T10:00`, createdAt: written });
    add('appointments', { ...place, date: today, scheduledAt: `${today}T1${i}:00`, type: i % 3 ? 'IN_PERSON' : 'telemed', createdAt: long });
    add('appointments', { ...place, date: day(1), createdAt: now.toISOString() }); // booked today for tomorrow
    add('appointments', { ...place, date: new Date(now).toDateString(), status: i === 3 ? 'no_show' : 'BOOKED', createdAt: long });
    add('appointments', { ...place, scheduledAt: `${today}T09:3${i}`, createdAt: long, status: 'cancelled' });
    add('items', { id: `I${i}`, ...place, reorderLevel: i % 3 ? 10 : undefined });
    add('inventory', { ...place, itemId: `I${i}`, qtyOnHand: 4 + i });
  }
  // Records filed under visits, with their visit's site or their own.
  for (const [i, place] of places.entries()) {
    add('visits/lab-orders', { visitId: `V${i}`, status: i % 2 ? 'ORDERED' : 'RESULTED', resultedAt: now.toISOString() }, `V${i}`);
    add('visits/lab-orders', { ...place, visitId: `V${i}`, status: 'PENDING', createdAt: written }, `V${i}`);
    add('visits/prescriptions', { visitId: `V${i}`, status: 'PENDING_VERIFICATION' }, `V${i}`);
    add('prescription-items', { visitId: `V${i}`, status: [' Billed', 'DISPENSED', 'billed ', 5, null, 'BILLED'][i] });
  }

  const roles = ['DOCTOR', 'NURSE', 'CASHIER', 'LAB_TECHNICIAN', 'PHARMACIST', 'RECEPTION', 'SECURITY', 'ORG_ADMIN'];
  for (const role of roles) {
    const keys = defaultsFor(role).filter((g) => g.canView && TILE_KEYS.includes(g.feature)).map((g) => g.feature);
    for (const site of ['S1', 'S2', 'S3']) {
      const indexed = computeTiles(store, site, keys, now);
      assert.deepEqual(indexed, computeTiles(store, site, keys, now, plainReads(store)), `${role} at ${site}`);
    }
  }
  // The dispense queue's count reads its billed items through the status index too: the visits of
  // the site (or of none) with an item whose status reads BILLED, whatever its case and spaces.
  const billedVisits = (site) => new Set(store.listAll('prescription-items')
    .filter((i) => typeof i.status === 'string' && i.status.trim().toUpperCase() === 'BILLED')
    .map((i) => store.get('visits', '', i.visitId)).filter((v) => [null, site].includes(v.siteId ?? v.site_id ?? null))).size;
  for (const site of ['S1', 'S2', 'S3']) {
    assert.equal(computeTiles(store, site, ['widget:pharm-dispense-queue'], now)['widget:pharm-dispense-queue'].value, billedVisits(site), site);
  }
  // The records above do count: a reading that found none of them would pass the comparison for nothing.
  const all = computeTiles(store, 'S1', TILE_KEYS, now);
  for (const key of TILE_KEYS) {
    const shown = all[key];
    assert.ok('value' in shown ? shown.value > 0 : shown.items.length > 0, `${key} counts some of the records`);
  }
});
