'use strict';
// The figures behind the dashboard tiles, worked out from the record store
// for one site and today's local date. Each rule below is documented in the
// README ("Dashboard tiles"); change both together.

const pharmacy = require('../pharmacy/api.cjs');
const patients = require('../patients/api.cjs');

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

// Top-level records of `name` plus those filed under visits (visits/<name>);
// a sub-record without a site of its own takes its visit's.
function gather(store, name, visitsById) {
  const top = store.listAll(name);
  const under = store.listAll(`visits/${name}`).map((r) => {
    if (siteOf(r) !== null) return r;
    const visit = visitsById.get(r.visitId);
    return visit && siteOf(visit) !== null ? { ...r, siteId: siteOf(visit) } : r;
  });
  return [...top, ...under];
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
const SLA_ALERT = new Set(['BREACHED', 'AT_RISK']);
// An invoice's site as the open-invoice index holds it: its siteId, else its site_id, else none.
const INVOICE_SITE = "coalesce(data ->> '$.siteId', data ->> '$.site_id')";

const pick = (record, fields) => Object.fromEntries(fields.map((f) => [f, record[f] ?? null]));
const newestFirst = (a, b) => String(b.createdAt ?? '').localeCompare(String(a.createdAt ?? ''));
const oldestFirst = (a, b) => -newestFirst(a, b);

function list(records, order, fields) {
  return { items: [...records].sort(order).slice(0, LIST_LIMIT).map((r) => pick(r, fields)) };
}

function computeTiles(store, siteId, tileKeys, now = new Date()) {
  const today = localDate(now);
  // A record that names no site counts for every site.
  const here = (r) => siteOf(r) === null || siteOf(r) === siteId;
  const isToday = (fields) => (r) => dayOf(r, fields) === today;

  const allVisits = store.listAll('visits');
  const visitsById = new Map(allVisits.map((v) => [v.id, v]));
  const visitsToday = allVisits.filter((v) => here(v) && isToday(['visitDate', 'createdAt'])(v) && !CANCELLED.has(upper(v.status)));
  const labs = gather(store, 'lab-orders', visitsById).filter(here);
  const labPending = labs.filter((l) => !LAB_DONE.has(upper(l.status)) && !LAB_STOPPED.has(upper(l.status)));
  const prescriptions = gather(store, 'prescriptions', visitsById).filter(here);
  const toVerify = prescriptions.filter((p) => ['', 'PENDING_VERIFICATION'].includes(upper(p.status)));
  const appointmentsToday = store.listAll('appointments')
    .filter((a) => here(a) && isToday(['date', 'scheduledAt', 'startAt', 'createdAt'])(a) && !CANCELLED.has(upper(a.status)));
  const apptTime = (a) => String(a.scheduledAt ?? a.startAt ?? a.time ?? a.createdAt ?? '');
  const doctorQueue = visitsToday.filter((v) => DOCTOR_QUEUE.has(upper(v.status)));

  // A listed record shows its patient's name: the one it carries, else the patient's own record's
  // (named by the record or by its visit), so no list shows a bare id where a name exists.
  const named = (r) => {
    if (typeof r.patientName === 'string' && r.patientName.trim()) return r;
    const pid = r.patientId ?? visitsById.get(r.visitId)?.patientId;
    const p = pid === undefined || pid === null ? null : patients.patientById(store, String(pid));
    const name = p ? [p.firstName, p.lastName].filter((x) => typeof x === 'string' && x.trim()).join(' ') : '';
    return name ? { ...r, patientName: name } : r;
  };
  const namedList = (records, order, fields) => list(records.map(named), order, fields);
  const visitFields = ['id', 'patientId', 'patientName', 'status', 'createdAt'];
  const labFields = ['id', 'visitId', 'patientName', 'testsJson', 'urgency', 'status', 'createdAt'];
  const rules = {
    'widget:today-visits': () => ({ value: visitsToday.length }),
    'widget:daily-revenue': () => ({
      value: [...store.listAll('payments'), ...store.listAll('invoices/payments')]
        .filter((p) => here(p) && isToday(['paidAt', 'createdAt'])(p) && !PAYMENT_UNDONE.has(upper(p.status)))
        .reduce((sum, p) => sum + (number(p.amount) ?? 0), 0),
    }),
    // Counted from an index of the invoices' status and site (migration 9): a site's invoices can
    // run to tens of thousands, and this tile is asked for on every refresh of the home screen.
    'widget:open-invoices': () => ({
      value: store.db.prepare(
        `SELECT COUNT(*) AS n FROM records WHERE collection = 'invoices' AND parent_id = ''
           AND upper(trim(coalesce(data ->> '$.status', ''))) IN (${[...OPEN_INVOICE].map(() => '?').join(', ')})
           AND (${INVOICE_SITE} = ? OR ${INVOICE_SITE} IS NULL)`,
      ).get(...OPEN_INVOICE, String(siteId)).n,
    }),
    'widget:pending-labs': () => ({ value: labPending.length }),
    'widget:pending-referrals': () => ({
      value: store.listAll('referrals').filter((r) => here(r) && !REFERRAL_CLOSED.has(upper(r.status))).length,
    }),
    'widget:telemed-today': () => ({
      value: appointmentsToday.filter((a) => TELEMED.has(upper(a.type)) || TELEMED.has(upper(a.mode))).length,
    }),
    'widget:pharm-verify-queue': () => ({ value: toVerify.length }),
    'widget:pharm-dispense-queue': () => ({ value: pharmacy.dispenseQueueCount(store, siteId) }),
    'widget:pharm-low-stock': () => {
      const onHand = new Map();
      for (const batch of store.listAll('inventory').filter(here)) {
        onHand.set(batch.itemId, (onHand.get(batch.itemId) ?? 0) + (number(batch.qtyOnHand) ?? 0));
      }
      const low = store.listAll('items').filter((i) => here(i) && number(i.reorderLevel) !== null
        && (onHand.get(i.id) ?? 0) <= number(i.reorderLevel));
      return { value: low.length };
    },
    'widget:lab-pending-list': () => namedList(labPending, oldestFirst, labFields),
    'widget:lab-completed-count': () => ({
      value: labs.filter((l) => LAB_DONE.has(upper(l.status)) && isToday(['completedAt', 'resultedAt', 'updatedAt'])(l)).length,
    }),
    'widget:lab-walkin-count': () => ({
      value: labs.filter((l) => isToday(['createdAt'])(l) && !LAB_STOPPED.has(upper(l.status))
        && (l.walkIn === true || (!l.visitId && !l.patientId))).length,
    }),
    'widget:doctor-queue': () => ({ value: doctorQueue.length }),
    'widget:triage-pending': () => ({ value: visitsToday.filter((v) => TRIAGE_WAITING.has(upper(v.status))).length }),
    'widget:inpatient-count': () => ({
      value: store.listAll('admissions').filter((a) => here(a) && (upper(a.status) === 'ADMITTED'
        || (upper(a.status) === '' && !a.dischargedAt))).length,
    }),
    'widget:sla-summary': () => ({
      value: store.listAll('sla-items').filter((s) => here(s) && SLA_ALERT.has(upper(s.status))).length,
    }),
    'widget:appointments-today': () => ({ value: appointmentsToday.length }),
    'widget:visitor-count': () => ({
      value: store.listAll('visitors').filter((v) => here(v) && isToday(['issuedAt', 'createdAt'])(v)).length,
    }),
    'widget:recent-visits-list': () => namedList(visitsToday, newestFirst, visitFields),
    'widget:recent-lab-list': () => namedList(labPending, newestFirst, labFields),
    'widget:appt-list': () => namedList(appointmentsToday, (a, b) => apptTime(a).localeCompare(apptTime(b)),
      ['id', 'patientName', 'providerName', 'date', 'scheduledAt', 'type', 'status']),
    'widget:pharm-verify-list': () => namedList(toVerify, oldestFirst, ['id', 'visitId', 'patientName', 'status', 'createdAt']),
    'widget:doc-queue-list': () => namedList(doctorQueue, oldestFirst, visitFields),
  };

  const out = {};
  for (const key of tileKeys) if (rules[key]) out[key] = rules[key]();
  return out;
}

module.exports = { computeTiles, dayOf, localDate, LIST_LIMIT };
