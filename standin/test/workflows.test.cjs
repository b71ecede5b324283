'use strict';
// Workflows, approvals, tasks and SLA rules against the demo organisation: definitions with their
// stages and transitions, moves that wait for approval (skipping never bypasses one), decisions
// by the approvers only, tasks stepped forward with comments, SLA rules and presets, and the SLA
// metrics worked out from trackers at a given time. Each route family refuses a role without it,
// writing nothing.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDemoWorld } = require('../testkit/world.cjs');
const { metricsOf } = require('../backend/domains/workflows/sla-rules.cjs');

const PASSWORD = 'demo workflows password';

test('workflows, approvals, tasks and SLA rules on the demo organisation', async (t) => {
  const { sending: as } = await startDemoWorld(t, {
    password: PASSWORD, who: ['org.admin', 'nurse', 'medical.director', 'accountant', 'guest'],
  });
  const admin = as('org.admin');
  const nurse = as('nurse');
  const director = as('medical.director');
  const guest = as('guest');
  const ok = (res, status = 200) => assert.equal(res.status, status, JSON.stringify(res.body));
  const workflows = async () => (await admin('GET', '/api/admin/workflows')).body.data;

  await t.test('definitions: create, stages and transitions in snake case, rename, switch, delete', async () => {
    const created = await admin('POST', '/api/admin/workflows', { name: '  Visit Approval Flow ', entityType: 'VISIT', scope: 'SITE' });
    ok(created, 201);
    const id = created.body.id;
    const stage = async (stageKey, stageName, sortOrder, allowedRolesJson) => {
      const res = await admin('POST', `/api/admin/workflows/${id}/stages`, { stageKey, stageName, sortOrder, allowedRolesJson });
      ok(res, 201);
      return res.body.id;
    };
    const triage = await stage('triage', 'Triage', 1, ['NURSE']);
    const review = await stage('doctor_review', 'Doctor Review', 2, null);
    const billing = await stage('billing', 'Billing', 3, ['CASHIER', 'ACCOUNTANT']);
    ok(await admin('POST', `/api/admin/workflows/${id}/transitions`, {
      fromStageId: review, toStageId: billing, transitionName: 'Approve', requiresApproval: true, approverRolesJson: ['MEDICAL_DIRECTOR'],
    }), 201);
    const refused = [
      [`/api/admin/workflows/${id}/stages`, { stageKey: 'triage', stageName: 'Again', sortOrder: 4, allowedRolesJson: null }, 409, 'stageKey'],
      [`/api/admin/workflows/${id}/stages`, { stageKey: 'x', stageName: 'X', sortOrder: 4, allowedRolesJson: ['CHEF'] }, 400, 'allowedRolesJson'],
      [`/api/admin/workflows/${id}/transitions`, { fromStageId: triage, toStageId: triage, transitionName: 'Loop', requiresApproval: false, approverRolesJson: null }, 400, 'toStageId'],
      [`/api/admin/workflows/${id}/transitions`, { fromStageId: 'nope', toStageId: triage, transitionName: 'Back', requiresApproval: false, approverRolesJson: null }, 400, 'fromStageId'],
      ['/api/admin/workflows', { name: 'No kind', scope: 'ORG' }, 400, 'entityType'],
    ];
    for (const [path, body, status, field] of refused) {
      const res = await admin('POST', path, body);
      assert.deepEqual([res.status, res.body.field], [status, field], JSON.stringify(res.body));
    }

    let flow = (await workflows()).find((w) => w.id === id);
    assert.equal(flow.name, 'Visit Approval Flow');
    assert.deepEqual([flow.entity_type, flow.scope, flow.is_active, flow.site_id], ['VISIT', 'SITE', true, null], 'kept with no site: organisation-wide');
    assert.deepEqual(flow.stages.map((s) => [s.stage_key, s.stage_name, s.sort_order, s.allowed_roles_json]), [
      ['triage', 'Triage', 1, ['NURSE']], ['doctor_review', 'Doctor Review', 2, []], ['billing', 'Billing', 3, ['CASHIER', 'ACCOUNTANT']]]);
    assert.deepEqual(flow.transitions.map((x) => [x.from_stage_id, x.to_stage_id, x.transition_name, x.requires_approval, x.approver_roles_json]),
      [[review, billing, 'Approve', true, ['MEDICAL_DIRECTOR']]]);

    ok(await admin('PATCH', `/api/admin/workflow-stages/${triage}`, { stageKey: 'triage', stageName: 'Nurse Triage', sortOrder: 0, allowedRolesJson: ['NURSE', 'MIDWIFE'] }));
    ok(await admin('PATCH', `/api/admin/workflows/${id}`, { name: ' Renamed ' }));
    ok(await admin('PATCH', `/api/admin/workflows/${id}/toggle`));
    flow = (await workflows()).find((w) => w.id === id);
    assert.deepEqual([flow.name, flow.is_active, flow.stages[0].stage_name, flow.stages[0].allowed_roles_json], ['Renamed', false, 'Nurse Triage', ['NURSE', 'MIDWIFE']]);
    const active = (await nurse('GET', '/api/admin/workflows?entityType=VISIT')).body.data;
    assert.ok(!active.some((w) => w.id === id), 'the start lists active workflows only');
    ok(await admin('PATCH', `/api/admin/workflows/${id}/toggle`));
    assert.equal((await workflows()).find((w) => w.id === id).is_active, true);

    const [gate] = flow.transitions;
    ok(await admin('PATCH', `/api/admin/workflow-transitions/${gate.id}`, {
      fromStageId: review, toStageId: billing, transitionName: ' Sign off ', requiresApproval: false, approverRolesJson: ['MEDICAL_DIRECTOR'],
    }));
    const back = await admin('POST', `/api/admin/workflows/${id}/transitions`, {
      fromStageId: billing, toStageId: review, transitionName: 'Return', requiresApproval: false, approverRolesJson: null,
    });
    ok(back, 201);
    ok(await admin('DELETE', `/api/admin/workflow-transitions/${back.body.id}`));
    flow = (await workflows()).find((w) => w.id === id);
    assert.deepEqual(flow.transitions.map((x) => [x.transition_name, x.requires_approval, x.approver_roles_json]),
      [['Sign off', false, ['MEDICAL_DIRECTOR']]], 'roles kept with the box unticked');
    ok(await admin('DELETE', `/api/admin/workflow-stages/${billing}`));
    flow = (await workflows()).find((w) => w.id === id);
    assert.deepEqual([flow.stages.length, flow.transitions.length], [2, 0], 'a stage goes with its transitions');
    ok(await admin('DELETE', `/api/admin/workflows/${id}`));
    assert.ok(!(await workflows()).some((w) => w.id === id));
    const used = await admin('DELETE', '/api/admin/workflows/demo-wf-visit');
    assert.equal(used.status, 409, 'a workflow that records ran through stays');
  });

  await t.test('a role without the design grant is refused and nothing is written', async () => {
    const before = JSON.stringify(await workflows());
    for (const [method, path, body] of [
      ['POST', '/api/admin/workflows', { name: 'Mine', entityType: 'VISIT', scope: 'ORG' }],
      ['PATCH', '/api/admin/workflows/demo-wf-visit/toggle'],
      ['POST', '/api/admin/workflows/demo-wf-visit/stages', { stageKey: 'k', stageName: 'K', sortOrder: 9, allowedRolesJson: null }],
      ['DELETE', '/api/admin/workflow-transitions/demo-wft-1'],
    ]) assert.equal((await nurse(method, path, body)).status, 403, `${method} ${path}`);
    assert.equal(JSON.stringify(await workflows()), before);
  });

  await t.test('moves: an approval-requiring transition, or skipping into its stage, waits for approval', async () => {
    // A two-stage flow plus an approval-gated third stage.
    const id = (await admin('POST', '/api/admin/workflows', { name: 'Gate', entityType: 'VISIT', scope: 'ORG' })).body.id;
    ok(await admin('PATCH', '/api/admin/workflows/demo-wf-visit/toggle'));
    const add = async (key, order) => (await admin('POST', `/api/admin/workflows/${id}/stages`, { stageKey: key, stageName: key.toUpperCase(), sortOrder: order, allowedRolesJson: null })).body.id;
    const [a, b, c] = [await add('a', 1), await add('b', 2), await add('c', 3)];
    ok(await admin('POST', `/api/admin/workflows/${id}/transitions`, { fromStageId: b, toStageId: c, transitionName: 'Sign off', requiresApproval: true, approverRolesJson: ['MEDICAL_DIRECTOR'] }), 201);
    const started = await nurse('POST', '/api/workflows/instances', { entityType: 'VISIT', entityId: 'demo-visit-3', workflowId: id });
    ok(started, 201);
    const instance = started.body.id;
    const skip = await nurse('PATCH', `/api/workflows/instances/${instance}/move`, { toStageId: c, comment: 'straight on' });
    assert.equal(skip.body.requiresApproval, true, 'skipping into the gated stage asks too');
    const again = await nurse('PATCH', `/api/workflows/instances/${instance}/move`, { toStageId: c, comment: '' });
    assert.equal(again.body.requiresApproval, true);
    ok(await nurse('PATCH', `/api/workflows/instances/${instance}/move`, { toStageId: b, comment: 'no gate' }));

    const pending = (await director('GET', '/api/approvals?status=PENDING')).body.data.filter((x) => x.entity_id === 'demo-visit-3');
    assert.equal(pending.length, 1, 'one request for one move, however often asked');
    const [request] = pending;
    assert.deepEqual([request.entity_type, request.status, request.requested_by_email, request.approver_roles_json, request.notes],
      ['VISIT', 'PENDING', 'nurse@demo.veltora.test', ['MEDICAL_DIRECTOR'], 'straight on']);
    assert.ok(request.title.includes('Sign off') && request.created_at);

    const live = (await admin('GET', '/api/workflows/instances')).body.data.find((x) => x.id === instance);
    assert.deepEqual([live.workflow_name, live.current_stage_name, live.status], ['Gate', 'B', 'ACTIVE']);

    // Only the named approvers decide; an admin is not one of them here.
    assert.equal((await admin('POST', `/api/approvals/${request.id}/approve`, { decisionNotes: null })).status, 403);
    ok(await director('POST', `/api/approvals/${request.id}/approve`, { decisionNotes: 'Fine' }));
    const second = await director('POST', `/api/approvals/${request.id}/reject`, { decisionNotes: '' });
    assert.equal(second.status, 409, 'a decided request is not decided again');
    const after = (await nurse('GET', `/api/workflows/instances/${instance}`)).body;
    assert.deepEqual([after.current_stage_name, after.status], ['C', 'COMPLETED']);
    const approved = (await director('GET', '/api/approvals?status=APPROVED')).body.data.find((x) => x.id === request.id);
    assert.deepEqual([approved.approved_by_email, approved.decision_notes], ['medical.director@demo.veltora.test', 'Fine']);
    ok(await admin('PATCH', '/api/admin/workflows/demo-wf-visit/toggle'));
  });

  await t.test('approvals: a rejection leaves the instance; no approver roles means any administrator', async () => {
    const seeded = (await admin('GET', '/api/approvals?status=PENDING')).body.data;
    const waiting = seeded.find((x) => x.id === 'demo-appr-1');
    ok(await director('POST', '/api/approvals/demo-appr-1/reject', { decisionNotes: 'Use the formulary drug' }));
    const instance = (await nurse('GET', '/api/workflows/instances/demo-wfi-2')).body;
    assert.equal(instance.current_stage_name, 'Consultation');
    assert.equal(instance.events.at(-1).event_type, 'APPROVAL_REJECTED');
    assert.ok(waiting);
    // demo-appr-2 names no approver: the accountant may not, an administrator may.
    assert.equal((await as('accountant')('POST', '/api/approvals/demo-appr-2/approve', { decisionNotes: '' })).status, 403);
    ok(await admin('POST', '/api/approvals/demo-appr-2/approve', { decisionNotes: '' }));
    const rejected = (await director('GET', '/api/approvals?status=REJECTED')).body.data.map((x) => x.id);
    assert.ok(rejected.includes('demo-appr-1'));
    assert.equal((await director('GET', '/api/approvals?status=MAYBE')).status, 400);
    assert.equal((await nurse('GET', '/api/approvals?status=PENDING')).status, 403, 'no approvals grant');
  });

  await t.test('tasks: mine by e-mail or role, filters, forward steps only, comments', async () => {
    const titles = (res) => res.body.data.map((x) => x.id);
    const mine = await nurse('GET', '/api/tasks?assignedToMe=1');
    assert.deepEqual(titles(mine).sort(), ['demo-task-1', 'demo-task-2', 'demo-task-3', 'demo-task-7']);
    assert.deepEqual(titles(await nurse('GET', '/api/tasks?assignedToMe=1&status=TODO&priority=HIGH')).sort(), ['demo-task-1', 'demo-task-2']);
    const all = titles(await nurse('GET', '/api/tasks?assignedToMe=0'));
    assert.ok(all.includes('demo-task-4') && all.includes('demo-task-6'), 'the site\'s other tasks');
    ok(await nurse('PATCH', '/api/tasks/demo-task-2', { status: 'IN_PROGRESS' }));
    ok(await nurse('PATCH', '/api/tasks/demo-task-2', { status: 'DONE' }));
    const back = await nurse('PATCH', '/api/tasks/demo-task-2', { status: 'IN_PROGRESS' });
    assert.equal(back.status, 409, 'no step back');
    assert.equal((await nurse('PATCH', '/api/tasks/demo-task-2', { status: 'TODO' })).status, 400);
    ok(await nurse('POST', '/api/tasks/demo-task-1/comments', { body: '  Done at 10:40 ' }), 201);
    const comments = (await nurse('GET', '/api/tasks/demo-task-1/comments')).body.data;
    const last = comments.at(-1);
    assert.equal(comments.length, 2);
    assert.equal(last.body, '  Done at 10:40 ');
    assert.ok(last.author_first_name && last.created_at);
    assert.equal((await nurse('POST', '/api/tasks/demo-task-1/comments', { body: '   ' })).status, 400);
    assert.equal((await guest('GET', '/api/tasks?assignedToMe=1')).status, 403);
    assert.equal((await guest('POST', '/api/tasks/demo-task-1/comments', { body: 'hi' })).status, 403);
    assert.equal((await nurse('GET', '/api/tasks/demo-task-1/comments')).body.data.length, 2);
  });

  await t.test('SLA rules: checked writes, switch, presets once, a role without the grant refused', async () => {
    const rules = async (q = '') => (await admin('GET', `/api/admin/sla/rules${q}`)).body.data;
    assert.deepEqual(await rules(), [], 'no rules in the demo');
    const body = {
      scope: 'ORG', siteId: '', departmentId: '', entityType: 'LAB_ORDER', stageKey: '', statusKey: 'PENDING', targetMinutes: 45,
      warnBeforeMinutes: 10, escalationRolesJson: ['NURSE', 'LAB_TECHNICIAN'], createTaskOnBreach: true,
    };
    assert.equal((await nurse('POST', '/api/admin/sla/rules', body)).status, 403);
    assert.equal((await nurse('POST', '/api/admin/sla/presets/load')).status, 403);
    assert.deepEqual(await rules(), []);
    for (const [change, field] of [[{ targetMinutes: 0 }, 'targetMinutes'], [{ targetMinutes: 2.5 }, 'targetMinutes'],
      [{ escalationRolesJson: ['CHEF'] }, 'escalationRolesJson'], [{ entityType: 'REFUND' }, 'entityType']]) {
      const res = await admin('POST', '/api/admin/sla/rules', { ...body, ...change });
      assert.deepEqual([res.status, res.body.field], [400, field], JSON.stringify(change));
    }
    const created = await admin('POST', '/api/admin/sla/rules', body);
    ok(created, 201);
    const [rule] = await rules();
    assert.deepEqual([rule.entity_type, rule.target_minutes, rule.warn_before_minutes, rule.escalation_roles_json, rule.stage_key, rule.status_key, rule.is_active],
      ['LAB_ORDER', 45, 10, ['NURSE', 'LAB_TECHNICIAN'], null, 'PENDING', true]);
    ok(await admin('PATCH', `/api/admin/sla/rules/${rule.id}`, { ...body, scope: 'SITE', targetMinutes: 50 }));
    ok(await admin('PATCH', `/api/admin/sla/rules/${rule.id}/toggle`));
    const [edited] = await rules();
    assert.deepEqual([edited.scope, edited.site_id, edited.target_minutes, edited.is_active], ['SITE', null, 50, false]);
    const loaded = await admin('POST', '/api/admin/sla/presets/load');
    assert.equal(loaded.body.skipped, false);
    assert.ok(loaded.body.inserted > 0);
    assert.deepEqual((await admin('POST', '/api/admin/sla/presets/load')).body, { skipped: true, inserted: 0 });
    assert.equal((await rules()).length, loaded.body.inserted + 1);
    const read = await director('GET', '/api/admin/sla/rules');
    ok(read);
  });

  await t.test('SLA metrics over the demo trackers, and the roles that read them', async () => {
    const res = await director('GET', '/api/admin/sla/metrics');
    ok(res);
    const { summary, breachTrends, topBottlenecks, avgResolution } = res.body;
    assert.ok(summary.some((s) => s.status === 'RESOLVED' && s.count >= 56));
    assert.equal(breachTrends.length, 14);
    assert.ok(topBottlenecks.length > 0 && topBottlenecks.every((b, i) => i === 0 || b.breach_count <= topBottlenecks[i - 1].breach_count));
    assert.ok(avgResolution.every((r) => r.count > 0 && r.avg_resolution_minutes > 0));
    assert.equal((await nurse('GET', '/api/admin/sla/metrics')).status, 403);
  });
});

