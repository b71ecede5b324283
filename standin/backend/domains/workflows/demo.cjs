'use strict';
// Demo data of the workflows: a five-stage outpatient visit workflow whose move into pharmacy
// review needs approval, instances of it in several states (one waiting for that approval),
// approvals pending and decided over the last month, tasks for the demo accounts and roles (some
// raised by breached SLA rules) and the front desk's resolved and breached trackers of the last
// 14 days. No SLA rules: the default presets are there to load. Fixed ids: a second run keeps
// what is there.

const frontdesk = require('../frontdesk/api.cjs');

function put(store, collection, record, at, parentId = '') {
  if (store.get(collection, parentId, record.id)) return false;
  store.insert(collection, parentId, { ...record, createdAt: record.createdAt ?? record.created_at ?? at, updatedAt: record.updatedAt ?? at });
  return true;
}

const MINUTE = 60_000;
const ago = (at, minutes) => new Date(new Date(at).getTime() - minutes * MINUTE).toISOString();
const ahead = (at, minutes) => ago(at, -minutes);

const STAGES = [
  ['demo-wfs-1', 'Registration', 'registration', 1, ['RECEPTION', 'NURSE']],
  ['demo-wfs-2', 'Triage', 'triage', 2, ['NURSE', 'MIDWIFE']],
  ['demo-wfs-3', 'Consultation', 'consultation', 3, ['DOCTOR', 'CONSULTANT', 'MEDICAL_DIRECTOR']],
  ['demo-wfs-4', 'Pharmacy review', 'pharmacy_review', 4, ['PHARMACIST']],
  ['demo-wfs-5', 'Discharge', 'discharge', 5, []],
].map(([id, stage_name, stage_key, sort_order, allowed_roles_json]) => ({ id, stage_name, stage_key, sort_order, allowed_roles_json }));

const TRANSITIONS = [
  ['demo-wft-1', 'demo-wfs-1', 'demo-wfs-2', 'Send to triage', false, []],
  ['demo-wft-2', 'demo-wfs-2', 'demo-wfs-3', 'Send to doctor', false, []],
  ['demo-wft-3', 'demo-wfs-3', 'demo-wfs-4', 'Prescribe', true, ['MEDICAL_DIRECTOR', 'PHARMACY_ADMIN']],
  ['demo-wft-4', 'demo-wfs-4', 'demo-wfs-5', 'Discharge', false, []],
].map(([id, from_stage_id, to_stage_id, transition_name, requires_approval, approver_roles_json]) => ({
  id, from_stage_id, to_stage_id, transition_name, requires_approval, approver_roles_json,
}));

