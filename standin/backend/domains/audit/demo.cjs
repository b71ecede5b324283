'use strict';
// The demo's audit area: a month of trail (sign-ins and changes by the staff, the cashier's
// supervised voids and reductions approved by the accountant, a refund, a merge, a visit deleted),
// records held back by the online service in every status, and incidents at both sites in every
// status. Fixed ids throughout (other areas' records named by theirs), so a second run adds nothing.

const { record } = require('./trail.cjs');
const { DECISIONS, COLLECTION: HELD } = require('./review.cjs');
const { COLLECTION: INCIDENTS, STATUSES } = require('./incidents.cjs');

const DAY = 86_400_000;

// A small deterministic sequence, so the month reads the same on every machine.
function sequence(seed) {
  let x = seed;
  return (n) => {
    x = (x * 1_103_515_245 + 12_345) % 2_147_483_648;
    return x % n;
  };
}

function seedTrail({ store, now, sites, accounts }) {
  const pick = sequence(45);
  const staff = ['DOCTOR', 'NURSE', 'RECEPTION', 'CASHIER', 'LAB_TECHNICIAN', 'PHARMACIST', 'ACCOUNTANT', 'SITE_ADMIN', 'MIDWIFE', 'CONSULTANT']
    .map((r) => accounts[r]).filter(Boolean);
  if (staff.length === 0) return 0;
  const changes = [
    ['CREATED', 'patient', 'bill-p00'], ['UPDATED', 'patient', 'bill-p00'], ['CREATED', 'visit', 'demo-visit-1'],
    ['STATUS_CHANGED', 'visit', 'demo-visit-1'], ['CREATED', 'invoice', 'demo-inv-'], ['CREATED', 'payment', 'demo-pay-'],
    ['CREATED', 'lab_order', 'demo-lab-'], ['UPDATED', 'prescription_item', 'demo-rx-'], ['CREATED', 'stock_movement', 'demo-move-'],
  ];
  let n = 0;
  const add = (entry) => {
    record(store, { ...entry, id: `demo-audit-${n}`, ip: '192.168.1.' + (10 + (n % 40)) });
    n++;
  };
  for (let day = 30; day >= 0; day--) {
    const dayStart = now - day * DAY - (now % DAY) + 5 * 3_600_000;
    const at = (minutes) => new Date(Math.min(now - 60_000, dayStart + minutes * 60_000)).toISOString();
    for (const [i, user] of staff.entries()) {
      const site = user.siteIds?.[1] && pick(4) === 0 ? user.siteIds[1] : sites.main.id;
      add({ action: 'LOGIN', entity: 'users', entityId: user.id, user, siteId: site, createdAt: at(i * 3), meta: { via: 'online' } });
    }
    for (let k = 0; k < 60; k++) {
      const user = staff[pick(staff.length)];
      const [action, entity, base] = changes[pick(changes.length)];
      const entityId = `${base}${1 + pick(7)}`;
      const after = action === 'STATUS_CHANGED' ? { status: ['WAITING', 'IN_CONSULTATION', 'COMPLETED'][pick(3)] } : { note: `Change ${k}` };
      const before = action === 'CREATED' ? null : { ...after, note: action === 'STATUS_CHANGED' ? undefined : 'Earlier text', status: after.status ? 'WAITING' : undefined };
      add({ action, entity, entityId, user, siteId: sites.main.id, createdAt: at(40 + k * 9), before: before && JSON.parse(JSON.stringify(before)), after,
        meta: { method: action === 'CREATED' ? 'POST' : 'PATCH' } });
    }
    const cashier = accounts.CASHIER;
    const approver = accounts.ACCOUNTANT;
    if (cashier && approver && day <= 10) {
      for (let v = 0; v < 2; v++) {
        add({ action: v === 0 ? 'VOID_ITEM' : 'REDUCE_QTY', entity: 'invoice', entityId: `demo-inv-${1 + pick(7)}`, user: cashier,
          siteId: sites.main.id, approvedByUserId: approver.id, createdAt: at(300 + v * 45),
          meta: { reason: v === 0 ? 'Charged twice at the counter' : 'Fewer tablets given', supervisorName: approver.fullName },
          ...(v === 1 ? { before: { quantity: 10 }, after: { quantity: 6 } } : {}) });
      }
    }
    if (day === 6 && cashier && approver) {
      add({ action: 'REFUND_PROCESSED', entity: 'invoice', entityId: 'demo-inv-3', user: cashier, siteId: sites.main.id,
        approvedByUserId: approver.id, createdAt: at(200), meta: { reason: 'Test not done', amount: '15000.00', method: 'CASH' } });
    }
    if (day === 12 && accounts.RECORDS_OFFICER) {
      add({ action: 'PATIENT_MERGED', entity: 'patient', entityId: 'bill-p006', user: accounts.RECORDS_OFFICER, siteId: sites.main.id,
        createdAt: at(150), before: { patientCode: 'P-0106' }, after: { mergedInto: 'bill-p002' }, meta: { reason: 'Registered twice' } });
    }
    if (day === 4 && accounts.SITE_ADMIN) {
      add({ action: 'DELETE_VISIT', entity: 'visit', entityId: 'demo-visit-99', user: accounts.SITE_ADMIN, siteId: sites.main.id,
        createdAt: at(250), before: { visitCode: 'V-0099', status: 'WAITING' }, meta: { reason: 'Opened for the wrong patient' } });
    }
  }
  return n;
}

