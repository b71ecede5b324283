'use strict';
// The wards' and the theatre's rules on small sets of records: each broken set names the rule
// and its records; the set beside it that obeys passes.

const test = require('node:test');
const assert = require('node:assert/strict');
const { scratchStore } = require('../testkit/world.cjs');
const { loadRules, checkDatabase } = require('../backend/rules.cjs');

const rules = loadRules().filter((r) => r.area === 'inpatient' || r.area === 'theatre');
const at = '2026-03-02T12:00:00.000Z';
const HOUR = 3_600_000;
const fromNow = (hours) => new Date(Date.now() + hours * HOUR).toISOString();

// The site and patient every fixture names, so that only the rule a case is about breaks.
const KNOWN = { sites: [{ id: 's1' }], patients: [{ id: 'p1', siteId: 's1' }] };

function brokenBy(t, records) {
  const store = scratchStore(t);
  for (const [collection, rows] of Object.entries({ ...KNOWN, ...records })) {
    for (const r of rows) store.insert(collection, r.parent ?? '', { createdAt: at, updatedAt: at, ...r });
  }
  return checkDatabase(store.db, rules).map((b) => [b.rule, b.records]);
}

const ward = { id: 'w1', siteId: 's1', name: 'Medical Ward', dailyRate: 50000 };
const bed = (id, status, extra = {}) => ({ id, wardId: 'w1', siteId: 's1', bedNumber: id, status, ...extra });
const visit = { id: 'v1', patientId: 'p1', siteId: 's1' };
const stay = (id, bedId, extra = {}) => ({ id, patientId: 'p1', visitId: 'v1', siteId: 's1', wardId: 'w1', wardName: 'Medical Ward', bedId,
  status: 'ADMITTED', admissionDate: fromNow(-2), dailyRate: 50000, ...extra });
const hold = (id, bedId, extra = {}) => ({ id, bedId, siteId: 's1', status: 'ACTIVE', createdAt: fromNow(-2), expiresAt: fromNow(10), ...extra });
const settings = {
  id: 'org', approved: true, aldrete: { minWard: 8, minHome: 9 },
  wording: { SIGN_IN: [{ key: 'identity', label: 'Identity' }, { key: 'consent', label: 'Consent' }], TIME_OUT: [{ key: 'team', label: 'Team' }], SIGN_OUT: [] },
};
const phase = (bookingId, name, items) => ({ id: `${bookingId}-${name}`, parent: bookingId, booking_id: bookingId, phase: name, items_json: items,
  completed_at: at, voided_at: null });

test('the wards and theatre rules name what breaks them', async (t) => {
  const cases = [
    ['two patients in one bed', { wards: [ward], beds: [bed('b1', 'OCCUPIED')], visits: [visit], admissions: [stay('a1', 'b1'), stay('a2', 'b1')] },
      ['a bed holds at most one admitted patient']],
    ['a freed bed with a patient still in it', { wards: [ward], beds: [bed('b1', 'AVAILABLE')], visits: [visit], admissions: [stay('a1', 'b1')] },
      ['a bed is OCCUPIED exactly when an admitted patient lies in it']],
    // Judged against now, not against when the hold was made.
    ['a hold past its end still reserving', { wards: [ward], beds: [bed('b1', 'RESERVED', { holdId: 'h1' })],
      'bed-holds': [hold('h1', 'b1', { expiresAt: fromNow(-1) })] }, ['a hold past its expiry reserves nothing']],
    ['a held bed set free by hand', { wards: [ward], beds: [bed('b1', 'AVAILABLE')], 'bed-holds': [hold('h1', 'b1')] },
      ['a bed is held exactly when one active hold names it, and is RESERVED while held']],
    ['a hold on a deleted bed', { wards: [ward], beds: [], 'bed-holds': [hold('h1', 'gone')] }, ['no active hold names a missing bed']],
    ['an admission without a visit', { wards: [ward], beds: [bed('b1', 'OCCUPIED')], visits: [visit], admissions: [stay('a1', 'b1', { visitId: null })] },
      ['every admission has a visit of its own patient']],
    ['a ward day billed at another ward\'s rate', { wards: [ward], beds: [bed('b1', 'OCCUPIED')], visits: [visit], admissions: [stay('a1', 'b1')],
      invoices: [{ id: 'i1', visitId: 'v1', status: 'ISSUED', items: [{ id: 'l1', description: 'Ward Stay — Medical Ward (1 day)', quantity: 1,
        unitPrice: 60000, lineTotal: 60000, sourceRef: 'admission:a1' }] }] },
      ["an admission's ward-stay lines bill each part of the stay at most its days, at its ward's rate and under its name"]],
    // The last item of a passed phase left unticked.
    ['an operation under way with an item of Sign In unticked', { 'theatre-safety-settings': [settings],
      'theatre-bookings': [{ id: 'bk1', status: 'IN_PROGRESS', site_id: 's1' }],
      'theatre-checklists': [phase('bk1', 'SIGN_IN', { identity: true, consent: false }), phase('bk1', 'TIME_OUT', { team: true })] },
      ['an operation in progress or completed has every item of the approved wording ticked in each phase it passed']],
    ['a cancelled operation still billed', { 'theatre-bookings': [{ id: 'bk1', status: 'CANCELLED', site_id: 's1', invoice: { invoiceId: 'i1' } }],
      invoices: [{ id: 'i1', visitId: 'v1', status: 'ISSUED', items: [{ id: 'l1', quantity: 1, unitPrice: 1500000, lineTotal: 1500000,
        sourceRef: 'theatre-booking:bk1' }] }] }, ['a cancelled booking has no unpaid line']],
    ['a released body whose fee is not charged', { 'mortuary-admissions': [{ id: 'm1', status: 'RELEASED', siteId: 's1',
      release: { storageDays: 2, storageFeesUgx: 40000 } }] }, ['a mortuary release with a storage fee has its line, at the fee']],
  ];
  for (const [what, records, expected] of cases) {
    assert.deepEqual(brokenBy(t, records).map(([rule]) => rule), expected, what);
  }

  const obeying = {
    wards: [ward], visits: [visit], admissions: [stay('a1', 'b1')],
    beds: [bed('b1', 'OCCUPIED'), bed('b2', 'RESERVED', { holdId: 'h1' }), bed('b3', 'RESERVED')],
    'bed-holds': [hold('h1', 'b2'), hold('h0', 'b3', { status: 'EXPIRED', expiresAt: fromNow(-1) })],
    'theatre-safety-settings': [settings],
    'theatre-bookings': [{ id: 'bk1', status: 'IN_PROGRESS', site_id: 's1' }, { id: 'bk2', status: 'IN_PROGRESS', site_id: 's1', gate_enforced: false }],
    'theatre-checklists': [phase('bk1', 'SIGN_IN', { identity: true, consent: true }), phase('bk1', 'TIME_OUT', { team: true })],
  };
  assert.deepEqual(brokenBy(t, obeying), []);
});
