'use strict';
// The figures behind the dashboard tiles, worked out from the record store
// for one site and today's local date. Each rule below is documented in the
// README ("Dashboard tiles"); change both together.

const pharmacy = require('../pharmacy/api.cjs');
const frontdesk = require('../frontdesk/api.cjs');
const patients = require('../patients/api.cjs');
const { TILE_SITE: SITE, TILE_STATE: STATE, STATE_COLLECTIONS, stateRecords, DAY_FIELDS, dayKey, dayRecords } = require('../../migrations.cjs');

const LIST_LIMIT = 8;

const upper = (v) => (typeof v === 'string' ? v.trim().toUpperCase() : '');

function localDate(d) {
  const pad = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

// The local date of the first field that holds one: a bare "YYYY-MM-DD" is
// taken as written, a timestamp is turned into this computer's local date.
function dayOf(record, fields) {
  for (const f of fields) {
    const v = record[f];
    if (typeof v !== 'string' || v === '') continue;
    if (/^\d{4}-\d{2}-\d{2}$/.test(v)) return v;
    const ms = Date.parse(v);
    if (!Number.isNaN(ms)) return localDate(new Date(ms));
  }
  return null;
}

function number(v) {
  if (typeof v === 'number' && Number.isFinite(v)) return v;
  if (typeof v === 'string' && v.trim() !== '' && Number.isFinite(Number(v))) return Number(v);
  return null;
}

function siteOf(record) {
  return record.siteId ?? record.site_id ?? null;
}

// Top-level records of `name` plus those filed under visits (visits/<name>), as `read` gives
// them; a sub-record without a site of its own takes its visit's.
function gather(read, name, visitOf) {
  const top = read(name);
  const under = read(`visits/${name}`).map((r) => {
    if (siteOf(r) !== null) return r;
    const visit = visitOf(r.visitId);
    return visit && siteOf(visit) !== null ? { ...r, siteId: siteOf(visit) } : r;
  });
  return [...top, ...under];
}

// How far a day field's written date may lie from the local day it stands for (a timestamp's own
// offset and this computer's); a record whose every day field is dated further off is not read.
const DAY_SLACK_MS = 3 * 86_400_000;

// The statements the tiles run, prepared once per database and text.
const prepared = new WeakMap();
function statement(db, sql) {
  let known = prepared.get(db);
  if (!known) prepared.set(db, (known = new Map()));
  let s = known.get(sql);
  if (!s) known.set(sql, (s = db.prepare(sql)));
  return s;
}

// The tiles' reads, through the indexes of migration 9. Each read answers, in the order of the
// whole collection, at least every record of it that its tile's rule can keep for the site (the
// site's, those of no site); the rules below then decide which count.
function indexedReads(store, siteId, now) {
  const db = store.db;
  const site = String(siteId);
  const places = [[`${SITE} = ?`, [site]], [`${SITE} IS NULL`, []]];
  const rows = (seqs, args) => statement(db, `SELECT data FROM records WHERE seq IN (${seqs.join(' UNION ALL ')}) ORDER BY seq`)
    .pluck().all(...args).map((data) => JSON.parse(data));
  const visits = new Map();
  const stateIndexed = (name) => {
    if (!STATE_COLLECTIONS.includes(name)) throw new Error(`no status index for ${name}`);
  };
  return {
    atSite(name) {
      stateIndexed(name);
      return rows(places.map(([where]) => `SELECT seq FROM records WHERE ${stateRecords} AND collection = ? AND ${where}`),
        places.flatMap(([, a]) => [name, ...a]));
    },
    // The records whose status `keep` takes, in capitals ('' for none); the statuses there are
    // read from the index first, one step each.
    inStates(name, keep) {
      stateIndexed(name);
      const seqs = [];
      const args = [];
      for (const [where, a] of places) {
        const states = statement(db, `WITH RECURSIVE s(v) AS (
            SELECT min(${STATE}) FROM records WHERE ${stateRecords} AND collection = ? AND ${where}
            UNION ALL SELECT (SELECT min(${STATE}) FROM records WHERE ${stateRecords} AND collection = ? AND ${where} AND ${STATE} > s.v)
              FROM s WHERE s.v IS NOT NULL)
          SELECT v FROM s WHERE v IS NOT NULL`).pluck().all(name, ...a, name, ...a).filter((v) => keep(upper(v)));
        if (!states.length) continue;
        seqs.push(`SELECT seq FROM records WHERE ${stateRecords} AND collection = ? AND ${where} AND ${STATE} IN (${states.map(() => '?').join(', ')})`);
        args.push(name, ...a, ...states);
      }
      return seqs.length ? rows(seqs, args) : [];
    },
    // The records with one of `fields` dated within a few days of today, or holding a value that
    // is not a date as written (which only a reading can place).
    onDays(name, fields) {
      const from = localDate(new Date(now.getTime() - DAY_SLACK_MS));
      const to = localDate(new Date(now.getTime() + DAY_SLACK_MS));
      const seqs = [];
      const args = [];
      for (const field of fields) {
        if (!DAY_FIELDS[field]?.includes(name)) throw new Error(`no day index for ${name} ${field}`);
        const day = dayKey(field);
        seqs.push(`SELECT seq FROM records WHERE ${dayRecords(field)} AND collection = ? AND ${day} BETWEEN ? AND ? AND (${SITE} = ? OR ${SITE} IS NULL)`,
          `SELECT seq FROM records WHERE ${dayRecords(field)} AND collection = ? AND ${day} = '~'`);
        args.push(name, from, to, site, name);
      }
      return rows(seqs, args);
    },
    // The visit of this id, as a lookup of every visit by id would find it.
    visit(id) {
      if (id === undefined || id === null) return undefined;
      if (!visits.has(id)) {
        const v = store.get('visits', '', String(id));
        visits.set(id, v && v.id === id ? v : undefined);
      }
      return visits.get(id);
    },
  };
}

// The same reads, each of every record of the collection.
function plainReads(store) {
  let visits = null;
  const every = (name) => store.listAll(name);
  return {
    atSite: every,
    inStates: every,
    onDays: every,
    visit(id) {
      visits ??= new Map(store.listAll('visits').map((v) => [v.id, v]));
      return visits.get(id);
    },
  };
}

const LAB_DONE = new Set(['COMPLETED', 'RESULTED', 'VERIFIED', 'DONE']);
const LAB_STOPPED = new Set(['CANCELLED', 'REJECTED']);
const CANCELLED = new Set(['CANCELLED', 'VOID', 'NO_SHOW']);
const PAYMENT_UNDONE = new Set(['VOID', 'CANCELLED', 'REFUNDED', 'REVERSED']);
const OPEN_INVOICE = new Set(['DRAFT', 'ISSUED', 'PART_PAID', 'PARTIALLY_PAID']);
const REFERRAL_CLOSED = new Set(['COMPLETED', 'CLOSED', 'CANCELLED', 'DECLINED', 'REJECTED']);
const TRIAGE_WAITING = new Set(['', 'REGISTERED', 'CHECKED_IN', 'WAITING_TRIAGE']);
const DOCTOR_QUEUE = new Set(['TRIAGED', 'WAITING_DOCTOR', 'IN_CONSULTATION', 'WITH_DOCTOR']);
const TELEMED = new Set(['TELEMED', 'TELEMEDICINE', 'VIDEO', 'VIRTUAL']);

const pick = (record, fields) => Object.fromEntries(fields.map((f) => [f, record[f] ?? null]));
const newestFirst = (a, b) => String(b.createdAt ?? '').localeCompare(String(a.createdAt ?? ''));
const oldestFirst = (a, b) => -newestFirst(a, b);

// The first of `records` in `order`, each made by `make` (which leaves the order's keys as they are).
function list(records, order, fields, make = (r) => r) {
  return { items: [...records].sort(order).slice(0, LIST_LIMIT).map((r) => pick(make(r), fields)) };
}

// `reads`: where the records come from (indexedReads unless given); the figures are the same.
function computeTiles(store, siteId, tileKeys, now = new Date(), reads = indexedReads(store, siteId, now)) {
  const today = localDate(now);
  // A record that names no site counts for every site.
  const here = (r) => siteOf(r) === null || siteOf(r) === siteId;
  const isToday = (fields) => (r) => dayOf(r, fields) === today;
  // Each set of records is read once, when a shown tile first needs it.
  const once = (make) => {
    let made;
    return () => (made ??= make());
  };
  const visitOf = (id) => reads.visit(id);

  const VISIT_DAYS = ['visitDate', 'createdAt'];
  const visitsToday = once(() => reads.onDays('visits', VISIT_DAYS)
    .filter((v) => here(v) && isToday(VISIT_DAYS)(v) && !CANCELLED.has(upper(v.status))));
  const labOpen = (state) => !LAB_DONE.has(state) && !LAB_STOPPED.has(state);
  const labPending = once(() => gather((name) => reads.inStates(name, labOpen), 'lab-orders', visitOf).filter(here)
    .filter((l) => labOpen(upper(l.status))));
  const labsOn = (fields) => gather((name) => reads.onDays(name, fields), 'lab-orders', visitOf).filter(here);
  const verifying = (state) => state === '' || state === 'PENDING_VERIFICATION';
  const toVerify = once(() => gather((name) => reads.inStates(name, verifying), 'prescriptions', visitOf).filter(here)
    .filter((p) => verifying(upper(p.status))));
  const APPOINTMENT_DAYS = ['date', 'scheduledAt', 'startAt', 'createdAt'];
  const appointmentsToday = once(() => reads.onDays('appointments', APPOINTMENT_DAYS)
    .filter((a) => here(a) && isToday(APPOINTMENT_DAYS)(a) && !CANCELLED.has(upper(a.status))));
  const apptTime = (a) => String(a.scheduledAt ?? a.startAt ?? a.time ?? a.createdAt ?? '');
  const doctorQueue = once(() => visitsToday().filter((v) => DOCTOR_QUEUE.has(upper(v.status))));

  // A listed record shows its patient's name: the one it carries, else the patient's own record's
  // (named by the record or by its visit), so no list shows a bare id where a name exists.
  const named = (r) => {
    if (typeof r.patientName === 'string' && r.patientName.trim()) return r;
    const pid = r.patientId ?? visitOf(r.visitId)?.patientId;
    const p = pid === undefined || pid === null ? null : patients.patientById(store, String(pid));
    const name = p ? [p.firstName, p.lastName].filter((x) => typeof x === 'string' && x.trim()).join(' ') : '';
    return name ? { ...r, patientName: name } : r;
  };
  const namedList = (records, order, fields) => list(records, order, fields, named);
  const visitFields = ['id', 'patientId', 'patientName', 'status', 'createdAt'];
  const labFields = ['id', 'visitId', 'patientName', 'testsJson', 'urgency', 'status', 'createdAt'];
  const PAID_DAYS = ['paidAt', 'createdAt'];
  const rules = {
    'widget:today-visits': () => ({ value: visitsToday().length }),
    'widget:daily-revenue': () => ({
      value: [...reads.onDays('payments', PAID_DAYS), ...reads.onDays('invoices/payments', PAID_DAYS)]
        .filter((p) => here(p) && isToday(PAID_DAYS)(p) && !PAYMENT_UNDONE.has(upper(p.status)))
        .reduce((sum, p) => sum + (number(p.amount) ?? 0), 0),
    }),
    // Counted from the status index alone: a site's invoices can run to tens of thousands, and
    // this tile is asked for on every refresh of the home screen.
    'widget:open-invoices': () => {
      const open = [...OPEN_INVOICE].map(() => '?').join(', ');
      const count = (where) => `SELECT COUNT(*) FROM records WHERE ${stateRecords} AND collection = 'invoices' AND ${where}
        AND ${STATE} IN (${open}) AND parent_id = ''`;
      return {
        value: statement(store.db, `SELECT (${count(`${SITE} = ?`)}) + (${count(`${SITE} IS NULL`)})`).pluck()
          .get(String(siteId), ...OPEN_INVOICE, ...OPEN_INVOICE),
      };
    },
    'widget:pending-labs': () => ({ value: labPending().length }),
    'widget:pending-referrals': () => ({
      value: reads.inStates('referrals', (state) => !REFERRAL_CLOSED.has(state))
        .filter((r) => here(r) && !REFERRAL_CLOSED.has(upper(r.status))).length,
    }),
    'widget:telemed-today': () => ({
      value: appointmentsToday().filter((a) => TELEMED.has(upper(a.type)) || TELEMED.has(upper(a.mode))).length,
    }),
    'widget:pharm-verify-queue': () => ({ value: toVerify().length }),
    'widget:pharm-dispense-queue': () => ({ value: pharmacy.dispenseQueueCount(store, siteId) }),
    'widget:pharm-low-stock': () => {
      const onHand = new Map();
      for (const batch of reads.atSite('inventory').filter(here)) {
        onHand.set(batch.itemId, (onHand.get(batch.itemId) ?? 0) + (number(batch.qtyOnHand) ?? 0));
      }
      const low = reads.atSite('items').filter((i) => here(i) && number(i.reorderLevel) !== null
        && (onHand.get(i.id) ?? 0) <= number(i.reorderLevel));
      return { value: low.length };
    },
    'widget:lab-pending-list': () => namedList(labPending(), oldestFirst, labFields),
    'widget:lab-completed-count': () => {
      const DONE_DAYS = ['completedAt', 'resultedAt', 'updatedAt'];
      return { value: labsOn(DONE_DAYS).filter((l) => LAB_DONE.has(upper(l.status)) && isToday(DONE_DAYS)(l)).length };
    },
    'widget:lab-walkin-count': () => ({
      value: labsOn(['createdAt']).filter((l) => isToday(['createdAt'])(l) && !LAB_STOPPED.has(upper(l.status))
        && (l.walkIn === true || (!l.visitId && !l.patientId))).length,
    }),
    'widget:doctor-queue': () => ({ value: doctorQueue().length }),
    'widget:triage-pending': () => ({ value: visitsToday().filter((v) => TRIAGE_WAITING.has(upper(v.status))).length }),
    'widget:inpatient-count': () => ({
      value: reads.inStates('admissions', (state) => state === 'ADMITTED' || state === '')
        .filter((a) => here(a) && (upper(a.status) === 'ADMITTED' || (upper(a.status) === '' && !a.dischargedAt))).length,
    }),
    // The front desk's running trackers that its live rule calls breached or warned.
    'widget:sla-summary': () => ({ value: frontdesk.slaAlerts(store, siteId, now.getTime()).length }),
    'widget:appointments-today': () => ({ value: appointmentsToday().length }),
    'widget:visitor-count': () => ({
      value: reads.onDays('visitors', ['issuedAt', 'createdAt']).filter((v) => here(v) && isToday(['issuedAt', 'createdAt'])(v)).length,
    }),
    'widget:recent-visits-list': () => namedList(visitsToday(), newestFirst, visitFields),
    'widget:recent-lab-list': () => namedList(labPending(), newestFirst, labFields),
    'widget:appt-list': () => namedList(appointmentsToday(), (a, b) => apptTime(a).localeCompare(apptTime(b)),
      ['id', 'patientName', 'providerName', 'date', 'scheduledAt', 'type', 'status']),
    'widget:pharm-verify-list': () => namedList(toVerify(), oldestFirst, ['id', 'visitId', 'patientName', 'status', 'createdAt']),
    'widget:doc-queue-list': () => namedList(doctorQueue(), oldestFirst, visitFields),
  };

  const out = {};
  for (const key of tileKeys) if (rules[key]) out[key] = rules[key]();
  return out;
}

module.exports = { computeTiles, plainReads, dayOf, localDate, LIST_LIMIT };
