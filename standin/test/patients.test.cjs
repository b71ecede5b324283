'use strict';
// The patient register's requests: the search with its total and filters,
// registration with a patient number, a patient's history, group accounts
// (refused to clinical roles) and the charge split with its ledger lines.

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { launchAgent, newWrapKey, api } = require('../testkit/harness.cjs');
const { startWorld } = require('../testkit/world.cjs');

test('patient register requests', async (t) => {
  const { root, dataDir, agent, bearers, as } = await startWorld(t, { roles: ['NURSE', 'CASHIER'] });
  const admin = as('ORG_ADMIN');

  await t.test('registration numbers patients; the search counts before the limit and filters', async () => {
    const missing = await admin('POST', '/api/patients', { body: { firstName: 'Only' } });
    assert.equal(missing.status, 400);
    const made = [];
    for (let i = 0; i < 55; i++) {
      const body = { firstName: i === 0 ? 'Grace' : `P${i}`, lastName: 'Okello', sex: i % 2 ? 'M' : 'F' };
      if (i % 5 === 0) Object.assign(body, { insuranceName: 'Jubilee', email: `p${i}@x.test` });
      const res = await admin('POST', '/api/patients', { body });
      assert.equal(res.status, 201);
      made.push(res.body);
    }
    assert.match(made[0].patientCode, /^[A-Z]+-000001$/);
    assert.equal(made[0].patientNumber, made[0].patientCode);
    assert.notEqual(made[1].patientCode, made[0].patientCode);
    assert.ok(made[0].siteId);

    const all = (await admin('GET', '/api/patients')).body;
    assert.equal(all.total, 55);
    assert.equal(all.patients.length, 50);
    assert.equal(all.patients[0].id, made[54].id, 'newest first');
    assert.equal((await admin('GET', '/api/patients?q=grace%20okello')).body.total, 1);
    assert.equal((await admin('GET', '/api/patients?search=GRA&limit=8')).body.patients[0].firstName, 'Grace');
    assert.equal((await admin('GET', `/api/patients?q=${made[3].patientCode}`)).body.total, 1);
    assert.equal((await admin('GET', '/api/patients?sex=F&insured=true')).body.total, 6);
    assert.equal((await admin('GET', '/api/patients?hasEmail=false&limit=0')).body.total, 44);
    assert.equal((await admin('GET', '/api/patients?q=%25')).body.total, 0, 'a % is text, not a pattern');
    assert.equal((await admin('GET', '/api/patients?insured=maybe')).status, 400);

    const patched = await admin('PATCH', `/api/patients/${made[0].id}`, { body: { phone: '0772000111' } });
    assert.equal(patched.body.phone, '0772000111');
    assert.equal(patched.body.patientCode, made[0].patientCode);
    assert.equal((await admin('GET', '/api/patients?q=0772000111')).body.total, 1);

    const counts = (await admin('GET', '/api/admin/patient-counts-by-site')).body.sites;
    assert.equal(counts.reduce((s, c) => s + c.count, 0), 55);
    const trends = (await admin('GET', '/api/admin/patient-registration-trends?months=12')).body;
    assert.equal(trends.data.length, 12);
    assert.equal(trends.data.at(-1)[trends.sites[0].siteCode] + (trends.sites[1] ? trends.data.at(-1)[trends.sites[1].siteCode] : 0), 55);
  });

  await t.test('group accounts: refused to nurses; a charge writes ledger lines and pays the invoice', async () => {
    const patient = (await admin('POST', '/api/patients', { body: { firstName: 'Ruth', lastName: 'Atim', sex: 'F' } })).body;
    const { Store } = require('../backend/store.cjs');
    const { seedGroupAccount } = require('../backend/domains/billing/api.cjs');
    // The billing records the charge works on: an invoice and two family accounts.
    await agent.request('shutdown');
    const store = new Store(path.join(dataDir, 'records.sqlite'));
    const at = new Date().toISOString();
    store.insert('invoices', '', { id: 'I1', invoiceNumber: 'INV-1', patientId: patient.id, siteId: patient.siteId, status: 'ISSUED', totalAmount: 10000,
      items: [{ id: 'L1', description: 'Consultation', quantity: 1, unitPrice: 10000, lineTotal: 10000 }], createdAt: at, updatedAt: at });
    for (const [id, balance] of [['G1', 4000], ['G2', 20000]]) {
      seedGroupAccount(store, { id, name: id, type: 'FAMILY', status: 'ACTIVE', balance, creditLimit: 0, memberPatientIds: [patient.id], createdAt: at, updatedAt: at });
    }
    store.close();
    const again = launchAgent(t, root);
    const ready2 = await again.start(newWrapKey());
    const call = (role) => (method, urlPath, opts) => api(ready2, method, urlPath, { bearer: bearers[role], ...opts });

    const refused = await call('NURSE')('GET', `/api/group-accounts/by-patient/${patient.id}`);
    assert.equal(refused.status, 403);
    assert.match(refused.body.message, /403/);
    assert.equal((await call('CASHIER')('GET', `/api/group-accounts/by-patient/${patient.id}`)).body.length, 2);

    const tooMuch = await call('CASHIER')('POST', '/api/group-accounts/charge-split', {
      body: { invoiceId: 'I1', patientId: patient.id, allocations: [{ accountId: 'G1', amount: 5000 }] } });
    assert.equal(tooMuch.status, 400, 'more than the account has available');
    const ok = await call('CASHIER')('POST', '/api/group-accounts/charge-split', {
      body: { invoiceId: 'I1', patientId: patient.id, allocations: [{ accountId: 'G1', amount: 4000 }, { accountId: 'G2', amount: 6000, notes: 'split' }] } });
    assert.equal(ok.status, 201);
    const invoices = (await call('CASHIER')('GET', `/api/patients/${patient.id}/invoices`)).body;
    assert.deepEqual([invoices[0].status, invoices[0].totalPaid, invoices[0].balance], ['PAID', 10000, 0]);
    const ledger = (await call('CASHIER')('GET', '/api/group-accounts/G2/transactions')).body;
    assert.equal(ledger.length, 2, 'the charge and the opening balance');
    assert.deepEqual([ledger[0].type, ledger[0].amount, ledger[0].balanceAfter, ledger[0].invoiceNumber, ledger[0].patientName],
      ['CHARGE', 6000, 14000, 'INV-1', 'Ruth Atim']);
    assert.ok(ledger[0].performerName);
    const twice = await call('CASHIER')('POST', '/api/group-accounts/charge-split', {
      body: { invoiceId: 'I1', patientId: patient.id, allocations: [{ accountId: 'G2', amount: 1 }] } });
    assert.equal(twice.status, 400, 'nothing left to pay');
  });
});

