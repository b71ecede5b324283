'use strict';
// Workflow instances of records (a visit, for now) and the visit workflows an
// instance starts from. Replies are in snake case, as the workflow engine
// writes them. A workflow lists its stages (`sort_order`, and
// `requires_approval` for a stage that a move into only asks for); an
// instance keeps its current stage and its events (`meta_json.comment`).
// Moving into the last stage completes the instance.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');

const WORKFLOWS = 'workflows';
const INSTANCES = 'workflow-instances';

const text = (value) => (typeof value === 'string' ? value : value == null ? '' : String(value));
const stagesOf = (workflow) => [...(Array.isArray(workflow?.stages) ? workflow.stages : [])]
  .sort((a, b) => Number(a.sort_order) - Number(b.sort_order));
const actor = (ctx) => ctx.session.user?.fullName ?? null;

// The instance as the client reads it: its workflow's name and stages, the
// current stage's name, its events in order.
function shown(store, instance) {
  const workflow = store.get(WORKFLOWS, '', instance.workflow_id);
  const stages = stagesOf(workflow);
  const current = stages.find((s) => s.id === instance.current_stage_id);
  return {
    ...instance,
    workflow_name: workflow?.name ?? null,
    current_stage_name: current?.stage_name ?? null,
    stages,
    events: Array.isArray(instance.events) ? instance.events : [],
  };
}

function listInstances(ctx) {
  const entityType = ctx.url.searchParams.get('entityType') ?? '';
  const entityId = ctx.url.searchParams.get('entityId') ?? '';
  const store = ctx.app.store;
  const rows = store.query(INSTANCES, '', {
    filters: [{ names: ['entity_type'], values: [entityType] }, { names: ['entity_id'], values: [entityId] }],
  }).reverse().map((instance) => shown(store, instance));
  return { status: 200, body: { data: rows } };
}

function oneInstance(ctx) {
  const instance = ctx.app.store.get(INSTANCES, '', ctx.params.id);
  if (!instance) throw notFound();
  return { status: 200, body: shown(ctx.app.store, instance) };
}

// The active workflows of an entity type, oldest first.
function listWorkflows(ctx) {
  const entityType = ctx.url.searchParams.get('entityType');
  const rows = ctx.app.store.list(WORKFLOWS)
    .filter((w) => w.is_active !== false && (!entityType || w.entity_type === entityType))
    .map((w) => ({ ...w, stages: stagesOf(w) }));
  return { status: 200, body: { data: rows } };
}

function event(ctx, type, toStageId, meta) {
  return { id: newId(), event_type: type, to_stage_id: toStageId, meta_json: meta, actor_name: actor(ctx), created_at: now() };
}

async function startInstance(ctx) {
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  const entityType = text(body.entityType);
  const entityId = text(body.entityId);
  if (!entityType || !entityId) throw new HttpError(400, 'BAD_BODY', 'Name the record the workflow is for.');
  const workflow = store.get(WORKFLOWS, '', text(body.workflowId));
  if (!workflow || workflow.is_active === false) throw new HttpError(400, 'UNKNOWN_WORKFLOW', 'This workflow does not exist or is not active.');
  if (workflow.entity_type !== entityType) throw new HttpError(400, 'WRONG_ENTITY', 'This workflow is not for this kind of record.');
  const first = stagesOf(workflow)[0];
  if (!first) throw new HttpError(409, 'NO_STAGES', 'This workflow has no stages.');
  return store.transaction(() => {
    const running = store.query(INSTANCES, '', {
      filters: [{ names: ['entity_type'], values: [entityType] }, { names: ['entity_id'], values: [entityId] },
        { names: ['status'], values: ['ACTIVE'] }],
    });
    if (running.length > 0) throw new HttpError(409, 'ALREADY_RUNNING', 'This record already has an active workflow.');
    const at = now();
    const instance = {
      id: newId(), workflow_id: workflow.id, entity_type: entityType, entity_id: entityId, status: 'ACTIVE',
      current_stage_id: first.id, events: [event(ctx, 'WORKFLOW_STARTED', first.id, {})],
      created_at: at, updated_at: at, createdAt: at, updatedAt: at,
    };
    store.insert(INSTANCES, '', instance);
    return { status: 201, body: shown(store, instance) };
  });
}

// A move into a stage that needs approval only records the request; any
// other stage becomes current, and the last one completes the instance.
async function move(ctx) {
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  return store.transaction(() => {
    const instance = store.get(INSTANCES, '', ctx.params.id);
    if (!instance) throw notFound();
    if (instance.status !== 'ACTIVE') throw new HttpError(409, 'NOT_ACTIVE', 'This workflow is no longer active.');
    const stages = stagesOf(store.get(WORKFLOWS, '', instance.workflow_id));
    const target = stages.find((s) => s.id === text(body.toStageId));
    if (!target) throw new HttpError(400, 'UNKNOWN_STAGE', 'This stage is not part of the workflow.');
    if (target.id === instance.current_stage_id) throw new HttpError(409, 'SAME_STAGE', 'The workflow is already at this stage.');
    const comment = text(body.comment);
    const meta = comment ? { comment } : {};
    const at = now();
    const record = { ...instance, events: [...(instance.events ?? [])], updated_at: at, updatedAt: at };
    if (target.requires_approval === true) {
      record.pending_stage_id = target.id;
      record.events.push(event(ctx, 'APPROVAL_REQUESTED', target.id, meta));
      store.update(INSTANCES, '', record);
      return { status: 200, body: { requiresApproval: true, instance: shown(store, record) } };
    }
    record.current_stage_id = target.id;
    delete record.pending_stage_id;
    record.events.push(event(ctx, 'STAGE_MOVED', target.id, meta));
    if (stages[stages.length - 1].id === target.id) {
      record.status = 'COMPLETED';
      record.events.push(event(ctx, 'WORKFLOW_COMPLETED', target.id, {}));
    }
    store.update(INSTANCES, '', record);
    return { status: 200, body: { requiresApproval: false, instance: shown(store, record) } };
  });
}

module.exports = {
  workflowRoutes: [
    { method: 'GET', path: '/api/workflows/instances', handler: listInstances, needs: { feature: ['visits', 'tasks'] } },
    { method: 'POST', path: '/api/workflows/instances', fields: { entityType: 'text', entityId: 'id', workflowId: 'id' }, ids: { entityId: { by: 'entityType', of: { VISIT: 'visits' } } }, handler: startInstance, needs: { feature: ['visits', 'tasks'] } },
    { method: 'GET', path: '/api/workflows/instances/:id', handler: oneInstance, needs: { feature: ['visits', 'tasks'] } },
    { method: 'PATCH', path: '/api/workflows/instances/:id/move', fields: { toStageId: 'id', comment: 'note' }, handler: move, needs: { feature: ['visits', 'tasks'], right: 'edit' } },
    { method: 'GET', path: '/api/admin/workflows', handler: listWorkflows, needs: { feature: ['visits', 'tasks'] } },
  ],
};