function seedHeld({ store, now, sites }) {
  const main = sites.main;
  const iso = (msAgo) => new Date(now - msAgo).toISOString();
  const rows = [
    ['AWAITING_REVIEW', 'patients', { fieldsSent: ['firstName', 'lastName', 'dateOfBirth', 'phone'] }, 'New patient from the clinic laptop'],
    ['READY', 'visits', { changes: [{ field: 'visitType', from: 'OPD', to: 'ANC' }] }, null],
    ['READY', 'patients', { changes: [{ field: 'phone', from: '0772 100200', to: '0701 300400' }] }, null],
    ['MISSING_DEPENDENCY', 'lab_results', { fieldsSent: ['labOrderId', 'results'] }, 'Its lab request has not arrived yet'],
    ['DUPLICATE_SUSPECTED', 'patients', { changes: [{ field: 'lastName', from: null, to: 'Nakato' }] }, 'Same name and birth date as P-0012'],
    ['CONFLICT', 'patients', { changes: [{ field: 'phone', from: '0772 555111', to: '0752 000999' }, { field: 'village', from: 'Namakwekwe', to: null }] },
      'Changed online and here since the last sync'],
    ['CONFLICT', 'invoices', { changes: [{ field: 'status', from: 'PAID', to: 'PARTIALLY_PAID' }] }, 'Paid online and here'],
    ['DEFERRED', 'appointments', { fieldsSent: ['scheduledAt', 'providerId'] }, 'Provider not set up online'],
    ['APPLIED', 'payments', { changes: [{ field: 'amount', from: null, to: '20000.00' }] }, null],
    ['REJECTED', 'prescription_items', { fieldsSent: ['itemId', 'quantity'] }, 'Drug not in the catalogue'],
  ];
  let filed = 0;
  rows.forEach(([status, entity, content, reason], i) => {
    const id = `demo-held-${i + 1}`;
    if (store.get(HELD, '', id)) return;
    const submitted = iso((i + 1) * 5 * 3_600_000);
    const history = [];
    if (status === 'DEFERRED') history.push({ at: iso(i * 3_600_000), action: DECISIONS.defer.history, by: 'Demo Site Admin', reason: 'Waiting for the provider' });
    if (status === 'APPLIED') history.push({ at: iso(i * 3_600_000), action: DECISIONS.merge.history, by: 'Demo Org Admin' });
    if (status === 'REJECTED') history.push({ at: iso(i * 3_600_000), action: DECISIONS.reject.history, by: 'Demo Org Admin', reason: 'Prescribed in error' });
    store.insert(HELD, '', {
      id, siteId: i === 7 && sites.other ? sites.other.id : main.id, siteName: i === 7 && sites.other ? sites.other.name : main.name,
      entity, status, author: ['Demo Nurse', 'Demo Reception', 'Demo Doctor', 'Demo Cashier'][i % 4], originalCreatedAt: iso((i + 1) * 6 * 3_600_000),
      submittedAt: submitted, attempts: history.length, reason: reason ?? undefined, version: 1 + history.length, canApply: status === 'READY',
      ...content, history, createdAt: submitted, updatedAt: submitted,
    });
    filed++;
  });
  return filed;
}

function seedIncidents({ store, now, sites, accounts }) {
  const reporter = accounts.NURSE ?? accounts.SITE_ADMIN;
  const rows = [
    ['Medication Error', 'HIGH', 'Wrong dose drawn up; caught before giving.', 'OPEN', 'main', 1],
    ['Patient Fall', 'MEDIUM', 'Patient slipped in the OPD corridor.', 'INVESTIGATING', 'main', 3],
    ['Needle Stick', 'HIGH', 'Needle stick while recapping in the lab.', 'RESOLVED', 'main', 6],
    ['Equipment Failure', 'LOW', 'Ward 2 suction machine not working.', 'CLOSED', 'main', 12],
    ['Specimen Handling', 'CRITICAL', 'Blood sample unlabelled at reception.', 'OPEN', 'other', 2],
    ['Patient Complaint', 'LOW', 'Long wait at the cashier.', 'INVESTIGATING', 'other', 4],
    ['Billing Error', 'MEDIUM', 'Consultation charged twice.', 'RESOLVED', 'other', 8],
    ['Safety Hazard', 'MEDIUM', 'Wet floor near the pharmacy without a sign.', 'CLOSED', 'other', 15],
  ];
  let filed = 0;
  rows.forEach(([category, severity, description, status, where, daysAgo], i) => {
    const site = where === 'other' ? sites.other : sites.main;
    const id = `demo-incident-${i + 1}`;
    if (!site || store.get(INCIDENTS, '', id)) return;
    const created = new Date(now - daysAgo * DAY).toISOString();
    const history = [];
    for (let s = 1; s <= STATUSES.indexOf(status); s++) {
      history.push({ from: STATUSES[s - 1], to: STATUSES[s], at: new Date(now - daysAgo * DAY + s * 3_600_000).toISOString(),
        byId: accounts.SITE_ADMIN?.id ?? null, byName: accounts.SITE_ADMIN?.fullName ?? '' });
    }
    store.insert(INCIDENTS, '', {
      id, siteId: site.id, category, severity, description, status, reportedById: reporter?.id ?? null, reportedByName: reporter?.fullName ?? '',
      history, createdAt: created, updatedAt: history.at(-1)?.at ?? created,
    });
    filed++;
  });
  return filed;
}

function seedDemo({ store, at, sites, accounts }) {
  const now = Date.parse(at);
  const trail = store.db.prepare("SELECT COUNT(*) AS n FROM audit_log WHERE id LIKE 'demo-audit-%'").get().n > 0 ? 0
    : seedTrail({ store, now, sites, accounts });
  const held = seedHeld({ store, now, sites });
  const incidents = seedIncidents({ store, now, sites, accounts });
  if (!trail && !held && !incidents) return [];
  return [`Audit: ${trail} trail entries over a month, ${held} held records for review, ${incidents} incidents at both sites.`];
}

module.exports = { seedDemo };
