'use strict';
// The operating theatre against the demo organisation: the start gate under the safety checklist,
// the checklist, score and discharge rules, voids, settings and their approval, consumables and one
// invoice per booking, and roles without the theatre grant refused with nothing written.

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { tempDir, launchAgent, newWrapKey, api } = require('../testkit/harness.cjs');
const { seedDemo, startDemoWorld } = require('../testkit/world.cjs');
const { signIn, addAccount } = require('../testkit/accounts.cjs');

const PASSWORD = 'demo theatre password';

test('theatre', async (t) => {
  const root = tempDir(t);
  const dataDir = path.join(root, 'data');
  const seeded = seedDemo(dataDir, PASSWORD);
  assert.equal(seeded.status, 0, seeded.stderr);
  // The demo's doctor and administrators sign in with a code; these two do not.
  await addAccount(dataDir, { email: 'director@theatre.test', password: PASSWORD, role: 'MEDICAL_DIRECTOR' });
  await addAccount(dataDir, { email: 'doctor@theatre.test', password: PASSWORD, role: 'DOCTOR' });
  await addAccount(dataDir, { email: 'siteadmin@theatre.test', password: PASSWORD, role: 'SITE_ADMIN' });
  const agent = launchAgent(t, root);
  const ready = await agent.start(newWrapKey());
  const as = async (role) => {
    const bearer = (await signIn(ready, role.includes('@') ? role : `${role}@demo.veltora.test`, PASSWORD)).accessToken;
    return (method, urlPath, body) => api(ready, method, urlPath, { bearer, ...(body ? { body } : {}) });
  };
  const nurse = await as('nurse');
  const doctor = await as('doctor@theatre.test');
  const director = await as('director@theatre.test');
  const siteAdmin = await as('siteadmin@theatre.test');
  const cashier = await as('cashier');

  const sites = (await nurse('GET', '/api/sites')).body;
  const siteId = (sites.rows ?? sites.data ?? sites)[0].id;

  await t.test('a booking starts only once Sign In and Time Out are completed with a named team', async () => {
    const made = await nurse('POST', '/api/theatre/bookings', { patientId: 'demo-pat-6', procedureId: 'demo-proc-1', theatreId: null,
      surgeonUserId: null, scheduledFor: '2026-03-03T06:30:00.000Z', notes: null, siteId });
    assert.equal(made.status, 201, JSON.stringify(made.body));
    const id = made.body.id;
    let safety = (await nurse('GET', `/api/theatre/bookings/${id}/safety`)).body;
    assert.deepEqual(safety.gate, { enforced: true, missing: ['Sign In', 'Time Out'] });
    assert.equal((await nurse('PATCH', `/api/theatre/bookings/${id}/status`, { status: 'IN_PROGRESS' })).status, 409);

    const items = (phase) => Object.fromEntries(safety.settings.wording[phase].map((i) => [i.key, true]));
    const team = [{ name: 'Dr A', role: 'Surgeon' }];
    // Time Out before Sign In, an unticked item, no team: each refused.
    assert.equal((await nurse('PUT', `/api/theatre/bookings/${id}/checklists/TIME_OUT`, { items: items('TIME_OUT'), teamMembers: team, complete: true })).status, 409);
    const [first, ...rest] = safety.settings.wording.SIGN_IN;
    assert.equal((await nurse('PUT', `/api/theatre/bookings/${id}/checklists/SIGN_IN`, { items: { [first.key]: true }, teamMembers: team, complete: true })).status, 409);
    assert.equal((await nurse('PUT', `/api/theatre/bookings/${id}/checklists/SIGN_IN`, { items: { [first.key]: true }, teamMembers: [], complete: false })).status, 200);
    // Ticks merge over those stored.
    assert.equal((await nurse('PUT', `/api/theatre/bookings/${id}/checklists/SIGN_IN`, { items: Object.fromEntries(rest.map((i) => [i.key, true])), teamMembers: [], complete: true })).status, 400);
    const restTicks = Object.fromEntries(rest.map((i) => [i.key, true]));
    assert.equal((await nurse('PUT', `/api/theatre/bookings/${id}/checklists/SIGN_IN`, { items: restTicks, teamMembers: team, complete: true })).status, 200);
    assert.equal((await nurse('PUT', `/api/theatre/bookings/${id}/checklists/SIGN_IN`, { items: {}, teamMembers: team, complete: true })).status, 409, 'once');
    assert.equal((await nurse('PUT', `/api/theatre/bookings/${id}/checklists/TIME_OUT`, { items: items('TIME_OUT'), teamMembers: team, complete: true })).status, 200);
    safety = (await nurse('GET', `/api/theatre/bookings/${id}/safety`)).body;
    assert.deepEqual(safety.gate.missing, []);
    assert.equal((await nurse('PATCH', `/api/theatre/bookings/${id}/status`, { status: 'IN_PROGRESS' })).status, 200);
    assert.equal((await nurse('PATCH', `/api/theatre/bookings/${id}/status`, { status: 'CANCELLED' })).status, 409, 'IN_PROGRESS cannot be cancelled');
    assert.equal((await nurse('PATCH', `/api/theatre/bookings/${id}/status`, { status: 'COMPLETED' })).status, 409, 'Sign Out missing');
  });

  await t.test('scores need all five components; discharge follows the thresholds; voids need a reason', async () => {
    const id = 'demo-booking-2';
    assert.equal((await nurse('POST', `/api/theatre/bookings/${id}/recovery-scores`, { activity: '2', respiration: '2' })).status, 400);
    assert.equal((await nurse('POST', `/api/theatre/bookings/demo-booking-1/recovery-scores`,
      { activity: '2', respiration: '2', circulation: '2', consciousness: '2', oxygenSaturation: '2' })).status, 409, 'not started');
    assert.equal((await nurse('POST', `/api/theatre/bookings/${id}/recovery-discharge`, { destination: 'WARD' })).status, 403, 'nurses do not discharge');
    const home = await doctor('POST', `/api/theatre/bookings/${id}/recovery-discharge`, { destination: 'HOME' });
    assert.equal(home.status, 409, 'latest score 8 is under 9 for home');
    const ward = await doctor('POST', `/api/theatre/bookings/${id}/recovery-discharge`, { destination: 'WARD' });
    assert.equal(ward.status, 201);
    assert.equal(ward.body.aldrete_total, 8);
    assert.equal((await doctor('POST', `/api/theatre/bookings/${id}/recovery-discharge`, { destination: 'ICU' })).status, 409, 'one active discharge');
    assert.equal((await doctor('POST', `/api/theatre/safety/discharge/${ward.body.id}/void`, { reason: '  abc  ' })).status, 400);
    assert.equal((await doctor('POST', `/api/theatre/safety/discharge/${ward.body.id}/void`, { reason: 'Wrong ward chosen' })).status, 200);
    const safety = (await nurse('GET', `/api/theatre/bookings/${id}/safety`)).body;
    const kept = safety.discharges.find((d) => d.id === ward.body.id);
    assert.ok(kept.voided_at, 'voided, not deleted');
    assert.equal(kept.void_reason, 'Wrong ward chosen');
  });

  await t.test('settings: saving withdraws approval; a site admin saves but cannot approve', async () => {
    const current = (await director('GET', '/api/theatre/safety/settings')).body;
    const labels = (p) => current.wording[p].map((i) => i.label);
    const body = { wording: { SIGN_IN: [...labels('SIGN_IN'), 'Blood available'], TIME_OUT: labels('TIME_OUT'), SIGN_OUT: labels('SIGN_OUT') },
      aldrete: { minWard: '7', minHome: 9 } };
    assert.equal((await siteAdmin('PUT', '/api/theatre/safety/settings', { ...body, aldrete: { minWard: '11', minHome: 9 } })).status, 400);
    const saved = await siteAdmin('PUT', '/api/theatre/safety/settings', body);
    assert.equal(saved.status, 200);
    assert.equal(saved.body.approved, false);
    assert.equal(saved.body.wording.SIGN_IN[0].key, current.wording.SIGN_IN[0].key, 'a kept label keeps its key');
    assert.equal((await siteAdmin('POST', '/api/theatre/safety/settings/approval', { enabled: true, reviewerName: 'Dr X', reason: 'ok' })).status, 403);
    assert.equal((await nurse('PUT', '/api/theatre/safety/settings', body)).status, 403);
    assert.equal((await director('POST', '/api/theatre/safety/settings/approval', { enabled: true, reviewerName: '  ', reason: 'ok' })).status, 400);
    const approved = await director('POST', '/api/theatre/safety/settings/approval', { enabled: true, reviewerName: 'Dr X', reason: 'Minute 4' });
    assert.equal(approved.body.approved, true);
  });

  await t.test('consumables are exact, refused when not numbers, and invoiced once', async () => {
    const id = 'demo-booking-2';
    for (const bad of [{ qty: 0, unitCost: 1 }, { qty: 1.5, unitCost: 1 }, { qty: 1, unitCost: -5 }, { qty: 1, unitCost: 'abc' }]) {
      assert.equal((await nurse('POST', `/api/theatre/bookings/${id}/consumables`, { description: 'x', itemId: null, ...bad })).status, 400, JSON.stringify(bad));
    }
    const added = await nurse('POST', `/api/theatre/bookings/${id}/consumables`, { description: ' Gauze ', qty: 3, unitCost: 1500.5, itemId: null });
    assert.equal(added.body.total_cost, 4501.5);
    const detail = (await nurse('GET', `/api/theatre/bookings/${id}`)).body;
    assert.equal(detail.consumables.length, 3);
    const first = await nurse('POST', `/api/theatre/bookings/${id}/generate-invoice`, {});
    const again = await nurse('POST', `/api/theatre/bookings/${id}/generate-invoice`, {});
    assert.ok([200, 201].includes(first.status), JSON.stringify(first.body));
    assert.deepEqual([again.body.invoiceNumber, again.body.totalAmount], [first.body.invoiceNumber, first.body.totalAmount]);
    assert.equal((await nurse('POST', '/api/theatre/bookings/demo-booking-4/generate-invoice', {})).status, 409, 'cancelled');
    assert.equal((await nurse('POST', '/api/theatre/bookings/demo-booking-1/generate-invoice', {})).status, 409, 'no consumables');
  });

  await t.test('a patient without an open visit is invoiced on a billing visit the cashier finds', async () => {
    let patientId = null;
    for (let n = 1; n <= 40 && !patientId; n++) {
      const open = await nurse('GET', `/api/patients/demo-pat-${n}/active-visit?siteId=${siteId}`);
      if (open.status === 200 && open.body.id === null) patientId = `demo-pat-${n}`;
    }
    assert.ok(patientId, 'a demo patient without an open visit');
    const made = await nurse('POST', '/api/theatre/bookings', { patientId, procedureId: 'demo-proc-1', theatreId: null,
      surgeonUserId: null, scheduledFor: '2026-03-04T06:30:00.000Z', notes: null, siteId });
    const id = made.body.id;
    await nurse('POST', `/api/theatre/bookings/${id}/consumables`, { description: 'Sutures', qty: 2, unitCost: '3000', itemId: null });
    const first = await nurse('POST', `/api/theatre/bookings/${id}/generate-invoice`, {});
    assert.equal(first.status, 201, JSON.stringify(first.body));
    const again = await nurse('POST', `/api/theatre/bookings/${id}/generate-invoice`, {});
    assert.equal(again.body.invoiceNumber, first.body.invoiceNumber, 'one invoice per booking');
    const listed = (await cashier('GET', '/api/invoices')).body;
    const invoice = (listed.data ?? listed.rows ?? listed).find((i) => i.invoiceNumber === first.body.invoiceNumber);
    assert.ok(invoice, 'the cashier lists the invoice');
    assert.equal(invoice.patientId, patientId);
    const full = (await cashier('GET', `/api/invoices/${invoice.id}`)).body;
    assert.deepEqual(full.items.map((l) => l.sourceRef.split(':')[0]).sort(), ['theatre-booking', 'theatre-consumable']);
    assert.equal(full.items.find((l) => l.sourceRef.startsWith('theatre-consumable:')).lineTotal, 6000);
    const visit = (await nurse('GET', `/api/visits/${invoice.visitId}`)).body;
    assert.deepEqual([visit.patientId, visit.status, visit.siteId], [patientId, 'WAITING_BILLING', siteId]);
    // The next operation of that patient goes on the visit now open, not on another one.
    const second = (await nurse('POST', '/api/theatre/bookings', { patientId, procedureId: 'demo-proc-2', theatreId: null,
      surgeonUserId: null, scheduledFor: '2026-03-05T06:30:00.000Z', notes: null, siteId })).body.id;
    await nurse('POST', `/api/theatre/bookings/${second}/consumables`, { description: 'Gauze', qty: 1, unitCost: 500, itemId: null });
    const next = await nurse('POST', `/api/theatre/bookings/${second}/generate-invoice`, {});
    assert.equal(next.body.invoiceNumber, first.body.invoiceNumber);
  });

  await t.test('an invoiced booking bills consumables used later, and cancelling it takes its unpaid lines off', async () => {
    const made = await nurse('POST', '/api/theatre/bookings', { patientId: 'demo-pat-7', procedureId: 'demo-proc-4', theatreId: null,
      surgeonUserId: null, scheduledFor: '2026-03-06T06:30:00.000Z', notes: null, siteId });
    const id = made.body.id;
    await nurse('POST', `/api/theatre/bookings/${id}/consumables`, { description: 'Gauze', qty: 2, unitCost: 1000, itemId: null });
    const first = await nurse('POST', `/api/theatre/bookings/${id}/generate-invoice`, {});
    assert.equal(first.status, 201, JSON.stringify(first.body));
    const invoiceOf = async () => (await cashier('GET', `/api/invoices/${first.body.invoiceId}`)).body;
    const before = await invoiceOf();
    const mine = (inv) => inv.items.filter((l) => /^theatre-(booking|consumable):/.test(l.sourceRef ?? '')).map((l) => [l.description, l.lineTotal]);
    assert.deepEqual(mine(before), [['Theatre: Incision and Drainage', 150000], ['Gauze', 2000]]);

    await nurse('POST', `/api/theatre/bookings/${id}/consumables`, { description: 'Sutures', qty: 1, unitCost: 3000, itemId: null });
    assert.deepEqual(mine(await invoiceOf()), [['Theatre: Incision and Drainage', 150000], ['Gauze', 2000], ['Sutures', 3000]]);
    const again = await nurse('POST', `/api/theatre/bookings/${id}/generate-invoice`, {});
    assert.deepEqual([again.status, again.body.invoiceNumber, Number(again.body.totalAmount)],
      [200, first.body.invoiceNumber, Number(before.totalAmount) + 3000]);

    assert.equal((await nurse('PATCH', `/api/theatre/bookings/${id}/status`, { status: 'CANCELLED' })).status, 200);
    const after = await invoiceOf();
    assert.deepEqual(mine(after), []);
    assert.equal(Number(after.totalAmount), Number(before.totalAmount) - 152000);
    assert.equal((await nurse('POST', `/api/theatre/bookings/${id}/consumables`, { description: 'Late', qty: 1, unitCost: 10, itemId: null })).status, 409);
  });

  await t.test('theatre rooms and procedures are created and listed for booking', async () => {
    const room = await nurse('POST', '/api/theatre/theatres', { name: ' Day Theatre ', siteId });
    assert.equal(room.status, 201, JSON.stringify(room.body));
    const proc = await nurse('POST', '/api/theatre/procedures', { name: 'Circumcision', standardDurationMinutes: 45, siteId });
    assert.equal(proc.status, 201, JSON.stringify(proc.body));
    const rooms = (await nurse('GET', `/api/theatre/theatres?siteId=${siteId}`)).body.data;
    assert.deepEqual(rooms.filter((r) => r.id === room.body.id).map((r) => [r.name, r.is_active]), [['Day Theatre', true]]);
    const procs = (await nurse('GET', `/api/theatre/procedures?siteId=${siteId}`)).body.data;
    assert.ok(procs.some((p) => p.id === proc.body.id && p.standard_duration_minutes === 45));
    const booked = await nurse('POST', '/api/theatre/bookings', { patientId: 'demo-pat-8', procedureId: proc.body.id, theatreId: room.body.id,
      surgeonUserId: null, scheduledFor: '2026-03-07T06:30:00.000Z', notes: null, siteId });
    assert.equal(booked.status, 201, JSON.stringify(booked.body));
    assert.equal((await cashier('POST', '/api/theatre/theatres', { name: 'X', siteId })).status, 403);
  });

  await t.test('roles without the theatre grant are refused and nothing is written', async () => {
    const before = (await nurse('GET', '/api/theatre/bookings/demo-booking-1')).body.consumables.length;
    assert.equal((await cashier('POST', '/api/theatre/bookings/demo-booking-1/consumables', { description: 'x', qty: 1, unitCost: 1, itemId: null })).status, 403);
    assert.equal((await cashier('PATCH', '/api/theatre/bookings/demo-booking-1/status', { status: 'CANCELLED' })).status, 403);
    assert.equal((await nurse('GET', '/api/theatre/bookings/demo-booking-1')).body.consumables.length, before);
    assert.equal((await nurse('GET', '/api/theatre/bookings/demo-booking-1')).body.status, 'BOOKED');
  });
});

