'use strict';
// The visit workspace's extra panels against the demo organisation: HIV care
// (status computed from the records, the writes, a switch closing the open
// regimen, the PMTCT link), workflows (start, moves, approval), custom forms
// (applicable forms, picklists, responses), physiotherapy referrals and the
// network documentation with its exception requests.

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { tempDir, launchAgent, newWrapKey, api } = require('../testkit/harness.cjs');
const { seedDemo } = require('../testkit/world.cjs');
const { signIn } = require('../testkit/accounts.cjs');

const PASSWORD = 'demo panels password';

test('visit panels', async (t) => {
  const root = tempDir(t);
  const dataDir = path.join(root, 'data');
  const seeded = seedDemo(dataDir, PASSWORD);
  assert.equal(seeded.status, 0, seeded.stderr);
  const agent = launchAgent(t, root);
  const ready = await agent.start(newWrapKey());
  const bearer = (await signIn(ready, 'nurse@demo.veltora.test', PASSWORD)).accessToken;
  const call = (method, urlPath, body) => api(ready, method, urlPath, { bearer, ...(body ? { body } : {}) });

  await t.test('HIV status is computed from the enrolment records', async () => {
    const status = (await call('GET', '/api/hiv/patient-status/demo-patient-2')).body;
    assert.equal(status.enrolled, true);
    assert.equal(status.enrollment.artNumber, 'ART-0457');
    assert.equal(status.enrollment.cd4, undefined, 'the history stays out of the enrolment');
    assert.deepEqual([status.latestCd4.cd4Count, status.latestCd4.testDate], [540, '2025-01-10']);
    assert.equal(status.latestVl.undetectable, true);
    assert.equal(status.currentRegimen.regimenName, 'TDF/3TC/DTG');
    assert.deepEqual(status.adherence.map((a) => a.adherencePct), [97, 100]);
    assert.equal(status.regimens.length, 1);
    const other = (await call('GET', '/api/hiv/patient-status/demo-patient-1')).body;
    assert.equal(other.enrolled, false);
  });

  await t.test('HIV writes: results, adherence from pills, a switch closing the open regimen, status and PMTCT link', async () => {
    const enrollmentId = 'demo-hiv-1';
    assert.equal((await call('POST', '/api/hiv/cd4', { enrollmentId, testDate: '2026-12-01', cd4Count: 612 })).status, 201);
    assert.equal((await call('POST', '/api/hiv/cd4', { enrollmentId, testDate: '2026-12-01', cd4Count: '612' })).status, 400);
    assert.equal((await call('POST', '/api/hiv/viral-load', { enrollmentId, testDate: '2026-12-01', undetectable: false, vlCopies: 1200 })).status, 201);
    assert.equal((await call('POST', '/api/hiv/viral-load', { enrollmentId, testDate: '2026-12-01', undetectable: false, vlCopies: null })).status, 400);
    assert.equal((await call('POST', '/api/hiv/adherence', { enrollmentId, visitDate: '2026-12-02', pillsDispensed: 30, pillsReturned: 3, notes: '' })).status, 201);
    assert.equal((await call('POST', '/api/hiv/oi', { enrollmentId, visitDate: '2026-12-02', oiName: 'Herpes zoster', treatment: 'Acyclovir' })).status, 201);
    assert.equal((await call('POST', '/api/hiv/cd4', { enrollmentId: 'nope', testDate: '2026-12-01', cd4Count: 1 })).status, 404);

    const start = await call('POST', '/api/hiv/regimens', { enrollmentId, regimenLine: 'FIRST', regimenName: 'TDF/3TC/EFV', startDate: '2026-12-02', stopReason: '', drugsJson: [] });
    assert.equal(start.status, 409, 'a regimen is open');
    const formulary = (await call('GET', '/api/hiv/formulary')).body.data;
    const next = formulary.find((f) => f.line === 'SECOND' && f.preferred);
    const switched = await call('POST', '/api/hiv/regimens/switch', {
      enrollmentId, newRegimenLine: 'SECOND', newRegimenName: next.name, startDate: '2026-12-03', drugsJson: next.drugs, stopReason: '  Treatment failure ',
    });
    assert.equal(switched.status, 201);

    let status = (await call('GET', '/api/hiv/patient-status/demo-patient-2')).body;
    assert.equal(status.latestCd4.cd4Count, 612);
    assert.equal(status.latestVl.vlCopies, 1200);
    assert.equal(status.adherence[0].adherencePct, 90);
    assert.equal(status.currentRegimen.regimenName, next.name);
    assert.deepEqual(status.currentRegimen.drugsJson, next.drugs);
    const closed = status.regimens.find((r) => r.regimenName === 'TDF/3TC/DTG');
    assert.deepEqual([closed.endDate, closed.stopReason], ['2026-12-03', 'Treatment failure']);
    assert.equal(status.regimens.filter((r) => !r.endDate).length, 1);

    const linked = await call('POST', `/api/hiv/enrollments/${enrollmentId}/link-anc`, { ancEnrollmentId: 'demo-visit-hiv-anc' });
    assert.equal(linked.status, 200);
    status = (await call('GET', '/api/hiv/patient-status/demo-patient-2')).body;
    assert.equal(status.enrollment.ancEnrollmentId, 'demo-visit-hiv-anc');
    assert.equal((await call('PATCH', `/api/hiv/enrollments/${enrollmentId}`, { status: 'GONE' })).status, 400);
    assert.equal((await call('PATCH', `/api/hiv/enrollments/${enrollmentId}`, { status: 'TRANSFERRED_OUT' })).status, 200);
    assert.equal((await call('GET', '/api/hiv/patient-status/demo-patient-2')).body.enrolled, false);
  });

  await t.test('workflows: the running instance, a move, a move that needs approval, a start', async () => {
    const listed = (await call('GET', '/api/workflows/instances?entityType=VISIT&entityId=demo-visit-7')).body.data;
    assert.equal(listed.length, 1);
    const instance = (await call('GET', `/api/workflows/instances/${listed[0].id}`)).body;
    assert.equal(instance.workflow_name, 'Outpatient Visit Flow');
    assert.equal(instance.current_stage_name, 'Triage');
    assert.deepEqual(instance.stages.map((s) => s.sort_order), [1, 2, 3, 4, 5]);
    assert.equal(instance.events[1].meta_json.comment, 'Registered; sent to triage');

    const moved = await call('PATCH', `/api/workflows/instances/${instance.id}/move`, { toStageId: 'demo-wfs-3', comment: 'Seen by nurse' });
    assert.equal(moved.body.requiresApproval, false);
    const asked = await call('PATCH', `/api/workflows/instances/${instance.id}/move`, { toStageId: 'demo-wfs-4', comment: '' });
    assert.equal(asked.body.requiresApproval, true);
    const after = (await call('GET', `/api/workflows/instances/${instance.id}`)).body;
    assert.equal(after.current_stage_id, 'demo-wfs-3', 'an approval request does not move');
    assert.deepEqual(after.events.slice(2).map((e) => e.event_type), ['STAGE_MOVED', 'APPROVAL_REQUESTED']);
    assert.equal((await call('PATCH', `/api/workflows/instances/${instance.id}/move`, { toStageId: 'nope', comment: '' })).status, 400);
    const done = await call('PATCH', `/api/workflows/instances/${instance.id}/move`, { toStageId: 'demo-wfs-5', comment: '' });
    assert.equal(done.body.instance.status, 'COMPLETED');

    const workflows = (await call('GET', '/api/admin/workflows?entityType=VISIT')).body.data;
    assert.equal(workflows[0].id, 'demo-wf-visit');
    const body = { entityType: 'VISIT', entityId: 'demo-visit-8', workflowId: workflows[0].id };
    const started = await call('POST', '/api/workflows/instances', body);
    assert.equal(started.status, 201);
    assert.equal(started.body.current_stage_id, 'demo-wfs-1');
    assert.equal(started.body.events[0].event_type, 'WORKFLOW_STARTED');
    assert.equal((await call('POST', '/api/workflows/instances', body)).status, 409, 'one running instance per visit');
  });

  await t.test('custom forms: applicable forms, picklist items, a refused and an accepted response', async () => {
    const forms = (await call('GET', '/api/config/forms/applicable?entityType=VISIT&siteId=any')).body.data;
    assert.deepEqual(forms.map((f) => f.title), ['Dental procedure note', 'Falls risk screen']);
    const items = (await call('GET', '/api/config/picklists/dental-procedures/items')).body.data;
    assert.equal(items[0].value, 'EXTRACTION');
    assert.equal((await call('GET', '/api/config/picklists/nope/items')).status, 404);
    const refused = await call('POST', '/api/config/forms/demo-form-dental/responses', { entityType: 'VISIT', entityId: 'demo-visit-7', responseJson: { tooth: '36' } });
    assert.equal(refused.status, 400);
    assert.equal(refused.body.message, 'Procedure is required.');
    const answers = { tooth: '36', procedure: 'ROOT_CANAL', surfaces: ['Occlusal', 'Mesial'], anaesthetic: true, cartridges: '2' };
    const ok = await call('POST', '/api/config/forms/demo-form-dental/responses', { entityType: 'VISIT', entityId: 'demo-visit-7', responseJson: answers });
    assert.equal(ok.status, 201);
    const responses = (await call('GET', '/api/config/entities/VISIT/demo-visit-7/forms')).body.data;
    assert.deepEqual(responses.map((r) => r.form_title), ['Dental procedure note', 'Falls risk screen']);
    assert.deepEqual(responses[0].response_json, answers);
    assert.ok(Array.isArray(responses[0].schema_json.fields));
  });

  await t.test('physiotherapy: a referral needs a patient and a diagnosis; each request is a new one', async () => {
    const body = { patientId: 'demo-pat-7', visitId: 'demo-visit-7', siteId: '', diagnosis: ' Low back pain ', treatmentGoal: '' };
    const first = await call('POST', '/api/physio/referrals', body);
    assert.equal(first.status, 201);
    assert.deepEqual([first.body.diagnosis, first.body.treatmentGoal, first.body.status], [' Low back pain ', '', 'PENDING']);
    const second = await call('POST', '/api/physio/referrals', body);
    assert.notEqual(second.body.id, first.body.id);
    assert.equal((await call('POST', '/api/physio/referrals', { ...body, diagnosis: '  ' })).status, 400);
    assert.equal((await call('POST', '/api/physio/referrals', { ...body, patientId: '' })).status, 400);
  });

  await t.test('network documentation: obligations of a network visit and an exception request', async () => {
    const plain = (await call('GET', '/api/network-documentation/visits/demo-visit-7')).body;
    assert.deepEqual(plain, { network: false, obligations: [] });
    const record = (await call('GET', '/api/network-documentation/visits/demo-visit-network-1')).body;
    assert.equal(record.network, true);
    assert.deepEqual(record.obligations.map((o) => o.status), ['IN_PROGRESS', 'AWAITING', 'OVERDUE', 'COMPLETE', 'EXCEPTION_REVIEW']);
    const overdue = record.obligations[2];
    const path3 = `/api/network-documentation/obligations/${overdue.id}/exceptions`;
    assert.equal((await call('POST', path3, { reasonType: 'OTHER', explanation: ' 123456789 ' })).status, 400);
    assert.equal((await call('POST', path3, { reasonType: 'LATE', explanation: 'Pharmacist off sick today' })).status, 400);
    assert.equal((await call('POST', path3, { reasonType: 'SYSTEM_OUTAGE', explanation: 'Pharmacy system down all morning' })).status, 201);
    const after = (await call('GET', '/api/network-documentation/visits/demo-visit-network-1')).body.obligations[2];
    assert.deepEqual([after.status, after.exception.status, after.exception.reasonType], ['EXCEPTION_REVIEW', 'PENDING', 'SYSTEM_OUTAGE']);
    assert.equal((await call('POST', path3, { reasonType: 'OTHER', explanation: 'Asking a second time' })).status, 409);
    const complete = record.obligations[3];
    assert.equal((await call('POST', `/api/network-documentation/obligations/${complete.id}/exceptions`, { reasonType: 'OTHER', explanation: 'Not needed at all here' })).status, 409);
  });
});
