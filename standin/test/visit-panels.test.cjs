'use strict';
// What a visit's billing panel and alert banner read from the demo seed: the
// wards with their daily rates, the admitted patient's ward and admission
// time, the invoice charged to two family accounts, and the visit's alerts
// (acknowledged ones still listed).

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDemoWorld } = require('../testkit/world.cjs');

const PASSWORD = 'demo password for panels';

test('visit panels on the demo seed', async (t) => {
  const { as } = await startDemoWorld(t, { password: PASSWORD, who: ['cashier', 'nurse'] });

  const visit = (await as('cashier')('GET', '/api/visits/bill-ward-v1')).body;
  const [invoice] = visit.invoices;
  assert.deepEqual([invoice.id, invoice.status, invoice.balance], ['bill-ward-inv', 'ISSUED', 100000]);

  const wards = (await as('cashier')('GET', `/api/wards?site_id=${visit.siteId}`)).body;
  assert.deepEqual(wards.map((w) => [w.name, w.dailyRate]),
    [['Medical Ward', 50000], ['General Ward', 45000], ['Surgical Ward', 60000], ['Maternity Ward', 50000],
      ['Paediatric Ward', undefined], ['Private Wing', '150000']]);
  assert.deepEqual((await as('cashier')('GET', '/api/wards?site_id=elsewhere')).body, []);

  const admission = (await as('cashier')('GET', `/api/patients/${visit.patientId}/active-admission`)).body;
  assert.equal(admission.wardId, 'demo-ward-general');
  const hours = (Date.now() - Date.parse(admission.admissionDate)) / 3600_000;
  assert.ok(hours >= 30 && hours < 31, `admitted ${hours} hours ago`);

  const accounts = (await as('cashier')('GET', `/api/group-accounts/by-patient/${visit.patientId}`)).body;
  assert.deepEqual(accounts.map((a) => a.id).sort(), ['bill-ga-family1', 'bill-ga-family2']);
  const charged = await as('cashier')('POST', '/api/group-accounts/charge-split', { body: {
    invoiceId: invoice.id, patientId: visit.patientId,
    allocations: [{ accountId: 'bill-ga-family1', amount: 60000 }, { accountId: 'bill-ga-family2', amount: 40000, notes: 'March' }],
  } });
  assert.equal(charged.status, 201, JSON.stringify(charged.body));
  const after = (await as('cashier')('GET', '/api/visits/bill-ward-v1')).body.invoices[0];
  assert.deepEqual([after.status, after.balance], ['PAID', 0]);

  const alerts = (await as('nurse')('GET', '/api/critical-alerts/by-visit/demo-lab-v-3')).body.data;
  assert.deepEqual(alerts.map((a) => [a.parameter, a.status]), [['Potassium', 'OPEN'], ['Sodium', 'OPEN']]);
  await as('nurse')('POST', '/api/critical-alerts/demo-alert-k/acknowledge', { body: { note: '' } });
  const later = (await as('nurse')('GET', '/api/critical-alerts/by-visit/demo-lab-v-3')).body.data;
  assert.deepEqual(later.map((a) => [a.parameter, a.status]), [['Potassium', 'ACKNOWLEDGED'], ['Sodium', 'OPEN']]);
});