test('physiotherapy', async (t) => {
  const { sending } = await startDemoWorld(t, { password: PASSWORD, who: ['nurse', 'cashier'], online: true });
  const nurse = sending('nurse');
  const cashier = sending('cashier');

  await t.test('the queue by status, a session billed on the visit, the discharge, and the report', async () => {
    const pending = (await nurse('GET', '/api/physio/referrals?status=PENDING')).body.data;
    assert.ok(pending.length >= 1);
    assert.ok(pending.every((r) => r.status === 'PENDING' && r.sessionCount === 0));
    // A referral made from a visit, as the visit workspace makes it.
    const visit = (await nurse('GET', '/api/visits/demo-visit-1')).body;
    const referred = await nurse('POST', '/api/physio/referrals', { patientId: visit.patientId ?? visit.patient?.id, visitId: 'demo-visit-1',
      siteId: visit.siteId, diagnosis: 'Ankle sprain', treatmentGoal: '' });
    assert.equal(referred.status, 201, JSON.stringify(referred.body));
    const id = referred.body.id;
    assert.equal((await nurse('POST', '/api/physio/sessions', { referralId: id, siteId: null, sessionDate: '2026-03-02', durationMins: '45 min' })).status, 400);
    assert.equal((await nurse('POST', '/api/physio/sessions', { referralId: id, siteId: null, sessionDate: '2026-03-02', painScore: 11 })).status, 400);
    const made = await nurse('POST', '/api/physio/sessions', { referralId: id, siteId: null, sessionDate: '2026-03-02', durationMins: 45,
      modalitiesJson: ['Ultrasound'], progressNotes: null, painScore: 4, nextSessionNotes: null });
    assert.equal(made.status, 201, JSON.stringify(made.body));
    assert.ok(made.body.billingInvoiceItemId, 'the tariff prices a session');
    const one = (await nurse('GET', `/api/physio/referrals/${id}`)).body;
    assert.equal(one.status, 'ACTIVE');
    assert.equal(one.sessions.length, 1);
    assert.equal((await nurse('PATCH', `/api/physio/referrals/${id}`, { status: 'DISCHARGED', dischargeOutcome: 'BETTER', dischargeSummary: '' })).status, 400);
    const done = await nurse('PATCH', `/api/physio/referrals/${id}`, { status: 'DISCHARGED', dischargeOutcome: 'IMPROVED', dischargeSummary: '' });
    assert.equal(done.status, 200);
    assert.equal(done.body.dischargeSummary, '');
    // A visit of another patient is refused; a referral without one bills the patient's open visit.
    const other = await nurse('POST', '/api/physio/referrals', { patientId: 'demo-pat-3', visitId: 'demo-visit-1', siteId: visit.siteId,
      diagnosis: 'Knee pain', treatmentGoal: '' });
    assert.deepEqual([other.status, other.body.field], [400, 'visitId']);
    const bare = (await nurse('POST', '/api/physio/referrals', { patientId: visit.patientId ?? visit.patient?.id, visitId: null,
      siteId: visit.siteId, diagnosis: 'Knee pain', treatmentGoal: '' })).body;
    const billed = await nurse('POST', '/api/physio/sessions', { referralId: bare.id, siteId: null, sessionDate: '2026-03-02' });
    assert.equal(billed.status, 201);
    const invoices = (await cashier('GET', '/api/invoices?search=')).body;
    const holding = (invoices.data ?? invoices.rows ?? invoices).filter((i) => i.patientId === (visit.patientId ?? visit.patient?.id));
    const lines = [];
    for (const i of holding) lines.push(...(await cashier('GET', `/api/invoices/${i.id}`)).body.items.filter((l) => l.id === billed.body.billingInvoiceItemId));
    assert.equal(lines.length, 1, "billed on the referred patient's own invoice");
    assert.equal((await nurse('POST', '/api/physio/sessions', { referralId: id, siteId: null, sessionDate: '2026-03-03' })).status, 409);
    const report = (await nurse('GET', '/api/physio/reports?from=2020-01-01&to=2030-12-31')).body;
    assert.ok(report.sessions.some((s) => s.session_date === '2026-03-02' && s.duration_mins === 45 && s.pain_score === 4));
    assert.ok(Array.isArray(report.referrals));
  });

  await t.test('roles outside the clinical staff are refused and nothing is written', async () => {
    const before = (await nurse('GET', '/api/physio/referrals')).body.data.length;
    assert.equal((await cashier('GET', '/api/physio/referrals')).status, 403);
    const some = (await nurse('GET', '/api/physio/referrals?status=ACTIVE')).body.data[0];
    assert.equal((await cashier('POST', '/api/physio/sessions', { referralId: some.id, sessionDate: '2026-03-02' })).status, 403);
    assert.equal((await cashier('PATCH', `/api/physio/referrals/${some.id}`, { status: 'DISCHARGED', dischargeOutcome: 'IMPROVED', dischargeSummary: '' })).status, 403);
    assert.equal((await nurse('GET', `/api/physio/referrals/${some.id}`)).body.status, 'ACTIVE');
    assert.equal((await nurse('GET', '/api/physio/referrals')).body.data.length, before);
  });
});