test('a patient with no visits may be deleted and one with visits stays; administrators add to the disease catalogue', async (t) => {
  const { main, as } = await startWorld(t);
  const admin = as('ORG_ADMIN');
  const lone = (await admin('POST', '/api/patients', { body: { firstName: 'Lone', lastName: 'Entry', siteId: main } })).body;
  const seen = (await admin('POST', '/api/patients', { body: { firstName: 'Seen', lastName: 'Before', siteId: main } })).body;
  assert.equal((await admin('POST', '/api/visits', { body: { patientId: seen.id, siteId: main } })).status, 201);
  assert.equal((await admin('DELETE', `/api/patients/${lone.id}`)).status, 200);
  assert.equal((await admin('GET', `/api/patients/${lone.id}`)).status, 404);
  const kept = await admin('DELETE', `/api/patients/${seen.id}`);
  assert.deepEqual([kept.status, kept.body.code], [409, 'PATIENT_ON_RECORD']);
  assert.equal((await admin('GET', `/api/patients/${seen.id}`)).status, 200);
  // The disease catalogue the diagnosis search reads is kept by the administrators.
  const disease = await admin('POST', '/api/disease-catalog', { body: { name: 'Malaria, uncomplicated', icdCode: 'B54' } });
  assert.equal(disease.status, 201, JSON.stringify(disease.body));
});
