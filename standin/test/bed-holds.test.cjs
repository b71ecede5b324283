'use strict';
// Beds held for network referrals against the demo organisation: a held bed keeps its hold (no
// status change, no deletion of it or its ward), an arrival is admitted only into the bed still
// held for it and gets a visit to chart and bill on, and a hold past its end gives its bed back.

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { tempDir, launchAgent, newWrapKey, api } = require('../testkit/harness.cjs');
const { seedDemo, withRecords } = require('../testkit/world.cjs');
const { signIn, addAccount } = require('../testkit/accounts.cjs');

const PASSWORD = 'demo bed holds password';

test('bed holds', async (t) => {
  const root = tempDir(t);
  const dataDir = path.join(root, 'data');
  const seeded = seedDemo(dataDir, PASSWORD);
  assert.equal(seeded.status, 0, seeded.stderr);
  await addAccount(dataDir, { email: 'siteadmin@beds.test', password: PASSWORD, role: 'SITE_ADMIN' });
  const ready = await launchAgent(t, root).start(newWrapKey());
  const as = async (email) => {
    const bearer = (await signIn(ready, email, PASSWORD)).accessToken;
    return (method, urlPath, body) => api(ready, method, urlPath, { bearer, ...(body ? { body } : {}) });
  };
  const nurse = await as('nurse@demo.veltora.test');
  const setup = await as('siteadmin@beds.test');
  const held = 'demo-bed-mat-03';
  const hold = 'demo-hold-1';
  const holdOf = async () => (await nurse('GET', '/api/inpatients/reservations')).body.active.find((h) => h.id === hold);

  await t.test('a held bed is neither set free nor deleted, nor its ward; the hold stays', async () => {
    for (const [method, urlPath, body] of [
      ['PATCH', `/api/beds/${held}`, { bedNumber: 'MAT-03', status: 'AVAILABLE' }],
      ['PATCH', `/api/beds/${held}`, { bedNumber: 'MAT-03', status: 'MAINTENANCE' }],
      ['DELETE', `/api/beds/${held}`],
      ['DELETE', '/api/wards/demo-ward-mat'],
    ]) {
      const res = await setup(method, urlPath, body);
      assert.equal(res.status, 409, `${method} ${urlPath} ${JSON.stringify(body ?? '')}`);
    }
    assert.equal((await nurse('GET', `/api/beds/${held}`)).body.status, 'RESERVED');
    assert.ok(await holdOf(), 'the hold is still active');
    // The number may still change; the set-up dialog sends the status it read.
    assert.equal((await setup('PATCH', `/api/beds/${held}`, { bedNumber: 'MAT-03', status: 'RESERVED' })).status, 200);
  });

  await t.test('an arrival is admitted into the held bed on a visit its chart and bill use', async () => {
    const found = (await nurse('GET', '/api/patients/search?q=a&limit=40')).body.patients;
    let patient = null;
    for (const p of found) {
      const open = (await nurse('GET', `/api/patients/${p.id}/active-admission`)).body;
      if (!open?.id) { patient = p; break; }
    }
    assert.ok(patient, 'a demo patient not admitted');
    const res = await nurse('POST', `/api/inpatients/reservations/${hold}/arrive`, { patientId: patient.id });
    assert.equal(res.status, 201, JSON.stringify(res.body));
    assert.ok(res.body.visitId, 'the arrival has a visit');
    const visit = (await nurse('GET', `/api/visits/${res.body.visitId}`)).body;
    assert.equal(visit.patientId, patient.id);
    const note = await nurse('POST', '/api/nursing-notes', { admissionId: res.body.id, nurseId: null, noteType: 'GENERAL', content: 'Arrived by ambulance' });
    assert.equal(note.status, 201);
    const invoiced = await nurse('POST', `/api/inpatients/${res.body.id}/finalize-invoice`);
    assert.equal(invoiced.status, 200, JSON.stringify(invoiced.body));
    assert.ok(invoiced.body.invoiceNumber);
  });

  await t.test('a hold past its end gives its bed back to the ward at the next read', async () => {
    const bed = (await nurse('GET', '/api/wards/demo-ward-surg/beds')).body.find((b) => b.status === 'AVAILABLE');
    const made = await nurse('POST', '/api/inpatients/reservations', { referralId: 'demo-nref-1', bedId: bed.id, holdHours: 1 });
    assert.equal(made.status, 201, JSON.stringify(made.body));
    withRecords(dataDir, (store) => {
      const h = store.get('bed-holds', '', made.body.id);
      store.update('bed-holds', '', { ...h, expiresAt: new Date(Date.now() - 60_000).toISOString() });
    });
    const after = (await nurse('GET', '/api/wards/demo-ward-surg/beds')).body.find((b) => b.id === bed.id);
    assert.equal(after.status, 'AVAILABLE');
    assert.equal('holdId' in after, false);
  });
});