function seedDemo({ store, at, sites, accounts }) {
  const site = sites.main.id;
  const email = (role) => accounts[role]?.email ?? null;
  const name = (role) => accounts[role]?.fullName ?? null;
  let added = 0;
  if (put(store, 'workflows', {
    id: 'demo-wf-visit', name: 'Outpatient Visit Flow', entity_type: 'VISIT', scope: 'ORG', site_id: null, department_id: null,
    is_active: true, stages: STAGES, transitions: TRANSITIONS, created_at: ago(at, 60 * 24 * 40),
  }, at)) added++;

  const nurse = name('NURSE') ?? 'Nurse';
  const doctor = name('DOCTOR') ?? 'Doctor';
  const ev = (id, event_type, to_stage_id, minutes, actor_name, comment) => ({
    id, event_type, to_stage_id, meta_json: comment ? { comment } : {}, actor_name, created_at: ago(at, minutes),
  });
  const instances = [
    ['demo-wfi-1', 'demo-visit-7', 'ACTIVE', 'demo-wfs-2', 70, [
      ev('demo-wfe-1', 'WORKFLOW_STARTED', 'demo-wfs-1', 70, nurse),
      ev('demo-wfe-2', 'STAGE_MOVED', 'demo-wfs-2', 62, nurse, 'Registered; sent to triage')]],
    ['demo-wfi-2', 'demo-visit-10', 'ACTIVE', 'demo-wfs-3', 200, [
      ev('demo-wfe-3', 'WORKFLOW_STARTED', 'demo-wfs-1', 200, nurse),
      ev('demo-wfe-4', 'STAGE_MOVED', 'demo-wfs-2', 190, nurse),
      ev('demo-wfe-5', 'STAGE_MOVED', 'demo-wfs-3', 150, nurse),
      ev('demo-wfe-6', 'APPROVAL_REQUESTED', 'demo-wfs-4', 40, doctor, 'Antibiotics over the formulary limit')], 'demo-wfs-4'],
    ['demo-wfi-3', 'demo-visit-12', 'COMPLETED', 'demo-wfs-5', 255, [
      ev('demo-wfe-7', 'WORKFLOW_STARTED', 'demo-wfs-1', 255, nurse),
      ev('demo-wfe-8', 'STAGE_MOVED', 'demo-wfs-2', 245, nurse),
      ev('demo-wfe-9', 'STAGE_MOVED', 'demo-wfs-3', 230, nurse),
      ev('demo-wfe-10', 'STAGE_MOVED', 'demo-wfs-5', 200, doctor),
      ev('demo-wfe-11', 'WORKFLOW_COMPLETED', 'demo-wfs-5', 200, doctor)]],
    ['demo-wfi-4', 'demo-visit-6', 'ACTIVE', 'demo-wfs-1', 12, [ev('demo-wfe-12', 'WORKFLOW_STARTED', 'demo-wfs-1', 12, nurse)]],
  ];
  for (const [id, entity_id, status, current_stage_id, minutes, events, pending] of instances) {
    const started = ago(at, minutes);
    const last = events[events.length - 1].created_at;
    if (put(store, 'workflow-instances', {
      id, workflow_id: 'demo-wf-visit', entity_type: 'VISIT', entity_id, status, current_stage_id, siteId: site, events,
      ...(pending ? { pending_stage_id: pending } : {}),
      created_at: started, updated_at: last, createdAt: started, updatedAt: last,
    }, at)) added++;
  }

  // Approvals over the last month: the one the instance above waits for, others decided.
  const approval = (id, entity_id, minutes, status, fields = {}) => ({
    id, entity_type: 'VISIT', entity_id, title: 'Outpatient Visit Flow: Prescribe → Pharmacy review', notes: null, status,
    requested_by_email: email('DOCTOR'), requested_by_name: doctor, approver_roles_json: ['MEDICAL_DIRECTOR', 'PHARMACY_ADMIN'],
    instance_id: null, workflow_id: 'demo-wf-visit', transition_id: 'demo-wft-3', to_stage_id: 'demo-wfs-4',
    approved_by_email: null, decision_notes: null, decided_at: null, siteId: site, created_at: ago(at, minutes), ...fields,
  });
  const decided = (status, by, notes, minutes) => ({ status, approved_by_email: email(by), decision_notes: notes, decided_at: ago(at, minutes) });
  const approvals = [
    approval('demo-appr-1', 'demo-visit-10', 40, 'PENDING', { instance_id: 'demo-wfi-2', notes: 'Antibiotics over the formulary limit' }),
    approval('demo-appr-2', 'demo-visit-9', 60 * 3, 'PENDING', { approver_roles_json: [], title: 'Refund over the cashier limit' }),
    approval('demo-appr-3', 'demo-visit-13', 60 * 24 * 2, 'APPROVED', decided('APPROVED', 'MEDICAL_DIRECTOR', 'Dose checked', 60 * 24 * 2 - 30)),
    approval('demo-appr-4', 'demo-visit-14', 60 * 24 * 9, 'REJECTED', decided('REJECTED', 'MEDICAL_DIRECTOR', 'Use the first-line drug', 60 * 24 * 9 - 45)),
    approval('demo-appr-5', 'demo-visit-11', 60 * 24 * 17, 'APPROVED', decided('APPROVED', 'PHARMACY_ADMIN', '', 60 * 24 * 17 - 20)),
    approval('demo-appr-6', 'demo-visit-12', 60 * 24 * 28, 'REJECTED', decided('REJECTED', 'MEDICAL_DIRECTOR', null, 60 * 24 * 28 - 60)),
  ];
  for (const a of approvals) if (put(store, 'approvals', a, at)) added++;

  // Tasks of the main site for the demo accounts and roles; the SLA ones came from breaches.
  const task = (id, title, fields) => ({
    id, title, description: null, priority: 'MEDIUM', status: 'TODO', due_at: null, entity_type: null, entity_id: null,
    created_by_email: null, assigned_to_email: null, assigned_role: null, siteId: site, created_at: ago(at, 90), updated_at: ago(at, 90), ...fields,
  });
  const tasks = [
    task('demo-task-1', 'Repeat vitals for the waiting patient', { assigned_to_email: email('NURSE'), priority: 'HIGH', due_at: ahead(at, 30), entity_type: 'VISIT', entity_id: 'demo-visit-4', created_by_email: email('DOCTOR'), description: 'Blood pressure was 160/100 at triage; repeat before the consultation.' }),
    task('demo-task-2', 'Triage overdue: queue waiting over 30 minutes', { assigned_role: 'NURSE', priority: 'HIGH', due_at: ago(at, 10), entity_type: 'VISIT', entity_id: 'demo-visit-3', description: 'Raised by the SLA rule "Triage within 15 minutes" on breach.' }),
    task('demo-task-3', 'Restock the triage room dressing trolley', { assigned_role: 'NURSE', priority: 'LOW', status: 'IN_PROGRESS', due_at: ahead(at, 240), created_by_email: email('SITE_ADMIN') }),
    task('demo-task-4', 'Sign off yesterday\'s lab results', { assigned_role: 'DOCTOR', due_at: ahead(at, 120), entity_type: 'VISIT', entity_id: 'demo-visit-9' }),
    task('demo-task-5', 'Lab results overdue: 2 hours passed', { assigned_role: 'LAB_TECHNICIAN', priority: 'HIGH', due_at: ago(at, 15), entity_type: 'LAB_ORDER', entity_id: 'L-2001', description: 'Raised by the SLA rule "Results within 2 hours" on breach.' }),
    task('demo-task-6', 'Call back the patient about the appointment', { assigned_to_email: email('RECEPTION'), priority: 'MEDIUM', due_at: ahead(at, 60 * 5) }),
    task('demo-task-7', 'Hand over the ward keys', { assigned_to_email: email('NURSE'), status: 'DONE', priority: 'LOW', due_at: ago(at, 60 * 20) }),
  ];
  for (const t of tasks) if (put(store, 'tasks', t, at)) added++;
  const comment = (id, taskId, role, body, minutes) => {
    const [first, ...rest] = (name(role) ?? role).split(' ');
    return { id, task_id: taskId, body, author_email: email(role), author_first_name: first, author_last_name: rest.join(' ') || null, created_at: ago(at, minutes) };
  };
  for (const c of [
    comment('demo-tc-1', 'demo-task-1', 'DOCTOR', 'Please do this before I call her in.', 80),
    comment('demo-tc-2', 'demo-task-3', 'NURSE', 'Gauze is out of stock; asked the store.', 30),
  ]) if (put(store, 'task-comments', c, at, c.task_id)) added++;

  // Trackers of the last 14 days, all resolved: some in time, some late (breached).
  const kinds = [['VISIT', 'IN_QUEUE', 30], ['LAB_ORDER', 'PENDING', 120], ['APPOINTMENT', 'CHECKED_IN', 20], ['VISIT', 'WAITING_DOCTOR', 60]];
  const trackers = [];
  for (let day = 1; day <= 14; day++) {
    kinds.forEach(([entityType, statusKey, targetMinutes], k) => {
      const took = targetMinutes * (((day * 7 + k * 3) % 10) / 6 + 0.3);
      const startedAt = ago(at, day * 24 * 60 + k * 45);
      trackers.push({
        id: `demo-sla-past-${day}-${k + 1}`, siteId: site, entityType, entityId: `${entityType}-${day}-${k}`, statusKey,
        ruleName: `${entityType} ${statusKey}`, targetMinutes, startedAt, stoppedAt: ahead(startedAt, Math.round(took)),
      });
    });
  }
  added += frontdesk.seedSlaTrackers(store, trackers, at);
  return added ? ['Workflows: a visit workflow with an approval into pharmacy review, its instances, approvals, tasks and two weeks of SLA trackers.'] : [];
}

module.exports = { seedDemo };