test('mortuary', async (t) => {
  const { sending } = await startDemoWorld(t, { password: PASSWORD, who: ['nurse', 'cashier'], online: true });
  const nurse = sending('nurse');
  const cashier = sending('cashier');

  await t.test('admission, post-mortem, a release refused while it is pending, then released with the fee', async () => {
    const found = (await nurse('GET', '/api/patients/search?q=a&limit=5')).body.patients;
    assert.ok(found.length >= 1 && found.length <= 5);
    const patient = found[0];
    assert.equal((await nurse('POST', '/api/mortuary/admissions', { patientName: '  ', age: null, gender: 'MALE' })).status, 400);
    const made = await nurse('POST', '/api/mortuary/admissions', { patientName: ' John Doe ', age: null, gender: 'MALE',
      timeOfDeath: '2026-03-01T11:30:00.000Z', causeOfDeathProvisional: '', nextOfKinName: 'Jane', nextOfKinPhone: '+256700000000',
      nextOfKinPhone2: '', notes: '', patientId: patient.id });
    assert.equal(made.status, 201, JSON.stringify(made.body));
    const id = made.body.id;
    assert.equal(made.body.patientName, 'John Doe');
    assert.equal(made.body.status, 'ADMITTED');
    const pm = await nurse('POST', '/api/mortuary/pm-requests', { admissionId: id, pmType: 'MEDICO_LEGAL', requestedBy: 'Police', scheduledDate: null, pmDoctorUserId: null });
    assert.equal(pm.status, 201);
    const refused = await nurse('POST', '/api/mortuary/releases', { admissionId: id, releasedToName: 'Jane', releasedToRelationship: 'Wife', idNumber: '', burialPermitNo: '' });
    assert.equal(refused.status, 409);
    assert.equal((await nurse('GET', `/api/mortuary/admissions/${id}`)).body.status, 'PM_REQUESTED');
    assert.equal((await nurse('PATCH', `/api/mortuary/pm-requests/${pm.body.id}`, { findingsText: 'Draft', completed: false })).status, 200);
    assert.equal((await nurse('GET', `/api/mortuary/admissions/${id}`)).body.status, 'PM_REQUESTED');
    assert.equal((await nurse('PATCH', `/api/mortuary/pm-requests/${pm.body.id}`, { findingsText: 'Blunt trauma', completed: true })).status, 200);
    assert.equal((await nurse('POST', '/api/mortuary/releases', { admissionId: id, releasedToName: '  ', releasedToRelationship: '', idNumber: '', burialPermitNo: '' })).status, 400);
    const released = await nurse('POST', '/api/mortuary/releases', { admissionId: id, releasedToName: 'Jane', releasedToRelationship: 'Wife', idNumber: 'CM1', burialPermitNo: 'BP-1' });
    assert.equal(released.status, 201);
    assert.equal(released.body.storageDays, 1);
    assert.equal(released.body.storageFeesUgx, 20000);
    // The fee is charged: an invoice the cashier finds, owed by who collected the body.
    const listed = (await cashier('GET', '/api/invoices')).body;
    const fees = [];
    for (const i of (listed.data ?? listed.rows ?? listed).filter((x) => x.patientId === patient.id)) {
      fees.push(...(await cashier('GET', `/api/invoices/${i.id}`)).body.items.filter((l) => l.sourceRef === `mortuary-release:${id}`));
    }
    assert.deepEqual(fees.map((l) => [l.quantity, l.lineTotal]), [[1, 20000]]);
    assert.equal((await nurse('POST', '/api/mortuary/releases', { admissionId: id, releasedToName: 'Jane' })).status, 409, 'once');
    const rows = (await nurse('GET', '/api/mortuary/admissions?status=RELEASED')).body.data;
    assert.ok(rows.some((r) => r.id === id && r.reference_no && r.longStayAlert === false));
  });

  await t.test('long stays are alerts; the doctor list carries no secrets; other roles are refused', async () => {
    const alerts = (await nurse('GET', '/api/mortuary/alerts')).body.data;
    assert.ok(alerts.length >= 2, 'the demo has two long stays');
    assert.ok(alerts.every((a) => a.days_in_mortuary >= 14));
    const doctors = (await nurse('GET', '/api/users?role=DOCTOR&siteId=')).body.data;
    assert.ok(doctors.length >= 1);
    for (const d of doctors) {
      assert.equal(d.role, 'DOCTOR');
      assert.deepEqual(Object.keys(d).sort(), ['email', 'fullName', 'id', 'isActive', 'role', 'siteIds']);
    }
    const before = (await nurse('GET', '/api/mortuary/admissions')).body.data.length;
    assert.equal((await cashier('POST', '/api/mortuary/admissions', { patientName: 'X', age: null, gender: 'MALE' })).status, 403);
    assert.equal((await cashier('GET', '/api/mortuary/admissions')).status, 403);
    assert.equal((await nurse('GET', '/api/mortuary/admissions')).body.data.length, before);
  });
});
