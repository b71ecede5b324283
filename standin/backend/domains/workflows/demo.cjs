'use strict';
// Demo data of the workflows: a five-stage outpatient visit workflow whose
// pharmacy review needs approval, and one visit of the clinic day already on
// its way (at triage, with its history). Fixed ids: a second run keeps what
// is there.

function put(store, collection, record, at) {
  if (store.get(collection, '', record.id)) return false;
  store.insert(collection, '', { ...record, createdAt: record.createdAt ?? at, updatedAt: record.updatedAt ?? at });
  return true;
}

function minutesAgo(at, minutes) {
  return new Date(new Date(at).getTime() - minutes * 60000).toISOString();
}

function seedDemo({ store, at, accounts }) {
  const stages = [
    ['demo-wfs-1', 'Registration', 1, false], ['demo-wfs-2', 'Triage', 2, false], ['demo-wfs-3', 'Consultation', 3, false],
    ['demo-wfs-4', 'Pharmacy review', 4, true], ['demo-wfs-5', 'Discharge', 5, false],
  ].map(([id, stage_name, sort_order, requires_approval]) => ({ id, stage_name, sort_order, requires_approval }));
  let added = 0;
  if (put(store, 'workflows', {
    id: 'demo-wf-visit', name: 'Outpatient Visit Flow', entity_type: 'VISIT', is_active: true, stages,
  }, at)) added++;
  const nurse = accounts.NURSE?.fullName ?? 'Nurse';
  const started = minutesAgo(at, 70);
  const moved = minutesAgo(at, 62);
  if (put(store, 'workflow-instances', {
    id: 'demo-wfi-1', workflow_id: 'demo-wf-visit', entity_type: 'VISIT', entity_id: 'demo-visit-7', status: 'ACTIVE',
    current_stage_id: 'demo-wfs-2',
    events: [
      { id: 'demo-wfe-1', event_type: 'WORKFLOW_STARTED', to_stage_id: 'demo-wfs-1', meta_json: {}, actor_name: nurse, created_at: started },
      { id: 'demo-wfe-2', event_type: 'STAGE_MOVED', to_stage_id: 'demo-wfs-2', meta_json: { comment: 'Registered; sent to triage' },
        actor_name: nurse, created_at: moved },
    ],
    created_at: started, updated_at: moved, createdAt: started, updatedAt: moved,
  }, at)) added++;
  return added ? ['Workflows: a five-stage visit workflow (pharmacy review needs approval), running on one visit.'] : [];
}

module.exports = { seedDemo };
