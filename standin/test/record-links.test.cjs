'use strict';
// The rules of links between records, as the areas state them: a record of a site names one that
// exists, and a visit, invoice, admission, referral or form answer names a patient or record that
// exists, the same patient throughout. One small set of records breaks each once.

const test = require('node:test');
const assert = require('node:assert/strict');
const { scratchStore } = require('../testkit/world.cjs');
const { checkDatabase } = require('../backend/rules.cjs');

test('the links rules name each record that names a missing site, patient or record, or another patient', (t) => {
  const store = scratchStore(t);
  const at = { createdAt: '2026-03-02T12:00:00Z', updatedAt: '2026-03-02T12:00:00Z' };
  const put = (collection, record, parent = '') => store.insert(collection, parent, { ...at, ...record });
  put('sites', { id: 'S1', name: 'Main' });
  put('patients', { id: 'P1', siteId: 'S1' });
  put('patients', { id: 'P2', siteId: 'S1' });
  put('visits', { id: 'V1', siteId: 'S1', patientId: 'P1' });
  put('visits', { id: 'V-walkin', siteId: 'S1', patientId: null });
  // The faults, one each.
  put('patients', { id: 'P-nowhere', siteId: null });
  put('patients', { id: 'P-gone-site', siteId: 'S9' });
  put('equipment', { id: 'E1', siteId: 'S9' });
  put('visits', { id: 'V-nobody', siteId: 'S1', patientId: 'P404' });
  put('invoices', { id: 'I-other', siteId: 'S1', visitId: 'V1', patientId: 'P2' });
  put('invoices', { id: 'I-walkin', siteId: 'S1', visitId: 'V-walkin', patientId: null });
  put('invoices/payments', { id: 'PAY1', invoiceId: 'I404' }, 'I404');
  put('admissions', { id: 'A1', siteId: 'S1', patientId: 'P1', visitId: 'V404' });
  put('referrals', { id: 'R1', patientId: 'P404' });
  put('config-form-responses', { id: 'F1', entity_type: 'VISIT', entity_id: 'V404' });
  put('config-form-responses', { id: 'F2', entity_type: 'VISIT', entity_id: 'V1' });

  // Other rules of these areas may also speak of these records; the links rules are the ones
  // that say what a record names.
  const links = checkDatabase(store.db).filter(({ rule }) => /names|belongs to/.test(rule));
  const named = (area) => links.filter((b) => b.area === area).flatMap((b) => b.records.map((r) => Object.values(r)[0])).sort();
  const expected = {
    billing: ['I-other', 'PAY1'], frontdesk: ['R1'], inpatient: ['A1'], orgsetup: ['E1', 'F1', 'P-gone-site'],
    patients: ['P-gone-site', 'P-nowhere'], visits: ['V-nobody'],
  };
  for (const [area, ids] of Object.entries(expected)) assert.deepEqual(named(area), ids, area);
  assert.deepEqual(links.map((b) => b.area).filter((area) => !(area in expected)), []);
});