test('SLA metrics at a given time: states, daily breaches, bottlenecks, resolution averages', () => {
  const at = Date.parse('2026-03-10T12:00:00Z');
  const t = (id, startedMinutesAgo, target, stoppedAfter, extra = {}) => ({
    id, entityType: 'VISIT', statusKey: 'IN_QUEUE', targetMinutes: target, startedAt: new Date(at - startedMinutesAgo * 60_000).toISOString(),
    ...(stoppedAfter === null ? {} : { stoppedAt: new Date(at - startedMinutesAgo * 60_000 + stoppedAfter * 60_000).toISOString() }), ...extra,
  });
  const trackers = [
    t('running', 10, 60, null), // ACTIVE
    t('warned', 55, 60, null), // WARNED: last fifth
    t('breached', 90, 60, null, { entityType: 'LAB_ORDER', statusKey: 'PENDING' }), // BREACHED at 11:30 today
    t('late', 60 * 24 * 2, 30, 45), // resolved late: a breach two days ago
    t('in-time', 60 * 24, 30, 20), // resolved in time
    t('old', 60 * 24 * 30, 30, 90), // a breach outside the 14 days
  ];
  const m = metricsOf(trackers, at);
  assert.deepEqual(m.summary, [{ status: 'ACTIVE', count: 1 }, { status: 'WARNED', count: 1 }, { status: 'BREACHED', count: 1 }, { status: 'RESOLVED', count: 3 }]);
  assert.equal(m.breachTrends.length, 14);
  assert.deepEqual(m.breachTrends.at(-1), { breach_date: '2026-03-10', breach_count: 1 });
  assert.deepEqual(m.breachTrends.at(-3), { breach_date: '2026-03-08', breach_count: 1 });
  assert.equal(m.breachTrends.reduce((n, d) => n + d.breach_count, 0), 2);
  assert.deepEqual(m.topBottlenecks, [
    { entity_type: 'VISIT', stage_key: null, status_key: 'IN_QUEUE', breach_count: 2 },
    { entity_type: 'LAB_ORDER', stage_key: null, status_key: 'PENDING', breach_count: 1 }]);
  assert.deepEqual(m.avgResolution, [{ entity_type: 'VISIT', stage_key: null, status_key: 'IN_QUEUE', avg_resolution_minutes: 51.7, count: 3 }]);
  assert.deepEqual(metricsOf([], at), { summary: [], breachTrends: [], topBottlenecks: [], avgResolution: [] });
});
